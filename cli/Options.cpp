/*
 * Turns argv into an Options, or into one line that says what is wrong with it. ParseOptions
 * splits the words into operands and options and hands each to a CParser, which checks single
 * values as they come; Finish then checks what depends on the whole line, as options may stand
 * before the command. A failure does not end the scan: the first reason is kept, and a --help
 * further on still wins. An option that takes a value must be in one of the two value tables as
 * well as in the parser's chain of names.
 */
#include "cli/Options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include "cli/PlatformText.h"
#include "serial/SerialPort.h"
#include "sim/FaultText.h"
#include "sim/SwapPlan.h"

namespace {

// Names are matched exactly, case included. The size is written out, so raise it with each new
// entry.
constexpr std::array<std::pair<std::string_view, Command>, 5> kCommands{{
    {"probe", Command::Probe},
    {"download", Command::Download},
    {"upload", Command::Upload},
    {"ports", Command::Ports},
    {"station", Command::Station},
}};

// Options that take a value; every other option is a flag.
constexpr std::array<std::string_view, 8> kValued{
    "--port",          "--sim-card",  "--sim-erase-ms",     "--sim-corrupt",
    "--sim-fail-port", "--sim-fault", "--sim-upload-units", "--sim-latency-ms"};
// The station's.
constexpr std::array<std::string_view, 4> kStationValued{"--report", "--count", "--sim-boxes",
                                                         "--sim-swap"};

// "auto" or "all" in any case: the ports are found by asking every device.
bool ParsePortChoice(std::string_view value, PortChoice& choice) {
    // The whole value is compared, so a port name that merely starts with "auto" is no choice.
    // `choice` is left alone when the result is false.
    std::string lower(value);
    // The character goes in as unsigned char because tolower is undefined for negative values
    // other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "auto") {
        choice = PortChoice::Auto;
    } else if (lower == "all") {
        choice = PortChoice::All;
    } else {
        return false;
    }
    return true;
}

// Takes decimal, or hexadecimal after 0x, and the whole text must be the number: "0x1F" gives 31,
// while "12a", "-1" and a bare "0x" fail. `value` may have been written even when the result is
// false, as with a number above `max`.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value <= max;
}

// Writes straight into the caller's Options and error text, so after a failure the options may be
// partly filled.
class CParser {
public:
    CParser(Options& options, std::string& error) : m_options(options), m_error(error) {}

    // Later reasons are dropped, as they are often consequences of the first.
    void Fail(std::string reason) {
        if (m_error.empty()) m_error = std::move(reason);
    }

    // The first operand is the command, the second its file: "download a.bin b.bin" fails on
    // b.bin, and "probe a.bin" on a.bin.
    void Operand(std::string_view arg) {
        if (m_options.command == Command::None) {
            const auto* found = std::find_if(kCommands.begin(), kCommands.end(),
                                             [&](const auto& entry) { return entry.first == arg; });
            if (found == kCommands.end()) return Fail("unknown command '" + std::string(arg) + "'");
            m_options.command = found->second;
            return;
        }
        const bool takesFile = m_options.command == Command::Download ||
                               m_options.command == Command::Upload ||
                               m_options.command == Command::Station;
        if (!takesFile || !m_options.file.empty()) {
            return Fail("unexpected argument '" + std::string(arg) + "'");
        }
        // An empty name would be taken for no name at all by the test above and by Finish.
        if (arg.empty()) return Fail("the file name is empty");
        m_options.file = arg;
    }

    // Flags arrive with an empty value. Each option that shapes a simulated box is noted in
    // m_simOption, so that Finish can demand --sim wherever it stood on the line.
    void Option(std::string_view name, std::string_view value) {
        SimSetup& sim = m_options.sim;
        uint64_t number = 0;
        const std::string bad = "bad value '" + std::string(value) + "' for " + std::string(name);
        if (name == "--help" || name == "-h") {
            m_options.help = true;
        } else if (name == "--version") {
            m_options.version = true;
        } else if (name == "--port") {
            PortChoice choice = PortChoice::Named;
            if (ParsePortChoice(value, choice)) {
                // Repeating the same choice is accepted; mixing auto and all is not. Mixing a
                // choice with named ports is left to Finish, since the names may come later.
                if (m_options.portChoice != PortChoice::Named && m_options.portChoice != choice) {
                    return Fail("give either --port auto or --port all");
                }
                m_options.portChoice = choice;
                return;
            }
            std::string port(value);
            if (!NormalisePortName(port)) return Fail(bad + PortNameHint());
            m_options.ports.push_back(port);
        } else if (name == "--verify") {
            m_options.verify = true;
        } else if (name == "--sim") {
            sim.enabled = true;
        } else if (name == "--sim-paced") {
            sim.box.paced = true;
            m_simOption = name;
        } else if (name == "--sim-card") {
            if (!sim::ParseCard(value, sim.box)) {
                return Fail(bad + " (sub32, sub64, master:0..95, none or unsupported)");
            }
            m_simOption = name;
        } else if (name == "--sim-erase-ms") {
            // The limit makes the cast to 32 bits lossless.
            if (!ParseNumber(value, UINT32_MAX, number)) return Fail(bad);
            sim.box.eraseMs = static_cast<uint32_t>(number);
            m_simOption = name;
        } else if (name == "--sim-latency-ms") {
            if (!ParseNumber(value, 1000, number)) return Fail(bad + " (0..1000)");
            sim.box.latencyMs = static_cast<uint32_t>(number);
            m_simOption = name;
        } else if (name == "--sim-upload-units") {
            // ParseNumber checks the upper limit only, so zero is refused here.
            if (!ParseNumber(value, 255, number) || number == 0) return Fail(bad + " (1..255)");
            sim.box.uploadUnits = static_cast<uint32_t>(number);
            m_simOption = name;
        } else if (name == "--sim-corrupt") {
            // Offset 0 is a real offset; the optional in SimSetup tells it from no corruption.
            if (!ParseNumber(value, UINT64_MAX, number)) return Fail(bad);
            sim.corruptOffset = number;
            m_simOption = name;
        } else if (name == "--sim-fail-port") {
            // Boxes count from 1, and 0 in failingBox means that none fails. Whether there is such
            // a box is known only in Finish.
            if (!ParseNumber(value, 64, number) || number == 0) return Fail(bad + " (from 1)");
            sim.failingBox = static_cast<int>(number);
            m_simOption = name;
        } else if (name == "--sim-fault") {
            sim::Fault fault;
            std::string reason;
            if (!sim::ParseFault(value, fault, reason)) return Fail(reason);
            // Faults add up when the option is repeated, whereas a repeated --sim-card sets the
            // card anew.
            sim.box.faults.push_back(fault);
            m_simOption = name;
        } else if (!StationOption(name, value, bad)) {
            Fail("unknown option '" + std::string(name) + "'");
        }
    }

    // The result tells whether the name is one of the station's, not whether its value was good. A
    // bad value goes to Fail and still returns true, or the name would be called unknown.
    bool StationOption(std::string_view name, std::string_view value, const std::string& bad) {
        SimSetup& sim = m_options.sim;
        uint64_t number = 0;
        if (name == "--report") {
            if (value.empty()) Fail(bad);
            m_options.report = value;
            m_stationOption = name;
        } else if (name == "--count") {
            if (!ParseNumber(value, UINT32_MAX, number) || number == 0) Fail(bad + " (from 1)");
            m_options.count = number;
            m_stationOption = name;
        } else if (name == "--sim-boxes") {
            if (!ParseNumber(value, 64, number) || number == 0) Fail(bad + " (1..64)");
            // Asking for boxes switches the simulation on, so --sim is not needed beside it.
            sim.enabled = true;
            sim.boxes = static_cast<size_t>(number);
            m_stationOption = name;
        } else if (name == "--sim-swap") {
            sim::Swaps swaps;
            std::string reason;
            if (!sim::ParseSwaps(value, swaps, reason)) Fail(reason);
            // One schedule per use, in the order of the boxes: with two schedules and four boxes,
            // boxes 2 to 4 share the second.
            sim.swaps.push_back(swaps);
            // Noted twice because it has two conditions: the command must be station, and the
            // simulation must be on.
            m_simOption = name;
            m_stationOption = name;
        } else {
            return false;
        }
        return true;
    }

    // What only the whole command line can tell.
    void Finish() {
        // The checks run from general to particular, and the first that fails gives the message.
        const Command command = m_options.command;
        if (command == Command::None) return Fail("no command given");
        if (command == Command::Download && m_options.file.empty()) return Fail("IMAGE is missing");
        if (command == Command::Upload && m_options.file.empty()) return Fail("FILE is missing");
        if (command == Command::Station && m_options.file.empty()) return Fail("IMAGE is missing");
        if (command != Command::Station && !m_stationOption.empty()) {
            return Fail(std::string(m_stationOption) + " belongs to 'station'");
        }
        if (command == Command::Ports && !m_options.ports.empty()) {
            return Fail("'ports' takes no --port");
        }
        // Counts the ports as given, so the same name twice is refused too. --port auto passes, as
        // it settles on one device.
        if (command == Command::Upload &&
            (m_options.ports.size() > 1 || m_options.portChoice == PortChoice::All)) {
            return Fail("'upload' reads one box: give at most one --port");
        }
        if (m_options.portChoice != PortChoice::Named) {
            const char* choice = m_options.portChoice == PortChoice::Auto ? "auto" : "all";
            if (command == Command::Ports) return Fail("'ports' takes no --port");
            if (!m_options.ports.empty()) {
                return Fail(std::string("--port ") + choice + " goes alone, without other ports");
            }
            if (m_options.sim.enabled) {
                return Fail(std::string("--port ") + choice +
                            " finds real boxes; --sim makes its own");
            }
        }
        if (command != Command::Download && command != Command::Station && m_options.verify) {
            return Fail("--verify belongs to 'download' and 'station'");
        }
        if (!m_simOption.empty() && !m_options.sim.enabled) {
            return Fail(std::string(m_simOption) + " needs --sim");
        }
        // The same count as the help promises: with two --port and --sim-boxes 3 there are 3
        // boxes, so --sim-fail-port 3 passes and 4 fails. The type is spelled out because the list
        // mixes int and size_t.
        const size_t boxes = std::max<size_t>({1, m_options.ports.size(), m_options.sim.boxes});
        if (m_options.sim.failingBox > 0 && static_cast<size_t>(m_options.sim.failingBox) > boxes) {
            return Fail("--sim-fail-port " + std::to_string(m_options.sim.failingBox) +
                        ": there are only " + std::to_string(boxes) + " simulated box(es)");
        }
    }

private:
    Options& m_options;
    std::string& m_error;
    // Views into argv, so they stay valid while the parser lives. Each holds the last such option,
    // which the message then names.
    std::string_view m_simOption;      // a --sim-... option that was given
    std::string_view m_stationOption;  // an option of the station's that was given
};

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    // Must be empty at the start, as Fail keeps whatever text is already there.
    error.clear();
    CParser parser(options, error);
    bool operandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" and an empty word count as operands. After "--" everything does, a second
        // "--" included.
        if (operandsOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            parser.Operand(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        std::string_view value;
        bool hasValue = false;
        // Splits at the first '=', so "--report=a=b" gives the value "a=b". hasValue tells
        // "--report=" with an empty value from "--report" without one.
        if (const size_t eq = arg.find('=');
            arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const bool valued =
            std::find(kValued.begin(), kValued.end(), arg) != kValued.end() ||
            std::find(kStationValued.begin(), kStationValued.end(), arg) != kStationValued.end();
        if (valued && !hasValue) {
            if (i + 1 >= argc) {
                parser.Fail(std::string(arg) + " needs a value");
                continue;
            }
            // The next word is taken whatever it looks like, even when it starts with '-'.
            value = argv[++i];
        } else if (!valued && hasValue) {
            parser.Fail(std::string(arg) + " takes no value");
            continue;
        }
        parser.Option(arg, value);
    }
    // Comes before Finish, so that "download --help" does not ask for an IMAGE.
    if (options.help || options.version) {
        error.clear();  // the help or the version is what was asked for
        return true;
    }
    parser.Finish();
    return error.empty();
}
