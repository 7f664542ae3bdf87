// The command line of cartloader-cli on CLI11: one command (probe, download,
// upload, ports, station), each with only its own options; the simulated
// box's options are the ones cartbox-sim takes, with "sim-" before each name.
#pragma once

#include <CLI/CLI.hpp>

#include <vector>

#include "commandline/Options.h"

class CCommandLine {
public:
    // The values of the options go into `options` once Parse has read them.
    explicit CCommandLine(Options& options);
    // The station window's command line instead: no commands, the station's
    // options, the image optional, and --start.
    enum StationWindowLine { kStationWindow };
    CCommandLine(Options& options, StationWindowLine);
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    CLI::App& App() { return m_app; }
    // The command given (Command::None: none yet).
    Command Selected() const;
    // The help of `command` (Command::None: the program's overview).
    std::string Help(Command command) const;
    // The options given that take effect only on simulated boxes (--sim-card,
    // ...), in the order given.
    std::vector<const CLI::Option*> SimOptionsGiven() const;

private:
    CLI::App* AddCommand(Command command, const char* name, const std::string& description);
    void AddPortOption(CLI::App& command);
    void AddFile(CLI::App& command, const char* name, const std::string& description, bool required = true);
    void AddLanguageOption(CLI::App& command);
    void AddTestingOptions(CLI::App& command);
    void AddStationOptions(CLI::App& command);
    void AddSwapOption(CLI::App& command);

    Options& m_options;
    CLI::App m_app{"", "cartloader-cli"};
    std::vector<std::pair<Command, CLI::App*>> m_commands;
    std::vector<const CLI::Option*> m_simOptions;  // those that need --sim
};
