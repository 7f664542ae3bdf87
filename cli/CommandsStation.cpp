// station: write every cartridge put into any box, until stopped.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/UiLoop.h"
#include "cli/Commands.h"
#include "cli/PortRun.h"
#include "cli/Signals.h"
#include "cli/StationConsole.h"
#include "commandline/SimulatedBoxes.h"
#include "console/Console.h"
#include "console/Terminal.h"
#include "station/StationRun.h"

namespace {

// The exit status of a run that could not start: an image or a report that
// cannot be used is bad usage, as for the other commands.
int StatusOf(const RunStartProblem& problem) {
    using Cause = RunStartProblem::Cause;
    return problem.cause == Cause::Image || problem.cause == Cause::Report ? kUsageError : 1;
}

}  // namespace

int StationCommand(const Options& options) {
    CConsole console(StderrIsTerminal());
    RunSetup setup;
    setup.image = options.file;
    setup.ports = options.ports;
    setup.verify = options.verify;
    setup.count = options.count;
    setup.report = options.report;  // none unless named
    setup.standIns = SimulatedStandIns(options.sim);
    if (options.portChoice != PortChoice::Named) {
        std::string error;
        if (!FindChosenPorts(options.portChoice, setup.ports, error)) {
            console.Error(error);
            return 1;
        }
    }
    if (setup.ports.empty()) setup.ports.emplace_back("COM1");

    // Declared before the run: the station, which posts to the loop and tells
    // the rows, goes first.
    CUiLoop loop;
    std::optional<CStationConsole> rows;
    RunStartProblem problem;
    const std::unique_ptr<CStationRun> run = CStationRun::Prepare(setup, problem);
    if (!run) {
        console.Error(problem.text);
        return StatusOf(problem);
    }
    rows.emplace(console, run->Ports());
    CStation& station =
        run->MakeStation(*rows, [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); });
    // Ctrl-C ends every box at once; the watcher goes before the station.
    const CStopSignals signals([&station](int status) { station.Stop(status); });
    const CQuickEditOff quickEditOff;
    station.Start();
    loop.RunUntil([&station] { return station.Ended(); });
    rows->PrintSummary(station);
    if (station.Report()) rows->PrintUnwritten(*station.Report());
    return station.ExitStatus();
}
