// The command line of cartloader-cli: a command, its file, the ports and the
// options that set up simulated boxes for tests and demonstrations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/CartBox.h"

enum class Command { None, Probe, Download, Upload, Ports, Station };

// Simulated boxes on pseudo-terminals, in this process, instead of real ports.
struct SimSetup {
    bool enabled = false;
    sim::Options box;                       // what every box is like
    std::optional<uint64_t> corruptOffset;  // the read-back flips the byte at this offset
    int failingBox = 0;                     // 1-based: that box does not answer the identification
    size_t boxes = 0;                       // at least this many boxes, whatever the --port count
    std::vector<sim::Swaps> swaps;          // box i gets swaps[i] (the last one for the rest)
};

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
    SimSetup sim;
};

// Reads argv. False with a one-line reason in `error` on bad usage.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// The help text of `command` (Command::None: the program's overview).
std::string HelpText(Command command);
