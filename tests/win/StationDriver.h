// Drives cartloader-station.exe from another process, as an operator would,
// through its window's controls (res/station_ids.h): clicks, the close box,
// the question it asks, and what its tiles and lines say. Every wait is for
// a condition, with a generous deadline; none is a pause.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ProgramDriver.h"

using namespace std::chrono_literals;

class CStationDriver {
public:
    // Starts cartloader-station.exe (next to this program) with `arguments`
    // (and --language en unless they give a language) and waits for its
    // window. Check Window() for null.
    explicit CStationDriver(const std::wstring& arguments);
    // Ends the program if it is still running.
    ~CStationDriver() = default;
    CStationDriver(const CStationDriver&) = delete;
    CStationDriver& operator=(const CStationDriver&) = delete;

    HWND Window() const { return m_window; }
    HWND Control(int id) const { return GetDlgItem(m_window, id); }

    // Checks `done` until it holds, while the program runs; false after
    // `timeout` or when the program has ended.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 120s) const;
    // Waits for the program to end; its exit code, or -1 after `timeout`.
    int WaitForExit(std::chrono::milliseconds timeout = 120s) const;

    // A control's text (UTF-8), read with WM_GETTEXT.
    std::string Text(int id) const;
    // The tiles' count, and tile i's lines: port, words, cartridge, counts.
    size_t TileCount() const;
    std::vector<std::string> Tile(size_t i) const;
    bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }

    struct PortRow {
        std::string text;
        bool checked;
    };
    // The ports' list, read through memory lent in the program's process.
    std::vector<PortRow> PortRows() const;

    // Puts `text` into an edit, as WM_SETTEXT does.
    void SetText(int id, const std::string& text) const;
    // A click into the control, then Enter, queued as the mouse's and the
    // keyboard's would be.
    void PressEnterIn(int id) const;

    // A click of the button, queued as the mouse's would be.
    void Click(int id) const { ClickIn(m_window, id); }
    static void ClickIn(HWND window, int id);
    // Answers the file chooser that has come up with `path`.
    bool AnswerChooser(HWND chooser, const std::wstring& path) const { return m_program.AnswerChooser(chooser, path); }
    // The close box.
    void Close() const { PostMessageW(m_window, WM_CLOSE, 0, 0); }
    // A visible window of the program owned by the main one (a message box).
    HWND WaitForOwnedWindow(std::chrono::milliseconds timeout = 60s) const;
    static std::string WindowText(HWND window);

    // Saves what the screen shows of the window as a 24-bit BMP.
    bool SaveScreenshot(const std::wstring& path) const;

private:
    CProgramDriver m_program;
    HWND m_window = nullptr;
};
