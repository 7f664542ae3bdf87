// Entry of the station window program on Windows (cartloader-station.exe):
// its command line, then the window.
#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "Version.h"
#include "app/RunningMark.h"
#include "cli/Options.h"
#include "cli/PortRun.h"
#include "files/WideText.h"
#include "platform/PortMemory.h"
#include "platform/StationWindow_win.h"

namespace {

// The program has no console as a rule: the text goes to its standard
// output or error when it has one, otherwise into a message box.
void Tell(const std::string& text, bool error) {
    const HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE &&
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        return;
    }
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(), L"cartloader-station",
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::vector<std::string> Utf8CommandLine() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show) {
    std::vector<std::string> arguments = Utf8CommandLine();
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
