// cartbox-sim: a simulated downloader box on a pseudo-terminal, for running
// the loader without the hardware. Prints the slave path, then answers until
// SIGINT or SIGTERM (or until the loader's port closes, with --exit-on-close).
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Version.h"
#include "sim/CartBox.h"
#include "sim/FaultText.h"
#include "sim/SwapPlan.h"

namespace {

// USAGE and HELP are printed together on standard output for --help; bad usage gets a single line
// on standard error instead. The ranges and defaults they state are plain text, so a limit changed
// in ParseArgs has to be changed here as well.
constexpr const char* USAGE =
    "usage: cartbox-sim [--card sub32|sub64|master:MIB|none|unsupported] [--cartridge PATH]\n"
    "                   [--erase-ms N] [--upload-units N] [--upload-counts N,N,...] [--paced]\n"
    "                   [--latency-ms N] [--link PATH] [--exit-on-close] [--fault SPEC]...\n"
    "                   [--swap SCHEDULE] [--verbose] [--help] [--version]\n";

constexpr const char* HELP =
    "\n"
    "A simulated downloader box on a pseudo-terminal. Prints the slave path (the\n"
    "port to give the loader) as the first line of standard output, then answers\n"
    "the loader until SIGINT or SIGTERM.\n"
    "\n"
    "  --card KIND          inserted cartridge: sub32 (4 MiB, default), sub64 (8 MiB),\n"
    "                       master:MIB (master card of MIB MiB, 0..95), none, unsupported\n"
    "  --cartridge PATH     keep the cartridge contents in PATH between runs: loaded at\n"
    "                       start, saved when a download ends or is aborted\n"
    "                       (default: no file, an erased cartridge in memory)\n"
    "  --erase-ms N         the erase takes N ms before the box answers (default 0)\n"
    "  --upload-units N     16-byte units per upload packet, 1..255 (default 64)\n"
    "  --upload-counts LIST send exactly these packet counts (e.g. 64,64,3), then 0\n"
    "  --paced              read and answer no faster than 115200 baud\n"
    "  --latency-ms N       hold every reply back N ms (0..1000), as the latency timer\n"
    "                       of a USB-serial adapter does (16 ms by default on FTDI chips)\n"
    "  --link PATH          make PATH a symbolic link to the slave (replaces a symbolic\n"
    "                       link, never anything else); removed at exit\n"
    "  --exit-on-close      exit once the loader has opened the port and closed it again\n"
    "  --fault SPEC         make the box misbehave; may be given several times.\n"
    "                       SPEC is STAGE:KIND[:ARGS][@OCCURRENCE]\n"
    "                       STAGE: connect, identify-download, identify-upload, erase,\n"
    "                              data, data-last, upload-header, upload-body\n"
    "                       KIND:  reply:CODE:STATUS (hex bytes)  answer this instead\n"
    "                              noreply                        answer nothing\n"
    "                              partial:BYTES                  send only the first bytes\n"
    "                              late:MS                        answer MS ms later\n"
    "                              hangup                         close the line\n"
    "                              repeat:TIMES                   ask for the frame again\n"
    "                              count:UNITS                    upload-header: announce\n"
    "                                                             UNITS and send that much\n"
    "                              corrupt:OFFSET                 upload-body: flip the bits\n"
    "                                                             of the byte at OFFSET\n"
    "                       OCCURRENCE: the exchange of that stage it hits, from 0\n"
    "                       (default 0), or 'all'.\n"
    "                       e.g. erase:noreply  data:reply:A8:02@3  identify-download:late:1000\n"
    "  --swap SCHEDULE      put cartridges in and take them out while running:\n"
    "                       STEP[,STEP...][,loop], STEP is WHEN:out or WHEN:in[:KIND];\n"
    "                       WHEN is a time after the step before (3s, 250ms), or\n"
    "                       'used' (the loader asks which cartridge is in after it\n"
    "                       erased this one), or 'used+TIME', or 'seen+TIME' (after the\n"
    "                       loader next asks which one is in); 'loop' starts again.\n"
    "                       e.g. 3s:out,1s:in,loop   used:out,1s:in:sub64,loop\n"
    "  --verbose            print each frame received (<-) and each reply sent (->) in hex\n"
    "                       to standard error (long frames shortened)\n"
    "  --help               print this help\n"
    "  --version            print the version\n"
    "\n"
    "Exit status: 0; 1 when the box cannot be started; 2 on bad usage.\n";

// What the command line came to. `options` goes to the box as it is, after main has added the link
// kind and the callbacks; the other fields concern only this program.
struct Args {
    sim::Options options;
    std::string link;
    bool exitOnClose = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// Decimal digits only, and all of the text: from_chars takes no sign for an unsigned type, and
// "0x10" stops at the x and fails. `value` may already hold the number when it fails for being
// above `max`, so callers use it only on true.
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value <= max;
}

// Reads "64,64,3" into {64, 64, 3}. The list is cleared first, so a second --upload-counts
// replaces the first instead of adding to it.
bool ParseCounts(std::string_view text, std::vector<uint8_t>& counts) {
    counts.clear();
    for (;;) {
        const size_t comma = text.find(',');
        uint64_t count = 0;
        // Without a comma substr(0, npos) is the whole rest. An empty item fails here, which also
        // catches a trailing comma: "64," leaves an empty text for the next round.
        if (!ParseUnsigned(text.substr(0, comma), 255, count)) return false;
        counts.push_back(static_cast<uint8_t>(count));
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// Reads the command line; false with a one-line reason in `error`.
bool ParseArgs(int argc, char** argv, Args& args, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // Splits "--name=value" at the first '=', so "--link=a=b" has the value "a=b". `hasValue`
        // keeps "--link=" (an empty value, refused further down) apart from "--link" (the value is
        // the next argument).
        if (const size_t eq = arg.find('=');
            arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // For the options without a value: sets `target`, but refuses "--paced=1". `arg` is
        // captured by reference and has already lost its "=value", so the message names the bare
        // option.
        const auto flag = [&](bool& target) {
            if (hasValue) {
                error = std::string(arg) + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            if (!flag(args.help)) return false;
            continue;
        }
        if (arg == "--version") {
            if (!flag(args.version)) return false;
            continue;
        }
        if (arg == "--paced") {
            if (!flag(args.options.paced)) return false;
            continue;
        }
        if (arg == "--exit-on-close") {
            if (!flag(args.exitOnClose)) return false;
            continue;
        }
        if (arg == "--verbose") {
            if (!flag(args.verbose)) return false;
            continue;
        }
        // Checked before a value is taken, so an unknown last option is reported as unknown and
        // not as lacking a value. The chain below relies on this list: its final else takes
        // whatever is left to be --fault, so a new option with a value needs an entry here and a
        // branch there.
        if (arg != "--card" && arg != "--cartridge" && arg != "--erase-ms" &&
            arg != "--upload-units" && arg != "--upload-counts" && arg != "--link" &&
            arg != "--fault" && arg != "--swap" && arg != "--latency-ms") {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            // Moves `i` past the value so that the loop does not read it as an option. The value
            // is taken whatever it looks like, even with leading dashes.
            value = argv[++i];
        }
        uint64_t number = 0;
        const std::string bad = "bad value '" + std::string(value) + "' for " + std::string(arg);
        if (arg == "--card") {
            if (!sim::ParseCard(value, args.options)) {
                error = bad + " (sub32, sub64, master:0..95, none or unsupported)";
                return false;
            }
        } else if (arg == "--cartridge") {
            if (value.empty()) {
                error = bad;
                return false;
            }
            args.options.cartridgePath = value;
        } else if (arg == "--erase-ms") {
            // The limit is that of the uint32_t it is stored in, so the cast below loses nothing.
            if (!ParseUnsigned(value, UINT32_MAX, number)) {
                error = bad;
                return false;
            }
            args.options.eraseMs = static_cast<uint32_t>(number);
        } else if (arg == "--latency-ms") {
            if (!ParseUnsigned(value, 1000, number)) {
                error = bad + " (0..1000)";
                return false;
            }
            args.options.latencyMs = static_cast<uint32_t>(number);
        } else if (arg == "--upload-units") {
            // ParseUnsigned checks only the upper limit, so 0 is refused here.
            if (!ParseUnsigned(value, 255, number) || number == 0) {
                error = bad + " (1..255)";
                return false;
            }
            args.options.uploadUnits = static_cast<uint32_t>(number);
        } else if (arg == "--upload-counts") {
            if (!ParseCounts(value, args.options.uploadCounts)) {
                error = bad + " (numbers 0..255 separated by commas)";
                return false;
            }
        } else if (arg == "--link") {
            if (value.empty()) {
                error = bad;
                return false;
            }
            args.link = value;
        } else if (arg == "--swap") {
            // ParseSwaps and ParseFault word their own reasons, so `bad` is not used for them. A
            // second --swap replaces the schedule, while each --fault is added to the list.
            if (!sim::ParseSwaps(value, args.options.swaps, error)) return false;
        } else {
            sim::Fault fault;
            if (!sim::ParseFault(value, fault, error)) return false;
            args.options.faults.push_back(fault);
        }
    }
    return true;
}

// The box's monitor under --verbose. The line is put together first and written in one call, so
// that other output does not land in the middle of it. A frame of 20 bytes shows its first 16,
// then " ... (20 bytes)".
void PrintTraffic(bool fromLoader, const uint8_t* bytes, size_t count) {
    constexpr size_t SHOWN = 16;
    std::string line = fromLoader ? "<-" : "->";
    // Room for a space, two hex digits and the terminating zero.
    std::array<char, 4> hex{};
    for (size_t i = 0; i < count && i < SHOWN; ++i) {
        std::snprintf(hex.data(), hex.size(), " %02X", bytes[i]);
        line += hex.data();
    }
    if (count > SHOWN) line += " ... (" + std::to_string(count) + " bytes)";
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Points `link` at `target`, replacing a symbolic link but nothing else.
bool MakeLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat st {};
    // lstat looks at the link itself. stat would follow it, see the terminal device behind a
    // working link and miss a link whose target is gone. When lstat fails, usually because nothing
    // is there, symlink below reports whatever is wrong.
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a symbolic link";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot create the link " + link + ": " + std::system_category().message(errno);
        return false;
    }
    return true;
}

// Removes `link` if it still points at `target`.
void RemoveLink(const std::string& link, const std::string& target) {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    // readlink adds no terminating zero, hence the explicit length. The comparison leaves a link
    // alone that has been pointed elsewhere since, for example by another simulator started with
    // the same --link.
    if (length > 0 && std::string_view(buffer.data(), static_cast<size_t>(length)) == target) {
        ::unlink(link.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    std::string error;
    // The whole command line is read before --help or --version is acted on, so a bad option next
    // to them still ends with status 2.
    if (!ParseArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "cartbox-sim: %s (try --help)\n", error.c_str());
        return 2;
    }
    if (args.help) {
        std::fputs(USAGE, stdout);
        std::fputs(HELP, stdout);
        return 0;
    }
    if (args.version) {
        std::printf("cartbox-sim %s\n", CARTLOADER_VERSION);
        return 0;
    }

    // Signals are taken through a signalfd; the box's thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before box.Start(), or the box's thread would not inherit the mask and a signal
    // could end the process there. Blocking is also what leaves the signals pending for the
    // signalfd to report.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    std::array<int, 2> closed{-1, -1};  // written by the box's thread when the line closes
    // The pipe is made only if the signalfd was, so errno belongs to the call that failed. It is
    // non-blocking so that the box's thread cannot get stuck writing to it.
    if (signalFd < 0 || ::pipe2(closed.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "cartbox-sim: %s\n", std::system_category().message(errno).c_str());
        return 1;
    }
    args.options.link = sim::Link::PseudoTerminal;  // for a loader in another process
    if (args.verbose) args.options.monitor = PrintTraffic;
    if (args.exitOnClose) {
        // Without --exit-on-close nothing is written to the pipe. Its write end stays open here,
        // so the poll below simply sees no event on it and waits for a signal.
        args.options.onLineClosed = [fd = closed[1]] {
            const char byte = 1;
            // The result does not matter: the byte only wakes the poll, and a pipe too full to
            // take it is readable already.
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        };
    }

    sim::CCartBox box(args.options);
    if (!box.Start()) {
        std::fprintf(stderr, "cartbox-sim: %s\n", box.Error().c_str());
        return 1;
    }
    // The slave path is asked for once the box has started. The link is made before the path is
    // printed, so whoever waits for that line finds the link in place.
    if (!args.link.empty() && !MakeLink(args.link, box.SlavePath(), error)) {
        std::fprintf(stderr, "cartbox-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", box.SlavePath().c_str());
    // Standard output is fully buffered when it goes to a pipe or file; without the flush a script
    // waiting for the path would get nothing while the poll below waits.
    std::fflush(stdout);

    std::array<pollfd, 2> fds{};
    fds[0] = {signalFd, POLLIN, 0};
    fds[1] = {closed[0], POLLIN, 0};
    // Waits without a time limit for a signal or the closed line; only an interrupted call is
    // repeated. Neither descriptor is read, since one event of either kind is enough to end the
    // run.
    while (::poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }

    // Stopped while the pipe is still open, because the line-closed callback holds its write end.
    // SIGINT and SIGTERM remain blocked, so a second Ctrl+C does not cut the shutdown short and
    // leave the link behind.
    box.Stop();
    if (!args.link.empty()) RemoveLink(args.link, box.SlavePath());
    ::close(signalFd);
    ::close(closed[0]);
    ::close(closed[1]);
    // A signal and a closed line both count as a normal end.
    return 0;
}
