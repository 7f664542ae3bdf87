/*
 * Works a dialog in another process by window messages to its controls, leaving the process
 * itself, the polling and the file chooser to m_program. The log, the progress and the check marks
 * are read by sent messages with a timeout, so a hung program gives an empty or zero result
 * instead of blocking the caller. Clicks and keys are posted and return before the program has
 * handled them, so a caller must then wait for their effect, with WaitFor or WaitForOwnedWindow.
 */
#include "WindowDriver.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "text/WideText.h"

namespace {

// Options for the program, as the wine driver sets them for a case.
std::wstring WindowArguments() {
    const wchar_t* args = _wgetenv(L"CARTLOADER_WINDOW_ARGS");
    return args != nullptr ? args : L"";
}


}  // namespace

// m_program must stay declared before m_dialog: members are initialised in that order, and
// m_dialog takes its window from it.
CWindowDriver::CWindowDriver()
    : m_program(L"cartloader.exe", WindowArguments(),
                // The main window is the one with the log pane.
                [](HWND window) { return GetDlgItem(window, 1003) != nullptr; }, 60s),
      m_dialog(m_program.MainWindow()) {}

bool CWindowDriver::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    return m_program.WaitFor(done, timeout);
}

int CWindowDriver::WaitForExit(std::chrono::milliseconds timeout) const {
    return m_program.WaitForExit(timeout);
}

std::string CWindowDriver::LogText() const {
    HWND pane = Control(1003);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(pane, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &length)) {
        return {};
    }
    // One more than the length, as WM_GETTEXT counts the terminating null in the buffer's size.
    // Text logged between the two messages is cut off.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(pane, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
    // The count copied leaves out the null; it is still 0 after a timeout, which gives an empty
    // text.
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
    // Only an unfinished last line is added here: "a\r\n\r\nb" gives "a", "" and "b", while
    // "a\r\n" gives just "a".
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
    // The indeterminate state counts as not checked.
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
    // The focus belongs to the program's thread, so GetFocus here would not see it. With no focus
    // the dialog gets the key.
    if (GetGUIThreadInfo(m_program.ThreadId(), &info) && info.hwndFocus != nullptr) {
        target = info.hwndFocus;
    }
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
    // Bits 30 and 31 mark a key that was down and is now released. For Enter, scan code 0x1C, the
    // pair is 0x001C0001 and 0xC01C0001.
    PostMessageW(target, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3LL << 30));
}

HWND CWindowDriver::WaitForOwnedWindow(const std::wstring& title,
                                       std::chrono::milliseconds timeout) const {
    return m_program.WaitForWindow(
        [&](HWND window) {
            if (window == m_dialog || GetWindow(window, GW_OWNER) != m_dialog) return false;
            if (title.empty()) return true;
            wchar_t text[512] = {};
            GetWindowTextW(window, text, 512);
            // A title longer than 511 characters never matches, since the buffer cuts it.
            return title == text;
        },
        timeout);
}

bool CWindowDriver::AnswerChooser(HWND chooser, const std::wstring& path) const {
    return m_program.AnswerChooser(chooser, path);
}

std::string CWindowDriver::WindowText(HWND window) {
    return CProgramDriver::WindowText(window);
}

std::string CWindowDriver::BoxText(HWND box) {
    // A message box shows its text in the static control 0xFFFF.
    return WindowText(GetDlgItem(box, 0xFFFF));
}

bool CWindowDriver::SaveScreenshot(const std::wstring& path) const {
    return CProgramDriver::SaveScreenshot(m_dialog, path);
}
