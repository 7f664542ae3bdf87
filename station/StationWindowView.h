// The station window as its controller (StationWindowController.h) sees it:
// the Qt window on Linux, the Win32 one on Windows, a recording one in the
// tests. Every call but PostToUi is made on the window's UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "station/StationRun.h"
#include "station/WindowContent.h"

// Where the window's run stands: what the set-up and the buttons allow.
enum class RunState {
    Ready,     // no run: the set-up can be changed, Start and "Find boxes" work
    Running,   // the set-up is locked, Stop is the button
    Stopping,  // every box is ending: nothing to press until they have
};

class IStationWindowView {
public:
    virtual ~IStationWindowView() = default;
    // Runs `fn` on the UI thread after what was posted before it. Any thread.
    virtual void PostToUi(std::function<void()> fn) = 0;
    // The set-up as the operator has it now; nothing, after a message box of
    // the window's own, when a field does not hold what it should.
    virtual std::optional<RunSetup> ReadSetup() = 0;
    // A tile for each port, as a new run begins.
    virtual void MakeTiles(const std::vector<std::string>& ports) = 0;
    // Tile `box` now shows `content`; the window redraws it at most ten
    // times a second, however often this comes.
    virtual void ShowTile(size_t box, const TileContent& content) = 0;
    // Above the tiles: the image, and the elapsed time with the totals.
    virtual void ShowHeader(const std::string& image, const std::string& totals) = 0;
    // A box wants its cartridge taken out: the system's sound for a good one
    // or for a failed one (the window knows whether sounds are on).
    virtual void PlaySound(bool good) = 0;
    virtual void ShowRunState(RunState state) = 0;
    // A search for boxes is under way: "Find boxes" waits for it.
    virtual void ShowSearching(bool searching) = 0;
    // Checks `ports` in the list of ports, adding those not listed; the
    // others stay as they are.
    virtual void CheckPorts(const std::vector<std::string>& ports) = 0;
    // Keeps `ports` to be checked at the window's next start.
    virtual void RememberPorts(const std::vector<std::string>& ports) = 0;
    // Why a run cannot start: a message box.
    virtual void ShowProblem(const std::string& text) = 0;
    // A line that stays in sight under the set-up, no box: what went wrong
    // for the whole station while it runs, what a search found, how a run ended.
    virtual void ShowNotice(const std::string& text) = 0;
    // Report lines are held (they cannot be written): the choice to report
    // to another file is offered while they are.
    virtual void ShowReportHeld(bool held) = 0;
    // The operator names another file for the report (a save chooser that
    // starts at `current`, asking nothing about a file that is there: the
    // lines are added to it). Nothing when cancelled.
    virtual std::optional<std::string> ChooseReportFile(const std::string& current) = 0;
    // A question with the buttons Yes and No (No the default); true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // The operator closed the window while a run went on; it has ended now.
    virtual void CloseWindow() = 0;
};
