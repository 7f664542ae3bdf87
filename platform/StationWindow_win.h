// The station window on Windows (cartloader-station.exe): the set-up (image,
// ports, verify, count, report, sound), Start and Stop, the image and totals
// lines, and a tile per box. While a run goes the set-up folds away to its
// line and the tiles get the window; F11 fills the screen. The window keeps
// its place for the next start. While report lines cannot be written, a
// button beside the notice lets the operator name another report file. The controller (station/StationWindowController.h)
// runs the station and its rules and tells this window what to show, on the
// window's thread.
#pragma once

#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/StationPorts_win.h"
#include "platform/StationTile_win.h"
#include "platform/UiQueue_win.h"
#include "station/StationWindowController.h"

class CStationWindow final : public IStationWindowView {
public:
    // `setup` fills the set-up: its ports are checked (added when not
    // present), its simulated boxes are every run's. `search`: a search
    // checks the ports where boxes answer as soon as the window is up.
    // `start`: a run begins as soon as the window is up (and the search has
    // answered). `fullScreen`: the window fills the screen from the start.
    CStationWindow(HINSTANCE instance, RunSetup setup, bool search, bool start, bool fullScreen);
    ~CStationWindow() override;
    CStationWindow(const CStationWindow&) = delete;
    CStationWindow& operator=(const CStationWindow&) = delete;

    // Shows the window and runs it until it is closed; the exit status.
    int Run(int show);

    // IStationWindowView, on the window's thread (PostToUi from any).
    void PostToUi(std::function<void()> fn) override;
    std::optional<RunSetup> ReadSetup() override;
    void MakeTiles(const std::vector<std::string>& ports) override;
    void ShowTile(size_t box, const TileContent& content) override;
    void ShowHeader(const std::string& image, const std::string& totals) override;
    void PlaySound(bool good) override;
    void ShowRunState(RunState state) override;
    void ShowSearching(bool searching) override;
    void CheckPorts(const std::vector<std::string>& ports) override;
    void RememberPorts(const std::vector<std::string>& ports) override;
    void ShowProblem(const std::string& text) override;
    void ShowNotice(const std::string& text) override;
    void ShowReportHeld(bool held) override;
    std::optional<std::string> ChooseReportFile(const std::string& current) override;
    bool AskYesNo(const std::string& question) override;
    void CloseWindow() override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    // StationWindowLayout_win.cpp: the controls, their fonts at the
    // window's DPI, and where they go.
    void MakeControls();
    void MakeFonts();
    void Layout();
    // The totals and notice lines from `y` on, and the tiles under them.
    void LayoutLinesAndTiles(int y, int line);
    // Hides the set-up while a run goes (its line stays), shows it again after.
    void FoldSetup(bool folded);
    int Px(int at96) const { return MulDiv(at96, static_cast<int>(m_dpi), 96); }

    void OnCommand(int id);
    void OnChooseImage();
    void OnDroppedFile(HDROP drop);
    // The port typed in under the list, checked (added when not listed); a
    // problem when it names no port.
    void OnAddPort();
    // Sends the tiles that changed to the screen (every 100 ms).
    void FlushTiles();
    void EnableControls();
    // Full screen, or back to the window it was (F11).
    void ToggleFullScreen();
    // Where the window is, kept for the next start (not in full screen).
    void RememberPlace();
    // The window where it was last time, maximised if it was; false when none was kept.
    bool PlaceAsRemembered(int show);

    HWND Control(int id) const { return GetDlgItem(m_window, id); }
    std::string ControlText(int id) const;
    void SetControlText(int id, const std::string& text);
    bool Checked(int id) const;

    HINSTANCE m_instance;
    RunSetup m_setup;  // as the window began: its simulated boxes are every run's
    bool m_searchAtOnce;
    bool m_startAtOnce;
    bool m_fullScreenAtOnce;
    bool m_fullScreen = false;
    WINDOWPLACEMENT m_beforeFullScreen{};  // where the window goes back to
    bool m_folded = false;
    HWND m_window = nullptr;
    UINT m_dpi = 96;
    CUiQueue m_queue;
    CStationPorts m_ports;

    HFONT m_uiFont = nullptr;
    HFONT m_totalsFont = nullptr;
    HFONT m_noticeFont = nullptr;
    TileFonts m_tileFonts;
    std::vector<HWND> m_tiles;
    std::vector<TileContent> m_contents;
    std::vector<bool> m_dirty;  // m_contents[i] is not on the screen yet

    RunState m_runState = RunState::Ready;
    bool m_searching = false;
    bool m_reportHeld = false;  // the button for another report file shows

    // Last: it goes first, its boxes and its search with it.
    CStationWindowController m_controller{*this};
};
