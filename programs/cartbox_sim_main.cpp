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
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Version.h"
#include "options/CommandLine.h"
#include "options/Number.h"
#include "sim/BoxOptions.h"
#include "sim/CartBox.h"
#include "sim/FaultText.h"

namespace {

constexpr const char* kDescription =
    "A simulated downloader box on a pseudo-terminal. Prints the slave path (the\n"
    "port to give the loader) as the first line of standard output, then answers\n"
    "the loader until SIGINT or SIGTERM.";

constexpr const char* kFooter = "Exit status: 0; 1 when the box cannot be started; 2 on bad usage.";

// The option callbacks that AddOptions registers keep a reference to this object and fill it
// during the parse, so it has to outlive the parse.
struct Args {
    sim::Options options;
    std::string link;
    bool exitOnClose = false;
    bool verbose = false;
};

// A path that must not be empty.
std::string PathValue(const std::string& name, const std::string& value) {
    // An empty path has to be stopped here: main() takes an empty args.link to mean that no link
    // was asked for, so an empty --link let through would be ignored in silence.
    if (value.empty()) options::RefuseValue(name, value);
    return value;
}

// The box's options (shared with cartloader-cli's --sim-...) and the program's own.
void AddOptions(CLI::App& app, Args& args) {
    options::PrepareApp(app, 24);
    app.description(kDescription);
    app.footer(kFooter);
    const std::string group = "options";
    sim::AddBoxOptions(app, args.options, "", group);
    sim::AddSwapOption(
        app, "--swap", [&args](const sim::Swaps& swaps) { args.options.swaps = swaps; }, group);
    options::AddValue(
           app, "--cartridge",
           [&args](const std::string& value) {
               args.options.cartridgePath = PathValue("--cartridge", value);
           },
           "keep the cartridge contents in PATH between runs: loaded at start, saved when a "
           "download ends or is aborted (default: no file, an erased cartridge in memory)")
        ->type_name("PATH")
        ->group(group);
    options::AddValue(
           app, "--upload-counts",
           [&args](const std::string& value) {
               std::vector<uint8_t>& counts = args.options.uploadCounts;
               // Starts from an empty list, so counts left by an earlier call never mix with
               // these.
               counts.clear();
               std::string_view rest = value;
               for (;;) {
                   // For "64,64,3" the first comma is at 2: "64" is parsed and three characters
                   // are dropped, leaving "64,3". The last piece has no comma, so substr(0, npos)
                   // takes all of it and the loop ends. A trailing comma leaves an empty last
                   // piece, which still goes through ParseNumber instead of being skipped.
                   const size_t comma = rest.find(',');
                   uint64_t count = 0;
                   if (!options::ParseNumber(rest.substr(0, comma), 255, count)) {
                       options::RefuseValue("--upload-counts", value,
                                        " (numbers 0..255 separated by commas)");
                   }
                   counts.push_back(static_cast<uint8_t>(count));
                   if (comma == std::string_view::npos) break;
                   rest.remove_prefix(comma + 1);
               }
           },
           "send exactly these packet counts (e.g. 64,64,3), then 0")
        ->type_name("LIST")
        ->group(group);
    options::AddValue(
           app, "--link",
           [&args](const std::string& value) { args.link = PathValue("--link", value); },
           "make PATH a symbolic link to the slave (replaces a symbolic link, never anything "
           "else); removed at exit")
        ->type_name("PATH")
        ->group(group);
    app.add_flag("--exit-on-close", args.exitOnClose,
                 "exit once the loader has opened the port and closed it again")
        ->group(group);
    app.add_flag("--verbose", args.verbose,
                 "print each frame received (<-) and each reply sent (->) in hex to standard "
                 "error (long frames shortened)")
        ->group(group);
    options::AddHelpFlags(app, true, group);
}

// Builds the whole line first and writes it with one call, to standard error, so that standard
// output carries only the slave path. With 20 bytes it shows the first 16 and then " ... (20
// bytes)".
void PrintTraffic(bool fromLoader, const uint8_t* bytes, size_t count) {
    constexpr size_t SHOWN = 16;
    std::string line = fromLoader ? "<-" : "->";
    // Room for exactly a space, two hex digits and the terminating zero.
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
    // lstat looks at the link itself. With stat, a link to a live terminal would look like a
    // device and be refused, and one left dangling by an earlier run would look absent and then
    // make symlink fail.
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
    // readlink writes no terminating zero, so the text is taken by its length. A missing path or
    // one that is no link gives -1 and is left alone, as is a link that another program has since
    // pointed elsewhere.
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    if (length > 0 && std::string_view(buffer.data(), static_cast<size_t>(length)) == target) {
        ::unlink(link.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    CLI::App app("", "cartbox-sim");
    AddOptions(app, args);
    // Skips the program name; with argc 0 the range is simply empty.
    std::string error = options::ParseArguments(app, {argv + std::min(argc, 1), argv + argc});
    // Help is answered before the parse error is looked at, and --version also passes over it, so
    // either one works beside a bad argument.
    if (options::Given(app, "--help")) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    }
    const bool version = options::Given(app, "--version");
    if (!error.empty() && !version) {
        std::fprintf(stderr, "cartbox-sim: %s (try --help)\n", error.c_str());
        return 2;
    }
    if (version) {
        std::printf("cartbox-sim %s\n", CARTLOADER_VERSION);
        return 0;
    }

    // Signals are taken through a signalfd; the box's thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked signals stay pending and make the signalfd readable. Left unblocked, SIGINT would
    // end the process at once and the link would stay behind.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    std::array<int, 2> closed{-1, -1};  // written by the box's thread when the line closes
    if (signalFd < 0 || ::pipe2(closed.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "cartbox-sim: %s\n", std::system_category().message(errno).c_str());
        return 1;
    }
    args.options.link = sim::Link::PseudoTerminal;  // for a loader in another process
    if (args.verbose) args.options.monitor = PrintTraffic;
    if (args.exitOnClose) {
        // The byte is never read back, so the pipe stays readable and a close that happens before
        // main() reaches poll() is not lost. The write end is non-blocking: on a full pipe the
        // write fails instead of holding up the box's thread, and the wake-up is already there.
        args.options.onLineClosed = [fd = closed[1]] {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        };
    }

    // It may run for days: what it takes in is printed (--verbose), not kept.
    args.options.keepHistory = false;
    sim::CCartBox box(args.options);
    if (!box.Start()) {
        std::fprintf(stderr, "cartbox-sim: %s\n", box.Error().c_str());
        return 1;
    }
    // Made before the path is printed, so whoever waits for that first line finds the link in
    // place.
    if (!args.link.empty() && !MakeLink(args.link, box.SlavePath(), error)) {
        std::fprintf(stderr, "cartbox-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", box.SlavePath().c_str());
    // Standard output to a pipe or file is buffered, and without the flush a reader would see no
    // path while the program sits in poll().
    std::fflush(stdout);

    std::array<pollfd, 2> fds{};
    fds[0] = {signalFd, POLLIN, 0};
    fds[1] = {closed[0], POLLIN, 0};
    // Either descriptor ends the wait, and which one does not matter. Without --exit-on-close
    // nothing writes to the pipe, so a signal is what ends it; an interrupted poll is started
    // again.
    while (::poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }

    // Comes before the closes below, because onLineClosed writes to closed[1] and that number must
    // not be closed or reused under it.
    box.Stop();
    if (!args.link.empty()) RemoveLink(args.link, box.SlavePath());
    ::close(signalFd);
    ::close(closed[0]);
    ::close(closed[1]);
    return 0;
}
