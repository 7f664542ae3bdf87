/*
 * Builds the CLI11 parser for the command program and for the station window, and stores what it
 * reads in an Options. Both constructors are put together from the same helpers, whose callbacks
 * capture this and write through m_options, so this object and the Options must live until parsing
 * is over. The helpers also fill m_commands and m_simOptions, from which Selected and
 * SimOptionsGiven answer after the parse. Help texts are fetched during construction, so the
 * language must be set before.
 */
#include "commandline/CommandLine.h"

#include <algorithm>
#include <cctype>

#include "commandline/PlatformText.h"
#include "serial/SerialPort.h"
#include "sim/BoxOptions.h"
#include "words/CommandTexts.h"

namespace {

constexpr size_t kColumn = 24;  // where the options' descriptions start

std::string Words(CommandText id) {
    return std::string(Say(id));
}

constexpr const char* kSimHelp =
    "run a simulated box in this program on a pseudo-terminal (where there are none: on a "
    "line inside the program, sim:1, sim:2, ...) and use it as the port; one box per --port "
    "given (the ports' names are then the boxes' lines)";

// "auto" or "all" in any case: the ports are found by asking every device.
bool ParsePortChoice(std::string value, PortChoice& choice) {
    // The value is a copy, so the caller keeps the spelling as typed. The lambda takes unsigned
    // char because tolower is undefined for negative values, which bytes outside ASCII can be as
    // plain char.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (value == "auto") {
        choice = PortChoice::Auto;
    } else if (value == "all") {
        choice = PortChoice::All;
    } else {
        // The choice is left untouched here; the caller goes on to treat the value as a port name.
        return false;
    }
    return true;
}

}  // namespace

CCommandLine::CCommandLine(Options& options) : m_options(options) {
    options::PrepareApp(m_app, kColumn);
    m_app.description(Words(CommandText::Overview));
    m_app.footer(Say(CommandText::OverviewFooter, m_app.get_name()));
    // Exactly one command must be given. Without one the parse reports an error and Selected
    // returns Command::None.
    m_app.require_subcommand(1);
    options::AddHelpFlags(m_app, true, Words(CommandText::Options));
    AddLanguageOption(m_app);

    CLI::App* probe = AddCommand(Command::Probe, "probe", Words(CommandText::Probe));
    AddPortOption(*probe);
    AddTestingOptions(*probe);

    CLI::App* download = AddCommand(Command::Download, "download", Words(CommandText::Download));
    AddFile(*download, "IMAGE", Words(CommandText::ImageArgument));
    AddPortOption(*download);
    download
        ->add_flag("--verify", m_options.verify, Words(CommandText::VerifyOption))
        ->group(Words(CommandText::Options));
    AddTestingOptions(*download);

    CLI::App* upload = AddCommand(Command::Upload, "upload", Words(CommandText::Upload));
    AddFile(*upload, "FILE", Words(CommandText::FileArgument));
    AddPortOption(*upload);
    AddTestingOptions(*upload);

    CLI::App* ports = AddCommand(Command::Ports, "ports", Words(CommandText::Ports) + "\n\n" + PortsHelp());
    AddTestingOptions(*ports);

    CLI::App* station = AddCommand(Command::Station, "station", Words(CommandText::Station));
    AddFile(*station, "IMAGE", Words(CommandText::StationImageArgument));
    AddPortOption(*station);
    // Bound to the same m_options.verify as the flag of download; as only one command can be
    // given, the two flags never meet.
    station->add_flag("--verify", m_options.verify, Words(CommandText::StationVerifyOption))
        ->group(Words(CommandText::Options));
    AddStationOptions(*station);
    AddTestingOptions(*station);
    AddSwapOption(*station);
}

CCommandLine::CCommandLine(Options& options, StationWindowLine) : m_options(options) {
    m_app.name("cartloader-station");
    options::PrepareApp(m_app, kColumn);
    m_app.description(Words(CommandText::StationWindowOverview));
    m_app.footer("");
    options::AddHelpFlags(m_app, true, Words(CommandText::Options));
    AddLanguageOption(m_app);
    // The image may be left out here, unlike in the station command, where AddFile's default makes
    // it required.
    AddFile(m_app, "IMAGE", Words(CommandText::StationImageArgument), false);
    AddPortOption(m_app);
    m_app.add_flag("--verify", m_options.verify, Words(CommandText::StationVerifyOption))
        ->group(Words(CommandText::Options));
    AddStationOptions(m_app);
    m_app.add_flag("--start", m_options.start, Words(CommandText::StartOption))->group(Words(CommandText::Options));
    m_app.add_flag("--full-screen", m_options.fullScreen, Words(CommandText::FullScreenOption))
        ->group(Words(CommandText::Options));
    AddTestingOptions(m_app);
    AddSwapOption(m_app);
    // There are no subcommands here, so the program itself is entered as the station command. That
    // lets SimOptionsGiven find the simulation options of this line in the same way as for a
    // subcommand.
    m_commands.emplace_back(Command::Station, &m_app);
}

void CCommandLine::AddSwapOption(CLI::App& command) {
    // Each time the option is given, another entry is appended, so the order on the command line
    // decides which box an entry belongs to.
    CLI::Option* swap = sim::AddSwapOption(
        command, "--sim-swap",
        [this](const sim::Swaps& swaps) { m_options.sim.swaps.push_back(swaps); }, Words(CommandText::Testing));
    // The existing description is read first and extended, as setting a new one would replace it.
    swap->description(swap->get_description() +
                      "\nGiven again, it is for the next box (the last for the rest), e.g. "
                      "--sim-boxes 3 --sim-swap 3s:out,1s:in,loop");
    // Listed as an option that needs simulation, so WholeLineReason refuses it when nothing has
    // turned simulation on.
    m_simOptions.push_back(swap);
}

CLI::App* CCommandLine::AddCommand(Command command, const char* name,
                                   const std::string& description) {
    // m_app owns the subcommand; m_commands and the callers hold plain pointers that stay valid as
    // long as m_app does.
    CLI::App* app = m_app.add_subcommand(name, description);
    app->group(Words(CommandText::Commands));
    // A CLI11 subcommand starts with its parent's footer, so the program's overview footer is
    // cleared here.
    app->footer("");
    options::AddHelpFlags(*app, true, Words(CommandText::Options));
    AddLanguageOption(*app);
    m_commands.emplace_back(command, app);
    return app;
}

// The option can be repeated: port names pile up in m_options.ports, while auto and all set
// m_options.portChoice. Whether names and a choice were mixed is not checked here but in
// WholeLineReason, once the whole line is known.
void CCommandLine::AddPortOption(CLI::App& command) {
    options::AddValue(
        command, "--port",
        [this](const std::string& value) {
            PortChoice choice = PortChoice::Named;
            if (ParsePortChoice(value, choice)) {
                // Named doubles as "no choice made yet". So auto given twice passes, while auto
                // followed by all is refused.
                if (m_options.portChoice != PortChoice::Named && m_options.portChoice != choice) {
                    throw options::CUsageError(Words(CommandText::EitherAutoOrAll));
                }
                m_options.portChoice = choice;
                // Leaves before the name handling, so the words auto and all are not stored as
                // ports.
                return;
            }
            std::string port = value;
            // Works on a copy so that a refusal quotes the value as the user typed it; the copy is
            // what gets stored.
            if (!NormalisePortName(port)) options::RefuseValue("--port", value, PortNameHint());
            m_options.ports.push_back(port);
        },
        PortOptionHelp())
        ->type_name("P")
        ->group(Words(CommandText::Options));
}

void CCommandLine::AddFile(CLI::App& command, const char* name, const std::string& description, bool required) {
    CLI::Option* file = command
        .add_option_function<std::string>(
            name,
            [this](const std::string& value) {
                // An empty argument, as from a shell variable that is not set but quoted, still
                // counts as given, so the required check alone would let it through.
                if (value.empty()) throw options::CUsageError(Words(CommandText::EmptyFileName));
                m_options.file = value;
            },
            description)
        ->type_name("");
    if (required) file->required();
}

void CCommandLine::AddTestingOptions(CLI::App& command) {
    const std::string testing = Words(CommandText::Testing);
    // Not added to m_simOptions: this is the switch that the options in that list depend on.
    command.add_flag("--sim", m_options.sim.enabled, kSimHelp)->group(testing);
    // Each command gets option objects of its own, though all of them write to the same
    // m_options.sim.box. Every one has to be recorded, since SimOptionsGiven compares pointers and
    // not names.
    for (CLI::Option* option : sim::AddBoxOptions(command, m_options.sim.box, "sim-", testing)) {
        m_simOptions.push_back(option);
    }
    m_simOptions.push_back(
        options::AddNumber(
            command, "--sim-corrupt", 0, UINT64_MAX, "",
            [this](uint64_t offset) { m_options.sim.corruptOffset = offset; },
            "the boxes flip the byte at OFFSET when reading back")
            ->type_name("OFFSET")
            ->group(testing));
    m_simOptions.push_back(
        options::AddNumber(
            command, "--sim-fail-port", 1, 64, " (from 1)",
            [this](uint64_t box) { m_options.sim.failingBox = static_cast<int>(box); },
            "box N (from 1) does not answer the identification")
            ->group(testing));
}

void CCommandLine::AddStationOptions(CLI::App& command) {
    options::AddValue(
            command, "--report",
            [this](const std::string& value) {
                if (value.empty()) options::RefuseValue("--report", value);
                m_options.report = value;
            },
            Words(CommandText::ReportOption))
        ->type_name("FILE")
        ->group(Words(CommandText::Options));
    options::AddNumber(
        command, "--count", 1, UINT32_MAX, Words(CommandText::FromOne),
        [this](uint64_t count) { m_options.count = count; }, Words(CommandText::CountOption))
        ->group(Words(CommandText::Options));
    // Giving a number of boxes turns simulation on by itself, so --sim is not needed with it and
    // the option stays out of m_simOptions.
    options::AddNumber(
        command, "--sim-boxes", 1, 64, " (1..64)",
        [this](uint64_t boxes) {
            m_options.sim.enabled = true;
            m_options.sim.boxes = static_cast<size_t>(boxes);
        },
        Words(CommandText::SimBoxesOption))
        ->group(Words(CommandText::Testing));
}

void CCommandLine::AddLanguageOption(CLI::App& command) {
    // Chosen before the command line is made (ChooseLanguage); here it is
    // checked and shown in the help.
    options::AddValue(
        command, "--language",
        [this](const std::string& value) {
            // An unknown language leaves the optional empty, and the value is then refused with a
            // hint.
            m_options.language = ParseLanguage(value);
            if (!m_options.language) options::RefuseValue("--language", value, Say(CommandText::LanguageHint));
        },
        Words(CommandText::LanguageOption))
        ->type_name("L")
        ->group(Words(CommandText::Options));
}

// Meaningful only after a parse, as it asks CLI11 which of the registered apps was used.
Command CCommandLine::Selected() const {
    for (const auto& [command, app] : m_commands) {
        if (app->parsed()) return command;
    }
    return Command::None;
}

std::string CCommandLine::Help(Command command) const {
    for (const auto& [each, app] : m_commands) {
        // The program's name is passed along so that the usage line shows it in front of the
        // command's own name.
        if (each == command) return app->help(m_app.get_name());
    }
    return m_app.help();
}

std::vector<const CLI::Option*> CCommandLine::SimOptionsGiven() const {
    std::vector<const CLI::Option*> given;
    for (const auto& [command, app] : m_commands) {
        // Skips the commands that were not used, so only options from the line actually given are
        // collected.
        if (!app->parsed()) continue;
        for (const CLI::Option* option : app->parse_order()) {
            // parse_order holds every option that was read, in the order of the command line; the
            // lookup keeps those registered as needing simulation.
            if (std::find(m_simOptions.begin(), m_simOptions.end(), option) != m_simOptions.end()) {
                given.push_back(option);
            }
        }
    }
    return given;
}
