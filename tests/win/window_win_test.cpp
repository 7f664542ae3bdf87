// cartloader.exe under wine, driven through its dialog's controls as an
// operator would: the connect probe, the layout, a download through the open
// chooser, Esc during a long erase, and the message boxes of a missing COM2.
// Run by the wine driver (tests/wine), which puts a simulated box on COM1 for
// each case and checks on the box's side what reached it.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WindowDriver.h"
#include "core/Texts.h"
#include "res/dialog102.h"

namespace window_win_test {

namespace {

namespace fs = std::filesystem;

const std::string kProbeLine = std::string(text::kConnected) + "\r\n";

class WindowWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("CARTLOADER_WINDOW_BOX") == nullptr) {
            GTEST_SKIP() << "run by wine_tests (tests/wine), which puts a box on COM1";
        }
        ASSERT_NE(app.Dialog(), nullptr) << "cartloader.exe's window did not come up";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    // An image of `size` bytes in a folder with a Chinese name; its path.
    std::wstring MakeImage(size_t size) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = fs::path(temp) / (L"卡盒 文件 " + std::to_wstring(GetCurrentProcessId()));
        fs::create_directories(folder);
        const fs::path image = folder / L"镜像.bin";
        std::ofstream out(image, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
        return image.wstring();
    }

    // 打开文件, the chooser answered with `path`: the log names the file.
    void OpenThroughTheChooser(const std::wstring& path) {
        app.Click(IDC_OPEN_FILE);
        HWND chooser = app.WaitForOwnedWindow(L"");
        ASSERT_NE(chooser, nullptr) << "no chooser";
        // The system's own title: the loader sets none.
        EXPECT_NE(CWindowDriver::WindowText(chooser), "打开下载文件");
        ASSERT_TRUE(app.AnswerChooser(chooser, path));
        const std::string line = text::kDownloadFile + Utf8(path);
        ASSERT_TRUE(app.WaitFor([&] { return app.LogHasLine(line); })) << app.LogText();
    }

    bool CommandControlsEnabled(bool enabled) const {
        for (const int id : {IDC_OPEN_FILE, IDC_DOWNLOAD, IDC_UPLOAD, IDC_COM1, IDC_COM2}) {
            if (app.Enabled(id) != enabled) return false;
        }
        return true;
    }

    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(app.Dialog(), nullptr), &info);
        return info.hwndFocus;
    }

    CWindowDriver app;
    fs::path folder;
};

// A hidden copy of the program's dialog template 102 in this process, where
// MapDialogRect can convert its dialog units (same font, same DPI).
class TemplateCopy {
public:
    TemplateCopy() {
        HMODULE program = LoadLibraryExW((ProgramFolder() + L"cartloader.exe").c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(102), RT_DIALOG);
        if (found == nullptr) return;
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(program, found)));
        std::vector<uint8_t> copy(data, data + SizeofResource(program, found));
        FreeLibrary(program);
        DWORD style = 0;
        std::memcpy(&style, copy.data() + 12, sizeof style);  // DLGTEMPLATEEX's style
        style &= ~DWORD{WS_VISIBLE};
        std::memcpy(copy.data() + 12, &style, sizeof style);
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        m_dialog = CreateDialogIndirectParamW(
            GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(copy.data()), nullptr,
            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    }
    ~TemplateCopy() {
        if (m_dialog != nullptr) DestroyWindow(m_dialog);
    }
    TemplateCopy(const TemplateCopy&) = delete;
    TemplateCopy& operator=(const TemplateCopy&) = delete;

    HWND Dialog() const { return m_dialog; }
    // As the dialog manager places a control: its position and its size
    // each converted on their own.
    RECT Map(int x, int y, int cx, int cy) const {
        RECT position{x, y, x, y};
        RECT size{0, 0, cx, cy};
        MapDialogRect(m_dialog, &position);
        MapDialogRect(m_dialog, &size);
        return {position.left, position.top, position.left + size.right,
                position.top + size.bottom};
    }

private:
    HWND m_dialog = nullptr;
};

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

TEST_F(WindowWin, ProbeLineLayoutAndAltF4) {
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == kProbeLine; })) << app.LogText();
    EXPECT_EQ(CWindowDriver::WindowText(app.Dialog()), dlg102::kCaption);

    // Each control where its dialog units put it, in pixels of the dialog's font.
    TemplateCopy copy;
    ASSERT_NE(copy.Dialog(), nullptr);
    RECT client{};
    GetClientRect(app.Dialog(), &client);
    EXPECT_EQ(Rect(client), Rect(copy.Map(0, 0, dlg102::kWidth, dlg102::kHeight)));
    EXPECT_GT(client.right, dlg102::kWidth);  // the font's units are more than a pixel
    for (const dlg102::Control& c : dlg102::kControls) {
        SCOPED_TRACE(c.id);
        HWND control = app.Control(c.id);
        ASSERT_NE(control, nullptr);
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, app.Dialog(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(Rect(rect), Rect(copy.Map(c.x, c.y, c.cx, c.cy)));
        if (c.id != IDC_LOG) {
            EXPECT_EQ(CWindowDriver::WindowText(control), c.text);
        }
        EXPECT_EQ(IsWindowVisible(control) != FALSE, (c.style & dlg102::VISIBLE) != 0);
        EXPECT_EQ(app.Enabled(c.id), (c.style & dlg102::DISABLED) == 0);
    }

    EXPECT_TRUE(app.Checked(IDC_COM1));
    EXPECT_FALSE(app.Checked(IDC_COM2));
    // Centred on the screen it opened on.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(app.Dialog(), MONITOR_DEFAULTTONEAREST), &monitor));
    RECT window{};
    GetWindowRect(app.Dialog(), &window);
    const RECT& work = monitor.rcWork;
    EXPECT_LE(std::abs((window.left - work.left) - (work.right - window.right)), 1) << Rect(window);
    EXPECT_LE(std::abs((window.top - work.top) - (work.bottom - window.bottom)), 1) << Rect(window);
    // PBM_GETRANGE answers the low end for TRUE and the high end for FALSE.
    EXPECT_EQ(SendMessageW(app.Control(IDC_PROGRESS), PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(app.Control(IDC_PROGRESS), PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(app.ProgressPos(), 0);
    EXPECT_EQ(Focus(), app.Control(IDC_DOWNLOAD));

    // Enter does nothing: not even the focused "下载" runs.
    app.PressKey(VK_RETURN);
    app.Click(IDC_COM1);  // a command after it, to know the key has been handled
    const std::string reopened = kProbeLine + text::kCom1Opened + "\r\n";
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == reopened; })) << app.LogText();

    // Alt+F4: the exit command; no image is open, so the program ends.
    PostMessageW(app.Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(app.WaitForExit(), 0);
}

TEST_F(WindowWin, DownloadThroughTheChooser) {
    const std::wstring image = MakeImage(3000);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == kProbeLine; })) << app.LogText();
    OpenThroughTheChooser(image);
    EXPECT_TRUE(app.LogHasLine(std::string(text::kFileSize) + "3000Byte, 0.00M."));

    app.Click(IDC_DOWNLOAD);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogHasLine(text::kDownloadDone); }, 120s))
        << app.LogText();
    ASSERT_TRUE(app.WaitFor([&] { return CommandControlsEnabled(true); }));
    EXPECT_FALSE(app.Enabled(IDC_UPLOAD) && IsWindowVisible(app.Control(IDC_UPLOAD)));
    const std::vector<std::string> lines = app.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(text::kEndTime, 0), 0U) << lines.back();
    EXPECT_EQ(app.ProgressPos(), 0);

    if (const char* shot = std::getenv("CARTLOADER_SCREENSHOT")) {
        EXPECT_TRUE(app.SaveScreenshot(Wide(shot)));
    }

    // Esc while idle with an image open: the program closes it and ends.
    app.PressKey(VK_ESCAPE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

TEST_F(WindowWin, EscCancelsTheDownloadDuringTheErase) {
    const std::wstring image = MakeImage(100 * 1024);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == kProbeLine; })) << app.LogText();
    OpenThroughTheChooser(image);
    app.Click(IDC_DOWNLOAD);
    // The box takes its time over the erase (the driver set it so).
    ASSERT_TRUE(app.WaitFor([&] {
        const auto lines = app.LogLines();
        return !lines.empty() && lines.back().rfind(text::kErasing, 0) == 0;
    })) << app.LogText();
    EXPECT_TRUE(CommandControlsEnabled(false));
    EXPECT_TRUE(app.Enabled(ID_CANCEL));
    // The focus left the disabled "下载" for "退出", so the keyboard still works.
    EXPECT_EQ(Focus(), app.Control(ID_CANCEL));

    app.PressKey(VK_ESCAPE);
    ASSERT_TRUE(app.WaitFor([&] {
        const auto lines = app.LogLines();
        return !lines.empty() && lines.back() == text::kDownloadAborted;
    })) << app.LogText();
    ASSERT_TRUE(app.WaitFor([&] { return CommandControlsEnabled(true); }));
    EXPECT_EQ(app.ProgressPos(), 0);
    EXPECT_TRUE(IsWindow(app.Dialog()));  // a cancel leaves the window open

    app.Click(ID_CANCEL);  // now idle: "退出" ends the program
    EXPECT_EQ(app.WaitForExit(), 0);
}

// Windows logging off during a download: the window asks it to wait while
// the transfer runs, and when the session ends anyway it stops the transfer
// as "退出" does.
TEST_F(WindowWin, SessionEndDuringATransferStopsIt) {
    const std::wstring image = MakeImage(100 * 1024);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == kProbeLine; })) << app.LogText();
    EXPECT_NE(SendMessageW(app.Dialog(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);  // idle: it may end
    OpenThroughTheChooser(image);
    app.Click(IDC_DOWNLOAD);
    ASSERT_TRUE(app.WaitFor([&] {
        const auto lines = app.LogLines();
        return !lines.empty() && lines.back().rfind(text::kErasing, 0) == 0;
    })) << app.LogText();
    EXPECT_EQ(SendMessageW(app.Dialog(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    SendMessageW(app.Dialog(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    // Stopped before the message came back: the abort line is there at once.
    const auto lines = app.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), text::kDownloadAborted);
    app.Click(ID_CANCEL);
    EXPECT_EQ(app.WaitForExit(), 0);
}

TEST_F(WindowWin, MessageBoxesWhenCom2IsMissing) {
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == kProbeLine; })) << app.LogText();
    app.Click(IDC_COM2);
    // Two boxes in a row, owned by the window, titled with the program's name.
    for (const char* expected : {text::kPortOpenFailed, text::kCom2OpenError}) {
        SCOPED_TRACE(expected);
        HWND box = app.WaitForOwnedWindow(L"cartloader");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(CWindowDriver::BoxText(box), expected);
        EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);  // MB_OK: one button
        app.ClickIn(box, IDOK);
        ASSERT_TRUE(app.WaitFor([box] { return !IsWindow(box); }));
    }
    ASSERT_TRUE(app.WaitFor([&] { return app.Checked(IDC_COM2); }));
    EXPECT_FALSE(app.Checked(IDC_COM1));
    EXPECT_EQ(app.LogText(), kProbeLine);  // nothing logged

    app.Click(IDC_COM1);
    const std::string reopened = kProbeLine + text::kCom1Opened + "\r\n";
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == reopened; })) << app.LogText();

    // The close box: the exit command too.
    PostMessageW(app.Dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(), 0);
}

// The box hangs up while the window waits for its answer (the wine driver
// set it so: CARTLOADER_HANGUP_STAGE names the stage). Once the window has
// shown the failure this test creates the file CARTLOADER_HANGUP_SEEN, and
// once the box is back on COM1 the driver creates CARTLOADER_BOX_BACK. The window
// keeps answering, ends the transfer with its failure line and the abort
// line, gives the controls back, and opens the box again on COM1.
TEST_F(WindowWin, SurvivesTheLineHangingUp) {
    const char* stage = std::getenv("CARTLOADER_HANGUP_STAGE");
    const char* seen = std::getenv("CARTLOADER_HANGUP_SEEN");
    const char* back = std::getenv("CARTLOADER_BOX_BACK");
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(back, nullptr);
    const bool upload = std::strcmp(stage, "upload") == 0;
    const std::string failure = upload                                ? text::kUploadError
                                : std::strcmp(stage, "identify") == 0 ? text::kIdentifyError
                                : std::strcmp(stage, "erase") == 0    ? text::kEraseError
                                                                      : text::kDownloadError;
    const std::string aborted = upload ? text::kUploadAborted : text::kDownloadAborted;

    const std::wstring image = MakeImage(1000);  // two blocks
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == kProbeLine; })) << app.LogText();
    if (upload) {
        // "上传" stays hidden; its command is what the window would get.
        const std::wstring target = folder / L"卡盒.bin";
        std::ofstream(fs::path(target)) << "old";
        PostMessageW(app.Dialog(), WM_COMMAND, MAKEWPARAM(IDC_UPLOAD, BN_CLICKED),
                     reinterpret_cast<LPARAM>(app.Control(IDC_UPLOAD)));
        HWND chooser = app.WaitForOwnedWindow(L"");
        ASSERT_NE(chooser, nullptr) << "no chooser";
        EXPECT_NE(CWindowDriver::WindowText(chooser), "上传文件另存为");
        ASSERT_TRUE(app.AnswerChooser(chooser, target));
    } else {
        OpenThroughTheChooser(image);
        app.Click(IDC_DOWNLOAD);
    }

    // Every look at the log pane below is answered: a window that stopped
    // answering leaves it empty.
    const auto ended = [&] {
        const auto lines = app.LogLines();
        return lines.size() >= 2 && lines[lines.size() - 2] == failure && lines.back() == aborted;
    };
    ASSERT_TRUE(app.WaitFor(ended, 60s)) << app.LogText();
    ASSERT_TRUE(app.WaitFor([&] { return CommandControlsEnabled(true); }));
    EXPECT_EQ(app.ProgressPos(), 0);

    // Once the box is back, COM1 opens it again and a download goes through.
    std::ofstream(fs::path(Wide(seen))) << "seen";
    ASSERT_TRUE(app.WaitFor([&] { return fs::exists(fs::path(Wide(back))); }, 60s));
    app.Click(IDC_COM1);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogLines().back() == text::kCom1Opened; }))
        << app.LogText();
    if (upload) OpenThroughTheChooser(image);
    app.Click(IDC_DOWNLOAD);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogHasLine(text::kDownloadDone); }, 120s))
        << app.LogText();
    ASSERT_TRUE(app.WaitFor([&] { return CommandControlsEnabled(true); }));

    // Esc, idle with an image open: the program ends without delay.
    app.PressKey(VK_ESCAPE);
    EXPECT_EQ(app.WaitForExit(20s), 0);
}

// The two buttons open the ports given on the command line and show their
// names: COM1 mapped to a port above 9 (the wine driver puts the box there).
TEST_F(WindowWin, ButtonsOpenAndShowTheMappedPorts) {
    const char* com1 = std::getenv("CARTLOADER_MAPPED_COM1");
    ASSERT_NE(com1, nullptr);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == kProbeLine; })) << app.LogText();
    EXPECT_EQ(CWindowDriver::WindowText(app.Control(IDC_COM1)), com1);
    EXPECT_EQ(CWindowDriver::WindowText(app.Control(IDC_COM2)), "COM2");  // not mapped
    EXPECT_TRUE(app.Checked(IDC_COM1));

    const std::wstring image = MakeImage(1000);
    OpenThroughTheChooser(image);
    app.Click(IDC_DOWNLOAD);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogHasLine(text::kDownloadDone); }, 120s))
        << app.LogText();
    app.Click(IDC_COM1);
    const std::string reopened = std::string(text::kCom1Opened);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogLines().back() == reopened; })) << app.LogText();
    app.PressKey(VK_ESCAPE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

// The only box is on COM12; COM1 has a device that is not a box. The menu
// of the COM1 button (opened as the context-menu key opens it), its last
// entry "查找下载器" chosen with the keys, takes COM12; a download goes
// through it. The choice is kept for the next start (WindowWin.
// StartsOnTheRememberedPort).
TEST_F(WindowWin, PortMenuFindsTheBox) {
    const std::string noDevice = std::string(text::kNoDeviceOnCom1) + "\r\n";
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == noDevice; })) << app.LogText();
    PostMessageW(app.Dialog(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(app.Control(IDC_COM1)),
                 -1);
    HWND menu = nullptr;
    ASSERT_TRUE(app.WaitFor([&] {
        menu = FindWindowW(L"#32768", nullptr);
        return menu != nullptr && IsWindowVisible(menu);
    })) << "no menu";
    // Up from no selection is the last entry.
    for (const WORD key : {WORD{VK_UP}, WORD{VK_RETURN}}) {
        PostMessageW(menu, WM_KEYDOWN, key, 1);
        PostMessageW(menu, WM_KEYUP, key, 1 | (3LL << 30));
    }
    const std::string opened = noDevice + text::kCom1Opened + "\r\n";
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == opened; })) << app.LogText();
    EXPECT_EQ(CWindowDriver::WindowText(app.Control(IDC_COM1)), "COM12");
    EXPECT_TRUE(app.Checked(IDC_COM1));

    OpenThroughTheChooser(MakeImage(1000));
    app.Click(IDC_DOWNLOAD);
    ASSERT_TRUE(app.WaitFor([&] { return app.LogHasLine(text::kDownloadDone); }, 120s))
        << app.LogText();
    app.PressKey(VK_ESCAPE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

TEST_F(WindowWin, StartsOnTheRememberedPort) {
    ASSERT_TRUE(app.WaitFor([&] { return app.LogText() == kProbeLine; })) << app.LogText();
    EXPECT_EQ(CWindowDriver::WindowText(app.Control(IDC_COM1)), "COM12");
    app.PressKey(VK_ESCAPE);
    EXPECT_EQ(app.WaitForExit(), 0);
}

}  // namespace

}  // namespace window_win_test
