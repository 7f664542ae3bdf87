// Entry of the station window program on Windows (cartloader-station.exe):
// its command line, then the window.
#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>

#include <string>
#include <vector>

#include "Version.h"
#include "core/RunningMark.h"
#include "app/WindowCommandLine.h"
#include "cli/Options.h"
#include "cli/PortRun.h"
#include "platform/PortMemory.h"
#include "platform/StationWindow_win.h"

namespace {

void Tell(const std::string& text, bool error) {
    TellUser(text, error, L"cartloader-station");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show) {
    std::vector<std::string> arguments = CommandLineArguments();
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    Options options;
    std::string error;
    if (!ParseStationWindowOptions(static_cast<int>(argv.size()), argv.data(), options, error)) {
        Tell("cartloader-station: " + error + " (see cartloader-station --help)\n", true);
        return 2;
    }
    if (options.help) {
        Tell(StationWindowHelp(), false);
        return 0;
    }
    if (options.version) {
        Tell(std::string("cartloader-station ") + CARTLOADER_VERSION + "\n", false);
        return 0;
    }
    MarkProgramRunning();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    DeskSetup setup;
    setup.image = options.file;
    setup.verify = options.verify;
    setup.count = options.count;
    setup.report = options.report;
    setup.sim = options.sim;
    // The ports given, those where boxes answer (--port auto or all), or
    // those checked when the last run started.
    setup.ports = options.ports;
    if (options.portChoice != PortChoice::Named && !FindChosenPorts(options.portChoice, setup.ports, error)) {
        Tell("cartloader-station: " + error + "\n", true);
        setup.ports.clear();
    }
    if (setup.ports.empty() && options.portChoice == PortChoice::Named) setup.ports = LoadStationPorts();
    CStationWindow window(instance, setup, options.start);
    return window.Run(show);
}
