// The command line of cartloader-cli: a command, its file, the ports and the
// options that set up simulated boxes for tests and demonstrations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimBoxes.h"
#include "words/Language.h"

enum class Command { None, Probe, Download, Upload, Ports, Station };

// What --port takes besides port names.
enum class PortChoice {
    Named,  // the ports given (COM1 when none)
    Auto,   // --port auto: the one device where a box answers
    All,    // --port all: every device where a box answers
};

struct Options {
    Command command = Command::None;
    bool help = false;
    bool version = false;
    std::string file;                // download: the image; upload: the target
    std::vector<std::string> ports;  // as given: COM1, COM2 or device paths
    PortChoice portChoice = PortChoice::Named;
    bool verify = false;
    std::string report;   // station: the file that gets one JSON line per cartridge
    uint64_t count = 0;   // station: stop after this many good cartridges (0: never)
    bool start = false;   // the station window: start at once
    bool fullScreen = false;               // the station window: full screen from the start
    std::optional<Language> language;      // the station window: --language, kept for the next starts
    SimSetup sim;
};

// Says everything from now on in the language that --language names (zh,
// en, ...) in `arguments` (argv[1..]), when it names one; the system's
// language stays otherwise. ParseOptions and ParseStationWindowOptions start
// with it, so that the help and the reasons of bad usage are said in it.
void ChooseLanguage(const std::vector<std::string>& arguments);

// Reads argv. False with a one-line reason in `error` on bad usage.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// The help text of `command` (Command::None: the program's overview).
std::string HelpText(Command command);

// The station window's command line (cartloader-station): the station's
// options, the image optional, and --start. The command is Command::Station.
bool ParseStationWindowOptions(int argc, char** argv, Options& options, std::string& error);
std::string StationWindowHelp();
