#include "commandline/CommandLine.h"

#include <algorithm>
#include <cctype>

#include "commandline/PlatformText.h"
#include "serial/SerialPort.h"
#include "sim/BoxOptions.h"

namespace {

constexpr size_t kColumn = 24;  // where the options' descriptions start

constexpr const char* kOptions = "options";
constexpr const char* kTesting = "testing options (a simulated box instead of the hardware)";

constexpr const char* kOverview =
    "Writes an image into the cartridge of a downloader box, reads a cartridge back\n"
    "and finds the ports, from a terminal. What the loader window would show in\n"
    "its log pane goes to standard output, one line each.";

constexpr const char* kOverviewFooter =
    "'cartloader-cli COMMAND --help' tells more about each command;\n"
    "'cartloader-cli --version' prints the version.\n"
    "\n"
    "exit status: 0 done; 1 a transfer failed or a port cannot be opened;\n"
    "2 bad usage or an image that cannot be read; 130 interrupted (Ctrl-C),\n"
    "143 terminated, 129 the terminal closed: each stops the transfers as Ctrl-C does.";

constexpr const char* kProbe =
    "find the box and tell which cartridge is inserted\n"
    "\n"
    "Opens the port, asks whether the downloader box is there (80 00), then which\n"
    "cartridge is inserted (81 00, closed with 8F 01), and prints the log lines of\n"
    "both answers.";

constexpr const char* kDownload =
    "write IMAGE into the cartridge (--verify reads it back)\n"
    "\n"
    "Writes IMAGE into the cartridge, as \"打开文件\" and \"下载\" in the window do:\n"
    "the box identifies the cartridge, erases it and takes the image block by\n"
    "block. Standard output gets the log lines from the image's path on. When\n"
    "standard error is a terminal, a progress line shows there.\n"
    "\n"
    "With several --port options every box gets the same image at the same time;\n"
    "each line then starts with its port in brackets, and a summary ends the run.\n"
    "Ctrl-C stops the transfers as \"退出\" does in the window.";

constexpr const char* kUpload =
    "read the cartridge into FILE\n"
    "\n"
    "Reads the inserted cartridge into FILE, as \"上传\" does in the window. The\n"
    "data goes into FILE.part first, which takes the name FILE only when the\n"
    "cartridge has been read completely: a failed or interrupted upload leaves\n"
    "FILE as it was (or absent). A FILE.part that a killed run left behind is\n"
    "used again; while another upload writes FILE.part, or when FILE cannot be\n"
    "replaced (read-only, held by another program), the upload does not start.\n"
    "Should FILE.part not take the name FILE at the end, the log says where the\n"
    "data is; it is never removed then.";

constexpr const char* kPorts = "list the serial devices and what COM1 and COM2 open\n\n";

constexpr const char* kStation =
    "write IMAGE into every cartridge put into any box, until stopped\n"
    "\n"
    "A production station: each box on its own, again and again, waits for a\n"
    "cartridge (asking the box every 150 ms: 81 00, closed with 8F 01), writes\n"
    "IMAGE into it (with --verify reads it back and compares), shows the result\n"
    "and waits until that cartridge is taken out: a cartridge is new only once the\n"
    "slot was seen empty or holding another kind. A cartridge that is not a\n"
    "sub-card, or that IMAGE does not fit, is reported and not written; a box that\n"
    "stops answering is reported and asked again until it answers; a box whose\n"
    "port is gone (or not there yet) is opened again by its name once it is back.\n"
    "A slow or failing box holds up no other. Once IMAGE changes, no new\n"
    "cartridge is started.\n"
    "\n"
    "Standard output gets the log lines, each after its port in brackets. On a\n"
    "terminal, standard error shows one live line per box (put in, writing 37 %,\n"
    "verifying, take out ✓, take out ✗ with its reason, unplugged, and the\n"
    "counts); otherwise it gets one line per event. Ctrl-C stops: transfers under\n"
    "way are cancelled as \"退出\" does, and a summary per box and in total is\n"
    "printed.\n"
    "exit status: 0 every cartridge written was good; 1 one was not (or the image\n"
    "changed or the report failed); 130 stopped by Ctrl-C during a transfer.";

constexpr const char* kStationWindowOverview =
    "The production station in a window: every cartridge put into any box is\n"
    "written with IMAGE, each box shown as a tile large enough to read from a few\n"
    "steps away (put in, writing, take out ✓ or ✗, unplugged, and its counts).\n"
    "Set up in the window, or here: with IMAGE, the ports and --start it starts at\n"
    "once. The report file gets one JSON line per cartridge, as with\n"
    "'cartloader-cli station --report'.";

constexpr const char* kSimHelp =
    "run a simulated box in this program on a pseudo-terminal (where there are none: on a "
    "line inside the program, sim:1, sim:2, ...) and use it as the port; one box per --port "
    "given (the ports' names are then the boxes' lines)";

// "auto" or "all" in any case: the ports are found by asking every device.
bool ParsePortChoice(std::string value, PortChoice& choice) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (value == "auto") {
        choice = PortChoice::Auto;
    } else if (value == "all") {
        choice = PortChoice::All;
    } else {
        return false;
    }
    return true;
}

}  // namespace

CCommandLine::CCommandLine(Options& options) : m_options(options) {
    options::PrepareApp(m_app, kColumn);
    m_app.description(kOverview);
    m_app.footer(kOverviewFooter);
    m_app.require_subcommand(1);
    options::AddHelpFlags(m_app, true, kOptions);

    CLI::App* probe = AddCommand(Command::Probe, "probe", kProbe);
    AddPortOption(*probe);
    AddTestingOptions(*probe);

    CLI::App* download = AddCommand(Command::Download, "download", kDownload);
    AddFile(*download, "IMAGE", "the image file to write");
    AddPortOption(*download);
    download
        ->add_flag("--verify", m_options.verify,
                   "afterwards read the cartridge back as far as IMAGE goes and compare it on "
                   "the way; prints \"verify: ok (N bytes)\" or the first offset that differs")
        ->group(kOptions);
    AddTestingOptions(*download);

    CLI::App* upload = AddCommand(Command::Upload, "upload", kUpload);
    AddFile(*upload, "FILE", "the file to read the cartridge into");
    AddPortOption(*upload);
    AddTestingOptions(*upload);

    CLI::App* ports = AddCommand(Command::Ports, "ports", std::string(kPorts) + PortsHelp());
    AddTestingOptions(*ports);

    CLI::App* station = AddCommand(Command::Station, "station", kStation);
    AddFile(*station, "IMAGE", "the image file to write into each cartridge");
    AddPortOption(*station);
    station->add_flag("--verify", m_options.verify,
                      "read each cartridge back after writing it and compare it")
        ->group(kOptions);
    AddStationOptions(*station);
    AddTestingOptions(*station);
    AddSwapOption(*station);
}

CCommandLine::CCommandLine(Options& options, StationWindowLine) : m_options(options) {
    m_app.name("cartloader-station");
    options::PrepareApp(m_app, kColumn);
    m_app.description(kStationWindowOverview);
    m_app.footer("");
    options::AddHelpFlags(m_app, true, kOptions);
    AddFile(m_app, "IMAGE", "the image file to write into each cartridge", false);
    AddPortOption(m_app);
    m_app.add_flag("--verify", m_options.verify, "read each cartridge back after writing it and compare it")
        ->group(kOptions);
    AddStationOptions(m_app);
    m_app.add_flag("--start", m_options.start, "start at once (IMAGE and the ports given)")->group(kOptions);
    m_app.add_flag("--full-screen", m_options.fullScreen, "fill the screen, as F11 does in the window")
        ->group(kOptions);
    options::AddValue(
        m_app, "--language",
        [this](const std::string& value) {
            m_options.language = ParseLanguage(value);
            if (!m_options.language) {
                throw options::CUsageError("--language takes zh or en, not " + value);
            }
        },
        "the window's language, zh (Chinese) or en (English), kept for the next starts; "
                "by default the one last given, or else the system's")
        ->group(kOptions);
    AddTestingOptions(m_app);
    AddSwapOption(m_app);
    m_commands.emplace_back(Command::Station, &m_app);
}

void CCommandLine::AddSwapOption(CLI::App& command) {
    CLI::Option* swap = sim::AddSwapOption(
        command, "--sim-swap",
        [this](const sim::Swaps& swaps) { m_options.sim.swaps.push_back(swaps); }, kTesting);
    swap->description(swap->get_description() +
                      "\nGiven again, it is for the next box (the last for the rest), e.g. "
                      "--sim-boxes 3 --sim-swap 3s:out,1s:in,loop");
    m_simOptions.push_back(swap);
}

CLI::App* CCommandLine::AddCommand(Command command, const char* name,
                                   const std::string& description) {
    CLI::App* app = m_app.add_subcommand(name, description);
    app->group("commands");
    app->footer("");
    options::AddHelpFlags(*app, true, kOptions);
    m_commands.emplace_back(command, app);
    return app;
}

void CCommandLine::AddPortOption(CLI::App& command) {
    options::AddValue(
        command, "--port",
        [this](const std::string& value) {
            PortChoice choice = PortChoice::Named;
            if (ParsePortChoice(value, choice)) {
                if (m_options.portChoice != PortChoice::Named && m_options.portChoice != choice) {
                    throw options::CUsageError("give either --port auto or --port all");
                }
                m_options.portChoice = choice;
                return;
            }
            std::string port = value;
            if (!NormalisePortName(port)) options::RefuseValue("--port", value, PortNameHint());
            m_options.ports.push_back(port);
        },
        PortOptionHelp())
        ->type_name("P")
        ->group(kOptions);
}

void CCommandLine::AddFile(CLI::App& command, const char* name, const char* description, bool required) {
    CLI::Option* file = command
        .add_option_function<std::string>(
            name,
            [this](const std::string& value) {
                if (value.empty()) throw options::CUsageError("the file name is empty");
                m_options.file = value;
            },
            description)
        ->type_name("");
    if (required) file->required();
}

void CCommandLine::AddTestingOptions(CLI::App& command) {
    command.add_flag("--sim", m_options.sim.enabled, kSimHelp)->group(kTesting);
    for (CLI::Option* option : sim::AddBoxOptions(command, m_options.sim.box, "sim-", kTesting)) {
        m_simOptions.push_back(option);
    }
    m_simOptions.push_back(
        options::AddNumber(
            command, "--sim-corrupt", 0, UINT64_MAX, "",
            [this](uint64_t offset) { m_options.sim.corruptOffset = offset; },
            "the boxes flip the byte at OFFSET when reading back")
            ->type_name("OFFSET")
            ->group(kTesting));
    m_simOptions.push_back(
        options::AddNumber(
            command, "--sim-fail-port", 1, 64, " (from 1)",
            [this](uint64_t box) { m_options.sim.failingBox = static_cast<int>(box); },
            "box N (from 1) does not answer the identification")
            ->group(kTesting));
}

void CCommandLine::AddStationOptions(CLI::App& command) {
    options::AddValue(
            command, "--report",
            [this](const std::string& value) {
                if (value.empty()) options::RefuseValue("--report", value);
                m_options.report = value;
            },
            "append one JSON object per cartridge to FILE (time, port, image and its SHA-256, "
            "cartridge, result, failure line, seconds for write and verify), on the disk at once")
        ->type_name("FILE")
        ->group(kOptions);
    options::AddNumber(
        command, "--count", 1, UINT32_MAX, " (from 1)",
        [this](uint64_t count) { m_options.count = count; }, "stop after N good cartridges in all")
        ->group(kOptions);
    options::AddNumber(
        command, "--sim-boxes", 1, 64, " (1..64)",
        [this](uint64_t boxes) {
            m_options.sim.enabled = true;
            m_options.sim.boxes = static_cast<size_t>(boxes);
        },
        "N simulated boxes (with or without --port)")
        ->group(kTesting);
}

Command CCommandLine::Selected() const {
    for (const auto& [command, app] : m_commands) {
        if (app->parsed()) return command;
    }
    return Command::None;
}

std::string CCommandLine::Help(Command command) const {
    for (const auto& [each, app] : m_commands) {
        if (each == command) return app->help(m_app.get_name());
    }
    return m_app.help();
}

std::vector<const CLI::Option*> CCommandLine::SimOptionsGiven() const {
    std::vector<const CLI::Option*> given;
    for (const auto& [command, app] : m_commands) {
        if (!app->parsed()) continue;
        for (const CLI::Option* option : app->parse_order()) {
            if (std::find(m_simOptions.begin(), m_simOptions.end(), option) != m_simOptions.end()) {
                given.push_back(option);
            }
        }
    }
    return given;
}
