// CLI11 as the programs (cartloader-cli, cartbox-sim, cartloader_bench) use
// it: one help layout, and bad usage told in one line that the program prints
// after its name (exit status 2), never CLI11's own usage dump.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace options {

// Bad usage found while taking a value: what() is the whole one-line reason.
class CUsageError : public CLI::ParseError {
public:
    explicit CUsageError(std::string reason)
        : CLI::ParseError("UsageError", std::move(reason), CLI::ExitCodes::ValidationError) {}
};

// Throws "bad value 'VALUE' for NAME" followed by `hint` (e.g. " (0..1000)").
[[noreturn]] void RefuseValue(const std::string& name, std::string_view value,
                              std::string_view hint = {});

// `text` as a whole number (decimal, or hex after 0x) up to `max`, at least
// `min`; refuses it for `name` with `hint` otherwise.
uint64_t NumberValue(const std::string& name, const std::string& text, uint64_t min, uint64_t max,
                     std::string_view hint = {});

// Adds --NAME N, a whole number from `min` to `max` (decimal, or hex after
// 0x); `take` gets it. Another value is refused with `hint` after the reason.
CLI::Option* AddNumber(CLI::App& app, const std::string& name, uint64_t min, uint64_t max,
                       std::string hint, std::function<void(uint64_t)> take,
                       const std::string& description);

// Adds --NAME VALUE. `each` checks and takes every value given, in order,
// once the whole command line is read: where it keeps one value, the last
// one given wins, and a bad one is refused wherever it stands.
CLI::Option* AddValue(CLI::App& app, const std::string& name,
                         std::function<void(const std::string&)> each,
                         const std::string& description);

// The help layout: the usage line first (positionals, then COMMAND where the
// program has commands, then [OPTIONS]), the description, then the options in
// CLI11's two columns with each description wrapped to 80 columns; the
// footer last.
class CHelpLayout : public CLI::Formatter {
public:
    explicit CHelpLayout(size_t column);
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_option(const CLI::Option* option, bool positional) const override;
    std::string make_subcommand(const CLI::App* command) const override;
};

// Sets `app` up the programs' way (before its options and commands are
// added): the help layout with the option names in `column` columns, no
// built-in help flag (each program adds its own -h/--help and --version
// flags, on every command), unknown arguments left for ParseArguments to
// tell, an option given twice taking the last value, flags taking no value.
void PrepareApp(CLI::App& app, size_t column);

// Adds -h/--help ("print this help") and, with `version`, --version ("print
// the version") to `app`, in `group`.
void AddHelpFlags(CLI::App& app, bool version, const std::string& group);

// True when the flag `name` was given to `app` or to the command it selected,
// also when the command line was refused: help and version win over errors.
bool Given(const CLI::App& app, const std::string& name);

// Describes an argument that no option or positional of the command took.
// Returns the reason, or empty to have ParseArguments say "unknown option" or
// "unexpected argument".
using ExtraReason = std::string (*)(const CLI::App& command, const std::string& argument);

// Parses `arguments` (argv[1..], UTF-8) with `app`. Returns the one-line
// reason of bad usage, empty when the command line is good. Whatever CLI11
// refuses is told in the programs' words: "--X needs a value", "--X takes no
// value", "IMAGE is missing", "unknown option '--X'", "unexpected argument
// 'X'". Help and version flags count even when a reason is returned.
std::string ParseArguments(CLI::App& app, const std::vector<std::string>& arguments,
                           ExtraReason extraReason = nullptr);

}  // namespace options
