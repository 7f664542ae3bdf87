// What every command that talks to boxes sets up: the simulated boxes when
// asked for, the UI loop that the main thread runs, the console, one session
// per port and the watcher of Ctrl-C.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/UiLoop.h"
#include "console/Console.h"
#include "commandline/Options.h"
#include "cli/PortSession.h"
#include "cli/Signals.h"
#include "sim/SimBoxes.h"

// The ports that --port auto or --port all stand for; false with the reason
// in `error` when there is no box to use.
bool FindChosenPorts(PortChoice choice, std::vector<std::string>& ports, std::string& error);

class CPortRun {
public:
    explicit CPortRun(const Options& options);

    // Starts the simulated boxes (with --sim), makes one session per port and
    // starts watching for Ctrl-C. False after an error line.
    bool Prepare();
    // Opens every port; the sessions whose port cannot be opened are done.
    void OpenPorts();
    // Runs the UI loop until every session is done (or Ctrl-C ended them).
    void Run();
    // Prints the summary when there are several ports; the exit status.
    int Finish();

    std::vector<std::unique_ptr<CPortSession>>& Sessions() { return m_sessions; }
    CConsole& Console() { return m_console; }

private:
    void OnStopSignal(int status);

    const Options& m_options;
    // Destroyed in reverse order: the watcher first, the boxes last.
    CSimBoxes m_boxes;
    CUiLoop m_loop;
    CConsole m_console;
    std::vector<std::unique_ptr<CPortSession>> m_sessions;
    int m_stopStatus = 0;  // UI thread: the exit status that a stop signal asked for
    std::unique_ptr<CStopSignals> m_signals;
};
