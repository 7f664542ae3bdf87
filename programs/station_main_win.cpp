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
#include "commandline/Options.h"
#include "commandline/SimulatedBoxes.h"
#include "platform/PortMemory.h"
#include "platform/StationMemory.h"
#include "platform/StationWindow_win.h"
#include "station/WindowPorts.h"
#include "words/CommandTexts.h"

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
        Tell("cartloader-station: " + Say(CommandText::SeeHelp, error, "cartloader-station") + "\n", true);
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
    // The language given, or the one given last time, or the user's UI language.
    SetLanguage(ChooseStationLanguage(options.language));
    MarkProgramRunning();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    RunSetup setup;
    setup.image = options.file;
    setup.verify = options.verify;
    setup.count = options.count;
    setup.report = options.report;
    setup.standIns = SimulatedStandIns(options.sim);
    // With --port auto or all the window's search checks the ports where boxes answer.
    const bool search = options.portChoice != PortChoice::Named;
    setup.ports = PortsCheckedAtOpen(options.ports, search, LoadStationPorts());
    CStationWindow window(instance, setup, search, options.start, options.fullScreen);
    return window.Run(show);
}
