// The station window as the desk (StationDesk.h) sees it: the Qt window on
// Linux, the Win32 one on Windows, a recording one in the tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "station/StationLook.h"

class IStationDeskView {
public:
    virtual ~IStationDeskView() = default;
    // Runs `fn` on the UI thread after what was posted before it.
    virtual void PostToUi(std::function<void()> fn) = 0;
    // A tile for each port, as a new run begins.
    virtual void MakeTiles(const std::vector<std::string>& ports) = 0;
    // Tile `box` now shows `look`; the window redraws it at most ten times a
    // second, however often this comes.
    virtual void ShowTile(size_t box, const TileLook& look) = 0;
    // Above the tiles: the image, and the elapsed time with the totals.
    virtual void ShowHeader(const std::string& image, const std::string& totals) = 0;
    // A box wants its cartridge taken out: the system's sound for a good one
    // or for a failed one (the window knows whether sounds are on).
    virtual void PlaySound(bool good) = 0;
    // A run began (the set-up is locked, Stop is the button) or ended.
    virtual void SetRunning(bool running) = 0;
    // Why a run cannot start: a message box.
    virtual void ShowProblem(const std::string& text) = 0;
    // What went wrong for the whole station while it runs (the report cannot
    // be written, the image changed): a line that stays in sight, no box.
    virtual void ShowNotice(const std::string& text) = 0;
};
