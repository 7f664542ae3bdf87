// station: write every cartridge put into any box, until stopped.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "console/Console.h"
#include "core/PortProblem.h"
#include "cli/PortRun.h"
#include "cli/Signals.h"
#include "cli/StationConsole.h"
#include "sim/SimBoxes.h"
#include "console/Terminal.h"
#include "app/UiLoop.h"
#include "station/Station.h"
#include "station/StationReport.h"
#include "files/Sha256.h"
#include "text/Utf8Path.h"

namespace {

constexpr int kUsageError = 2;

// The station on `ports` (each opened as a port, or a simulated box's line).
int RunStationOn(const Options& options, const std::vector<std::string>& ports,
                 CConsole& console) {
    std::error_code error;
    const std::filesystem::path image =
        std::filesystem::absolute(PathFromUtf8(options.file), error);
    std::string sha256;
    if (error || std::filesystem::is_directory(image, error) ||
        !CSha256::OfFile(Utf8FromPath(image), sha256)) {
        console.Error("cannot read image " + options.file);
        return kUsageError;
    }
    // A report that cannot be written is found out before the first cartridge.
    if (!options.report.empty()) {
        std::string reason;
        if (!AppendReportLine(options.report, {}, reason)) {
            console.Error("cannot write the report " + options.report + ": " + reason);
            return kUsageError;
        }
    }
    CUiLoop loop;
    CStationConsole rows(console, ports);
    CStation station(
        StationSettings{options.verify, options.report, options.count, OpenFailureText},
        Utf8FromPath(image), sha256, ports, rows, [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); });
    // Ctrl-C ends every box at once; the watcher goes before the station.
    const CStopSignals signals([&station](int status) { station.Stop(status); });
    const CQuickEditOff quickEditOff;
    station.Start();
    loop.RunUntil([&station] { return station.Ended(); });
    rows.PrintSummary(station);
    return station.ExitStatus();
}

}  // namespace

int StationCommand(const Options& options) {
    CConsole console(StderrIsTerminal());
    std::vector<std::string> ports = options.ports;
    if (options.portChoice != PortChoice::Named) {
        std::string error;
        if (!FindChosenPorts(options.portChoice, ports, error)) {
            console.Error(error);
            return 1;
        }
    }
    CSimBoxes boxes;  // outlives the station, which uses their lines
    if (options.sim.enabled) {
        std::string error;
        if (!boxes.Start(options.sim, std::max<size_t>({1, ports.size(), options.sim.boxes}),
                         error)) {
            console.Error(error);
            return 1;
        }
        ports = boxes.Paths();
    }
    if (ports.empty()) ports.emplace_back("COM1");
    return RunStationOn(options, ports, console);
}
