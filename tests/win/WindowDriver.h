// Drives cartloader.exe from another process, as an operator would, through
// its dialog's controls: clicks, keys, the chooser and the message boxes.
// Every wait is for a condition, with a generous deadline; none is a pause.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ProgramDriver.h"

using namespace std::chrono_literals;

class CWindowDriver {
public:
    // Starts cartloader.exe (next to this program), with the arguments in
    // $CARTLOADER_WINDOW_ARGS, and waits for its window. Check Dialog() for null.
    CWindowDriver();
    // Ends the program if it is still running.
    ~CWindowDriver() = default;
    CWindowDriver(const CWindowDriver&) = delete;
    CWindowDriver& operator=(const CWindowDriver&) = delete;

    HWND Dialog() const { return m_dialog; }
    HWND Control(int id) const { return GetDlgItem(m_dialog, id); }

    // Checks `done` until it holds, while the program runs; false after
    // `timeout` or when the program has ended.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) const;
    // Waits for the program to end; its exit code, or -1 after `timeout`.
    int WaitForExit(std::chrono::milliseconds timeout = 60s) const;

    // The log pane's text (UTF-8), read with WM_GETTEXT.
    std::string LogText() const;
    std::vector<std::string> LogLines() const;
    bool LogHasLine(const std::string& line) const;
    int ProgressPos() const;
    bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
    bool Checked(int id) const;

    // A click of the button, queued as the mouse's would be.
    void Click(int id) const;
    void ClickIn(HWND window, int id) const;
    // A key press at the window that has the keyboard focus.
    void PressKey(WORD key) const;

    // A visible window of the program other than the dialog, owned by it,
    // whose title is `title` (any title when empty); null after the deadline.
    HWND WaitForOwnedWindow(const std::wstring& title,
                            std::chrono::milliseconds timeout = 60s) const;
    // Answers the open chooser that has come up: types `path` as the file name
    // and opens it.
    bool AnswerChooser(HWND chooser, const std::wstring& path) const;
    // A message box's text and title.
    static std::string WindowText(HWND window);
    static std::string BoxText(HWND box);

    // Saves what the screen shows of the window as a 24-bit BMP.
    bool SaveScreenshot(const std::wstring& path) const;

private:
    CProgramDriver m_program;
    HWND m_dialog = nullptr;
};
