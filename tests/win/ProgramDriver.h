// A program of this build started by a Win32 test and looked at from outside,
// as an operator would see it: its main window found, waits for conditions
// while it runs (never a pause), its exit, window texts and screenshots. The
// window drivers (WindowDriver.h, StationDriver.h) are built on it.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

// How long a message to the program may take before a driver gives up on it.
inline constexpr UINT kSendTimeoutMs = 30000;

class CProgramDriver {
public:
    // Starts `exe` (next to this test program) with `arguments` and waits
    // until one of its visible top-level windows passes `isMain`. Check
    // MainWindow() for null.
    CProgramDriver(const std::wstring& exe, const std::wstring& arguments, const std::function<bool(HWND)>& isMain,
                   std::chrono::milliseconds timeout);
    // Ends the program if it is still running.
    ~CProgramDriver();
    CProgramDriver(const CProgramDriver&) = delete;
    CProgramDriver& operator=(const CProgramDriver&) = delete;

    HWND MainWindow() const { return m_main; }
    HANDLE Process() const { return m_process.hProcess; }
    DWORD ThreadId() const { return m_process.dwThreadId; }

    // Checks `done` until it holds, while the program runs; false after
    // `timeout` or when the program has ended.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;
    // Waits for the program to end; its exit code, or -1 after `timeout`.
    int WaitForExit(std::chrono::milliseconds timeout) const;
    // A visible top-level window of the program that passes `match`; null
    // after `timeout`.
    HWND WaitForWindow(const std::function<bool(HWND)>& match, std::chrono::milliseconds timeout) const;

    // Answers a file chooser of the program that has come up: types `path`
    // as the file name and accepts it; false (and a test failure that lists
    // its controls) when it has no name box or stays open.
    bool AnswerChooser(HWND chooser, const std::wstring& path) const;

    // A window's text (UTF-8), read with WM_GETTEXT.
    static std::string WindowText(HWND window);
    // Saves what the screen shows of `window` as a 24-bit BMP.
    static bool SaveScreenshot(HWND window, const std::wstring& path);

private:
    PROCESS_INFORMATION m_process{};
    HWND m_main = nullptr;
};

// UTF-8 to UTF-16 and back, for the checks.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// The folder of this program, ending in a backslash.
std::wstring ProgramFolder();
