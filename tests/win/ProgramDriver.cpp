/*
 * Starts a program as a child process and works its windows from the test's process through window
 * messages. The constructor launches it and waits for the main window. WaitForWindow() and
 * AnswerChooser() rest on WaitFor(), which polls a condition and gives up early when the process
 * ends. Text messages are sent with a time limit, so a hung program cannot block the test for
 * good. When the launch fails, m_process keeps null handles, which the waits and the destructor
 * check for.
 */
#include "ProgramDriver.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "text/WideText.h"

namespace {

constexpr DWORD kPollMs = 20;  // how often a wait looks at the program again

// Travels through the LPARAM of EnumWindows: what MatchWindow() looks for, and where it leaves the
// hit. `match` is borrowed and must outlive the enumeration.
struct Search {
    DWORD pid;
    const std::function<bool(HWND)>* match;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // TRUE goes on to the next window and FALSE ends the enumeration, so the first hit is kept.
    // `match` runs last and sees only visible windows of this program.
    if (pid != search.pid || !IsWindowVisible(window) || !(*search.match)(window)) return TRUE;
    search.found = window;
    return FALSE;
}

// `control` if it is an edit, else the first edit inside it.
HWND FindEdit(HWND control) {
    const auto isEdit = [](HWND window) {
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        return lstrcmpiW(cls, L"Edit") == 0;
    };
    if (isEdit(control)) return control;
    // The callback must capture nothing to convert to a plain function pointer, so the test and
    // the result travel through LPARAM.
    struct Search {
        decltype(isEdit)* test;
        HWND found;
    } search{&isEdit, nullptr};
    EnumChildWindows(
        control,
        [](HWND child, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            if (!(*s.test)(child)) return TRUE;
            s.found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The controls of `window`, for a failure's message.
std::string Controls(HWND window) {
    std::string list;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM param) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(child, cls, 64);
            auto& text = *reinterpret_cast<std::string*>(param);
            text += "\n  " + std::to_string(GetDlgCtrlID(child)) + " " + Utf8FromWide(cls) +
                    (IsWindowVisible(child) ? " visible" : " hidden") + " \"" +
                    CProgramDriver::WindowText(child) + "\"";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
    return WideFromUtf8(utf8);
}

std::string Utf8(const std::wstring& wide) {
    return Utf8FromWide(wide);
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

CProgramDriver::CProgramDriver(const std::wstring& exe, const std::wstring& arguments,
                               const std::function<bool(HWND)>& isMain, std::chrono::milliseconds timeout) {
    const std::wstring path = ProgramFolder() + exe;
    // Quoted so that a folder with spaces stays one argument. Not const, because CreateProcessW
    // may write into its command line buffer.
    std::wstring commandLine = L"\"" + path + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &m_process)) {
        return;
    }
    m_main = WaitForWindow(isMain, timeout);
}

CProgramDriver::~CProgramDriver() {
    if (m_process.hProcess == nullptr) return;
    // A wait of 0 only asks whether the program still runs. TerminateProcess returns before the
    // process is gone, hence the second, bounded wait.
    if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, 30000);
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

// `done` is checked before the deadline, so even a timeout of 0 checks it once. Waiting on the
// process handle serves as the pause between two checks.
bool CProgramDriver::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Returns at once when the program has ended: then nothing changes any more.
        if (m_process.hProcess == nullptr || WaitForSingleObject(m_process.hProcess, kPollMs) != WAIT_TIMEOUT) {
            // One last check, for a condition that came true between the check above and the
            // program's end, such as a file written just before it exited.
            return done();
        }
    }
}

int CProgramDriver::WaitForExit(std::chrono::milliseconds timeout) const {
    if (m_process.hProcess == nullptr ||
        WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return static_cast<int>(code);
}

HWND CProgramDriver::WaitForWindow(const std::function<bool(HWND)>& match, std::chrono::milliseconds timeout) const {
    HWND found = nullptr;
    WaitFor(
        [&] {
            Search search{m_process.dwProcessId, &match, nullptr};
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
            found = search.found;
            return found != nullptr;
        },
        timeout);
    return found;
}

std::string CProgramDriver::WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length)) {
        return {};
    }
    // WM_GETTEXTLENGTH leaves out the terminator: a text of 5 characters gets a buffer of 6,
    // WM_GETTEXT then reports 5, and the string is cut to that. If the second message times out,
    // `copied` is still 0 and the result is empty.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        kSendTimeoutMs, &copied);
    text.resize(copied);
    return Utf8(text);
}

bool CProgramDriver::SaveScreenshot(HWND window, const std::wstring& path) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up rows, as a BMP file has them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Copied from the screen, not from the window itself, so whatever covers the window shows in
    // the picture.
    const bool copied = bitmap != nullptr && SelectObject(memory, bitmap) != nullptr &&
                        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may batch its drawing; the flush finishes the copy before `bits` is read directly.
    GdiFlush();
    bool saved = false;
    if (copied) {
        // BMP rows are padded to a multiple of 4 bytes: a width of 5 has 15 bytes of pixels and a
        // stride of (15 + 3) & ~3 = 16.
        const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3U;
        const DWORD imageSize = stride * static_cast<DWORD>(height);
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + imageSize;
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
        out.write(static_cast<const char*>(bits), imageSize);
        saved = out.good();
    }
    // The DC goes first, since a bitmap cannot be deleted while a DC has it selected.
    DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return saved;
}

bool CProgramDriver::AnswerChooser(HWND chooser, const std::wstring& path) const {
    // The file name box: an edit of its own, or the edit inside a combo box
    // (inside a ComboBoxEx in the explorer-style chooser).
    HWND name = nullptr;
    for (const int id : {0x047C /* cmb13 */, 0x0480 /* edt1 */}) {
        HWND control = GetDlgItem(chooser, id);
        if (control == nullptr || !IsWindowVisible(control)) continue;
        name = FindEdit(control);
        if (name != nullptr) break;
    }
    if (name == nullptr) {
        ADD_FAILURE() << "no file name box in the chooser; its controls:" << Controls(chooser);
        return false;
    }
    DWORD_PTR ignored = 0;
    // Sent, not posted, so the name is in the box before the click below is handled.
    if (!SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored)) {
        return false;
    }
    // Posted: the chooser answers once this driver waits.
    PostMessageW(GetDlgItem(chooser, IDOK), BM_CLICK, 0, 0);
    if (WaitFor([chooser] { return !IsWindow(chooser); }, std::chrono::seconds(60))) return true;
    ADD_FAILURE() << "the chooser stayed open; its controls:" << Controls(chooser);
    return false;
}
