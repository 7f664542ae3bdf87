#include "WindowDriver.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "files/WideText.h"

namespace {

// How often a wait looks at the other program's window again.
constexpr DWORD kPollMs = 20;
constexpr UINT kSendTimeoutMs = 30000;

struct FindWindowOf {
    DWORD pid;
    HWND owner;  // null: a top-level window with the log pane
    const std::wstring* title;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto& find = *reinterpret_cast<FindWindowOf*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != find.pid || !IsWindowVisible(window)) return TRUE;
    if (find.owner == nullptr) {
        if (GetDlgItem(window, 1003) == nullptr) return TRUE;
    } else {
        if (window == find.owner || GetWindow(window, GW_OWNER) != find.owner) return TRUE;
        if (!find.title->empty()) {
            wchar_t text[512] = {};
            GetWindowTextW(window, text, 512);
            if (*find.title != text) return TRUE;
        }
    }
    find.found = window;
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
                    CWindowDriver::WindowText(child) + "\"";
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

CWindowDriver::CWindowDriver() {
    std::wstring exe = ProgramFolder() + L"cartloader.exe";
    std::wstring commandLine = L"\"" + exe + L"\"";
    // Options for the program, as the wine driver sets them for a case.
    if (const wchar_t* args = _wgetenv(L"CARTLOADER_WINDOW_ARGS")) {
        commandLine += L" " + std::wstring(args);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &m_process)) {
        return;
    }
    WaitFor([this] {
        FindWindowOf find{m_process.dwProcessId, nullptr, nullptr, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&find));
        m_dialog = find.found;
        return m_dialog != nullptr;
    });
}

CWindowDriver::~CWindowDriver() {
    if (m_process.hProcess == nullptr) return;
    if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, 30000);
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

bool CWindowDriver::WaitFor(const std::function<bool()>& done,
                            std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Returns at once when the program has ended: then nothing changes any more.
        if (m_process.hProcess == nullptr ||
            WaitForSingleObject(m_process.hProcess, kPollMs) != WAIT_TIMEOUT) {
            return done();
        }
    }
}

int CWindowDriver::WaitForExit(std::chrono::milliseconds timeout) const {
    if (m_process.hProcess == nullptr) return -1;
    if (WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return static_cast<int>(code);
}

std::string CWindowDriver::LogText() const {
    HWND pane = Control(1003);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(pane, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(pane, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
    text.resize(copied);
    return Utf8(text);
}

std::vector<std::string> CWindowDriver::LogLines() const {
    const std::string text = LogText();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool CWindowDriver::LogHasLine(const std::string& line) const {
    for (const std::string& l : LogLines()) {
        if (l == line) return true;
    }
    return false;
}

int CWindowDriver::ProgressPos() const {
    DWORD_PTR pos = 0;
    SendMessageTimeoutW(Control(1011), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &pos);
    return static_cast<int>(pos);
}

bool CWindowDriver::Checked(int id) const {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(Control(id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &state);
    return state == BST_CHECKED;
}

void CWindowDriver::Click(int id) const {
    ClickIn(m_dialog, id);
}

void CWindowDriver::ClickIn(HWND window, int id) const {
    // Posted: the click may open a modal chooser or box that this driver
    // then answers.
    PostMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0);
}

void CWindowDriver::PressKey(WORD key) const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = m_dialog;
    if (GetGUIThreadInfo(m_process.dwThreadId, &info) && info.hwndFocus != nullptr) {
        target = info.hwndFocus;
    }
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageW(target, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3LL << 30));
}

HWND CWindowDriver::WaitForOwnedWindow(const std::wstring& title,
                                       std::chrono::milliseconds timeout) const {
    HWND found = nullptr;
    WaitFor(
        [&] {
            FindWindowOf find{m_process.dwProcessId, m_dialog, &title, nullptr};
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&find));
            found = find.found;
            return found != nullptr;
        },
        timeout);
    return found;
}

bool CWindowDriver::AnswerChooser(HWND chooser, const std::wstring& path) const {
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
    if (!SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored)) {
        return false;
    }
    ClickIn(chooser, IDOK);
    if (WaitFor([chooser] { return !IsWindow(chooser); })) return true;
    ADD_FAILURE() << "the chooser stayed open; its controls:" << Controls(chooser);
    return false;
}

std::string CWindowDriver::WindowText(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        kSendTimeoutMs, &ignored);
    return Utf8(text);
}

std::string CWindowDriver::BoxText(HWND box) {
    // A message box shows its text in the static control 0xFFFF.
    return WindowText(GetDlgItem(box, 0xFFFF));
}

bool CWindowDriver::SaveScreenshot(const std::wstring& path) const {
    RECT rect{};
    GetWindowRect(m_dialog, &rect);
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
    const bool copied = bitmap != nullptr && SelectObject(memory, bitmap) != nullptr &&
                        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    bool saved = false;
    if (copied) {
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
    DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return saved;
}
