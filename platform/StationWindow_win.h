// The station window on Windows (cartloader-station.exe): the set-up (image,
// ports, verify, count, report, sound), Start and Stop, the image and totals
// lines, and a tile per box. The desk (station/StationDesk.h) runs the
// station and tells this window what to show, on the window's thread.
#pragma once

#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/StationPorts_win.h"
#include "platform/StationTile_win.h"
#include "platform/UiQueue_win.h"
#include "station/StationDesk.h"

class CStationWindow final : public IStationDeskView {
public:
    // `setup` fills the set-up: its ports are checked (added when not
    // present). `start`: a run begins as soon as the window is up.
    CStationWindow(HINSTANCE instance, DeskSetup setup, bool start);
    ~CStationWindow() override;
    CStationWindow(const CStationWindow&) = delete;
    CStationWindow& operator=(const CStationWindow&) = delete;

    // Shows the window and runs it until it is closed; the exit status.
    int Run(int show);

    // IStationDeskView, on the window's thread (PostToUi from any).
    void PostToUi(std::function<void()> fn) override;
    void MakeTiles(const std::vector<std::string>& ports) override;
    void ShowTile(size_t box, const TileLook& look) override;
    void ShowHeader(const std::string& image, const std::string& totals) override;
    void PlaySound(bool good) override;
    void SetRunning(bool running) override;
    void ShowProblem(const std::string& text) override;
    void ShowNotice(const std::string& text) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    // StationWindowLayout_win.cpp: the controls, their fonts at the
    // window's DPI, and where they go.
    void MakeControls();
    void MakeFonts();
    void Layout();
    int Px(int at96) const { return MulDiv(at96, static_cast<int>(m_dpi), 96); }

    void OnCommand(int id);
    void OnStart();
    void OnStop();
    void OnClose();
    void OnChooseImage();
    void OnDroppedFile(HDROP drop);
    void OnFindBoxes();
    // The port typed in under the list, checked (added when not listed); a
    // problem when it names no port.
    void OnAddPort();
    // "Boxes are writing cartridges. Stop them?"; true for yes.
    bool AskToCut();
    // Sends the tiles that changed to the screen (every 100 ms).
    void FlushTiles();
    void EnableSetup(bool enable);

    HWND Control(int id) const { return GetDlgItem(m_window, id); }
    std::string ControlText(int id) const;
    void SetControlText(int id, const std::string& text);
    bool Checked(int id) const;

    HINSTANCE m_instance;
    DeskSetup m_setup;  // as the window began: its simulated boxes are every run's
    bool m_startAtOnce;
    HWND m_window = nullptr;
    UINT m_dpi = 96;
    CUiQueue m_queue;
    CStationPorts m_ports;

    HFONT m_uiFont = nullptr;
    HFONT m_totalsFont = nullptr;
    HFONT m_noticeFont = nullptr;
    TileFonts m_tileFonts;
    std::vector<HWND> m_tiles;
    std::vector<TileLook> m_looks;
    std::vector<bool> m_dirty;  // m_looks[i] is not on the screen yet

    bool m_running = false;
    bool m_stopAsked = false;   // this run ends because the operator stopped it
    bool m_closing = false;     // the window closes once the run has ended
    uint64_t m_runCount = 0;    // the count of the run under way or last run
    std::string m_notice;
    std::thread m_search;       // "Find boxes" asking the ports

    CStationDesk m_desk{*this};  // last: it goes first, its boxes with it
};
