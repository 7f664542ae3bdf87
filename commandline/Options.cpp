/*
 * Turns argv into a checked Options, for the command program and for the station window. The
 * language is picked by a scan of its own first, because the parser fetches its texts while it is
 * built. Then CCommandLine reads the values, ExtraReason explains arguments nobody took, and
 * WholeLineReason checks combinations that no single option can judge. A request for help or the
 * version overrides errors found on the way.
 */
#include "commandline/Options.h"

#include <algorithm>

#include "commandline/CommandLine.h"
#include "options/CommandLine.h"
#include "words/CommandTexts.h"

namespace {

// "'a'", "'a' and 'b'", "'a', 'b' and 'c'".
std::string NameList(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // The separator goes in front of every name but the first. For three names, i = 1 adds a
        // comma and i = 2, the last, adds the "and" text.
        if (i > 0) list += i + 1 == names.size() ? Say(CommandText::AndList) : ", ";
        list += "'" + names[i] + "'";
    }
    return list;
}

// An argument that `command` did not take: a command name that is not one,
// or an option that belongs to other commands.
std::string ExtraReason(const CLI::App& command, const std::string& argument) {
    // A lone "-" does not count as an option.
    const bool option = argument.size() > 1 && argument[0] == '-';
    const CLI::App* program = command.get_parent();
    // No parent means the argument was left over at program level. An empty result leaves the case
    // without a special reason.
    if (program == nullptr) {
        return option || !command.get_subcommands().empty()
                   ? std::string()
                   : Say(CommandText::UnknownCommand, argument);
    }
    if (!option) return {};
    // Cuts off an attached value, so --report=out.csv is looked up as --report.
    const std::string name = argument.substr(0, argument.find('='));
    std::vector<std::string> owners;
    size_t others = 0;
    // The filter that accepts everything makes CLI11 return all defined subcommands; without a
    // filter it returns only those parsed.
    for (const CLI::App* other : program->get_subcommands([](const CLI::App*) { return true; })) {
        if (other == &command) continue;
        ++others;
        if (other->get_option_no_throw(name) != nullptr) owners.push_back(other->get_name());
    }
    if (owners.empty()) return {};
    // If all other commands know the option, naming them says little, so the message turns round.
    // For ports --port X the other four all take --port, giving "takes no"; for upload --verify
    // the owners are download and station, and these are named.
    if (owners.size() == others) return Say(CommandText::TakesNo, command.get_name(), name);
    return Say(CommandText::BelongsTo, name, NameList(owners));
}

// What only the whole command line can tell.
std::string WholeLineReason(const Options& options, const CCommandLine& line) {
    const Command command = options.command;
    if (command == Command::Upload &&
        (options.ports.size() > 1 || options.portChoice == PortChoice::All)) {
        return std::string(Say(CommandText::UploadOnePort));
    }
    // Auto and all search for real devices, so they exclude both named ports and simulated boxes.
    if (options.portChoice != PortChoice::Named) {
        const std::string choice = options.portChoice == PortChoice::Auto ? "auto" : "all";
        if (!options.ports.empty()) return Say(CommandText::ChoiceAlone, choice);
        if (options.sim.enabled) return Say(CommandText::ChoiceNotSim, choice);
    }
    const auto simOptions = line.SimOptionsGiven();
    // Checked after the parse, so --sim may stand before or after the options that need it. The
    // last such option given is the one named.
    if (!simOptions.empty() && !options.sim.enabled) {
        return Say(CommandText::NeedsSim, simOptions.back()->get_name());
    }
    // The larger of the ports given and the simulated boxes asked for counts, and at least 1. With
    // two --port and --sim-fail-port 3, boxes is 2 and the line is refused.
    const size_t boxes = std::max<size_t>({1, options.ports.size(), options.sim.boxes});
    if (options.sim.failingBox > 0 && static_cast<size_t>(options.sim.failingBox) > boxes) {
        return Say(CommandText::OnlySimBoxes, options.sim.failingBox, boxes);
    }
    return {};
}

// Reads `arguments` into `options`; the reason of bad usage, or empty.
// `commandName` gets the command given.
std::string Parse(const std::vector<std::string>& arguments, Options& options,
                  std::string& commandName) {
    // Starts from defaults, because ParseOptions can call this twice with the same object;
    // otherwise ports and swaps of the first pass would be there twice.
    options = Options{};
    CCommandLine line(options);
    std::string error = options::ParseArguments(line.App(), arguments, ExtraReason);
    options.command = line.Selected();
    const auto commands = line.App().get_subcommands();
    // Filled in even when the parse failed, since ParseOptions needs the name to reorder the
    // arguments.
    commandName = commands.empty() ? "" : commands.front()->get_name();
    options.help = options::Given(line.App(), "--help");
    options.version = options::Given(line.App(), "--version");
    if (options.help || options.version) return {};  // what was asked for
    return error.empty() ? WholeLineReason(options, line) : error;
}

}  // namespace

void ChooseLanguage(const std::vector<std::string>& arguments) {
    constexpr std::string_view kOption = "--language";
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // After a bare "--" nothing is an option any more.
        if (argument == "--") break;
        std::optional<std::string_view> value;
        if (argument == kOption && i + 1 < arguments.size()) {
            value = arguments[i + 1];
        } else if (argument.starts_with(kOption) && argument.size() > kOption.size() &&
                   argument[kOption.size()] == '=') {
            value = argument.substr(kOption.size() + 1);
        }
        // The last one given wins, as for every option; a bad one is refused later.
        if (value) {
            if (const auto language = ParseLanguage(*value)) SetLanguage(*language);
        }
    }
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    // Skips the program's name; std::min keeps the range valid even when argc is 0.
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    ChooseLanguage(arguments);
    std::string name;
    error = Parse(arguments, options, name);
    // Options written before the command are read as if they followed it.
    const auto command = std::find(arguments.begin(), arguments.end(), name);
    // Moves the command to the front and leaves the rest in order: --port X download IMAGE becomes
    // download --port X IMAGE. The first pass is needed to learn the name, and its error is
    // replaced by that of the second.
    if (!name.empty() && command != arguments.begin() && command != arguments.end()) {
        std::rotate(arguments.begin(), command, command + 1);
        error = Parse(arguments, options, name);
    }
    return error.empty();
}

std::string HelpText(Command command) {
    Options options;
    // The default Options only serves as a target for the parser's references; nothing is parsed.
    return CCommandLine(options).Help(command);
}

// Needs no second pass, as there is no command word whose place could matter. The command is set
// to Station whatever the arguments are.
bool ParseStationWindowOptions(int argc, char** argv, Options& options, std::string& error) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    ChooseLanguage(arguments);
    options = Options{};
    CCommandLine line(options, CCommandLine::kStationWindow);
    error = options::ParseArguments(line.App(), arguments, ExtraReason);
    options.command = Command::Station;
    options.help = options::Given(line.App(), "--help");
    options.version = options::Given(line.App(), "--version");
    if (options.help || options.version) {
        // Clears a parse error too, so help is shown even when the rest of the line is wrong.
        error.clear();
        return true;
    }
    if (error.empty()) error = WholeLineReason(options, line);
    return error.empty();
}

std::string StationWindowHelp() {
    Options options;
    return CCommandLine(options, CCommandLine::kStationWindow).App().help();
}
