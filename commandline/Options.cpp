#include "commandline/Options.h"

#include <algorithm>

#include "commandline/CommandLine.h"
#include "options/CommandLine.h"

namespace {

// "'a'", "'a' and 'b'", "'a', 'b' and 'c'".
std::string NameList(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
        list += "'" + names[i] + "'";
    }
    return list;
}

// An argument that `command` did not take: a command name that is not one,
// or an option that belongs to other commands.
std::string ExtraReason(const CLI::App& command, const std::string& argument) {
    const bool option = argument.size() > 1 && argument[0] == '-';
    const CLI::App* program = command.get_parent();
    if (program == nullptr) {
        return option || !command.get_subcommands().empty()
                   ? std::string()
                   : "unknown command '" + argument + "'";
    }
    if (!option) return {};
    const std::string name = argument.substr(0, argument.find('='));
    std::vector<std::string> owners;
    size_t others = 0;
    for (const CLI::App* other : program->get_subcommands([](const CLI::App*) { return true; })) {
        if (other == &command) continue;
        ++others;
        if (other->get_option_no_throw(name) != nullptr) owners.push_back(other->get_name());
    }
    if (owners.empty()) return {};
    if (owners.size() == others) return "'" + command.get_name() + "' takes no " + name;
    return name + " belongs to " + NameList(owners);
}

// What only the whole command line can tell.
std::string WholeLineReason(const Options& options, const CCommandLine& line) {
    const Command command = options.command;
    if (command == Command::Upload &&
        (options.ports.size() > 1 || options.portChoice == PortChoice::All)) {
        return "'upload' reads one box: give at most one --port";
    }
    if (options.portChoice != PortChoice::Named) {
        const std::string choice = options.portChoice == PortChoice::Auto ? "auto" : "all";
        if (!options.ports.empty()) return "--port " + choice + " goes alone, without other ports";
        if (options.sim.enabled) return "--port " + choice + " finds real boxes; --sim makes its own";
    }
    const auto simOptions = line.SimOptionsGiven();
    if (!simOptions.empty() && !options.sim.enabled) {
        return simOptions.back()->get_name() + " needs --sim";
    }
    const size_t boxes = std::max<size_t>({1, options.ports.size(), options.sim.boxes});
    if (options.sim.failingBox > 0 && static_cast<size_t>(options.sim.failingBox) > boxes) {
        return "--sim-fail-port " + std::to_string(options.sim.failingBox) + ": there are only " +
               std::to_string(boxes) + " simulated box(es)";
    }
    return {};
}

// Reads `arguments` into `options`; the reason of bad usage, or empty.
// `commandName` gets the command given.
std::string Parse(const std::vector<std::string>& arguments, Options& options,
                  std::string& commandName) {
    options = Options{};
    CCommandLine line(options);
    std::string error = options::ParseArguments(line.App(), arguments, ExtraReason);
    options.command = line.Selected();
    const auto commands = line.App().get_subcommands();
    commandName = commands.empty() ? "" : commands.front()->get_name();
    options.help = options::Given(line.App(), "--help");
    options.version = options::Given(line.App(), "--version");
    if (options.help || options.version) return {};  // what was asked for
    return error.empty() ? WholeLineReason(options, line) : error;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    std::string name;
    error = Parse(arguments, options, name);
    // Options written before the command are read as if they followed it.
    const auto command = std::find(arguments.begin(), arguments.end(), name);
    if (!name.empty() && command != arguments.begin() && command != arguments.end()) {
        std::rotate(arguments.begin(), command, command + 1);
        error = Parse(arguments, options, name);
    }
    return error.empty();
}

std::string HelpText(Command command) {
    Options options;
    return CCommandLine(options).Help(command);
}

bool ParseStationWindowOptions(int argc, char** argv, Options& options, std::string& error) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    options = Options{};
    CCommandLine line(options, CCommandLine::kStationWindow);
    error = options::ParseArguments(line.App(), arguments, ExtraReason);
    options.command = Command::Station;
    options.help = options::Given(line.App(), "--help");
    options.version = options::Given(line.App(), "--version");
    if (options.help || options.version) {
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
