// cartloader_bench: how fast the download runs, what it allocates and what it
// costs while it waits, printed as Markdown.
//
//   cartloader_bench             1-3, 6, 9 and 11: cost per block, allocations, CPU
//                                while waiting, what an adapter's latency costs, the
//                                station window, a long shift (~15 minutes)
//   cartloader_bench --parallel  4: parallel boxes (paced at 115200 baud, ~1 minute)
//   cartloader_bench --verify    5: download and verify, paced (~3 minutes)
//   cartloader_bench --station   7: the station on three paced boxes (~4 minutes)
//   cartloader_bench --station-window
//                                9 alone: the station window waiting and over a
//                                shift of 500 cartridges (~45 s)
//   cartloader_bench --network   10: a box through ser2net, per block against the
//                                round-trip time (~40 s)
//   cartloader_bench --long-shift
//                                11 alone: the station over 10 000 cartridges in a
//                                terminal and in the window (~13 minutes;
//                                --shift-count N for fewer)
//   cartloader_bench --all       everything
#include <sys/utsname.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "bench/AllocBench.h"
#include "bench/DownloadBench.h"
#include "bench/EraseWaitBench.h"
#include "bench/LatencyBench.h"
#include "bench/LongShiftBench.h"
#include "bench/NetworkBench.h"
#include "bench/ParallelBench.h"
#include "bench/StationBench.h"
#include "bench/StationWindowBench.h"
#include "bench/VerifyBench.h"
#include "options/CommandLine.h"

namespace {

// The section numbers at the end have to agree with what `basic` turns on in main().
constexpr const char* kDescription =
    "How fast the download runs, what it allocates and what it costs while it\n"
    "waits, printed as Markdown. Without options: download cost per block,\n"
    "allocations, CPU while waiting, the cost of an adapter's latency timer,\n"
    "the station window waiting and over a shift, a long shift (1-3, 6, 9, 11).";

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const size_t colon = line.find(':');
        // Skips the colon and the blank after it: "model name : X" gives "X". The length check
        // keeps substr from throwing on a line that ends at the colon. The first processor's entry
        // answers for the whole machine.
        if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
    }
    // Reached when /proc/cpuinfo cannot be read or has no "model name" line, as on some
    // architectures.
    return "unknown CPU";
}

// The load average when the bench starts: other work on the machine shows in
// the timings.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    // Only the first two figures are read: "0.52 0.40 0.31 ..." gives "0.52 (1 min), 0.40 (5
    // min)". When either is missing the stream has failed and the text is "unknown".
    return in ? one + " (1 min), " + five + " (5 min)" : "unknown";
}

// Has to run before the first measurement, or the load average would include the bench's own work.
void PrintHeader() {
    // Zeroed, so the names print as empty text if uname fails.
    utsname host{};
    uname(&host);
    std::printf("## cartloader benchmarks\n\n");
    std::printf(
        "Machine: %u cores (%s), %s %s; build type %s; load average at start\n"
        "%s. Simulated boxes on pseudo-terminals.\n\n",
        std::thread::hardware_concurrency(), CpuModel().c_str(), host.sysname, host.release,
        CARTLOADER_BUILD_TYPE, LoadAverage().c_str());
    // Output to a file or a pipe is held back in a buffer; flushing shows the header before
    // measurements that take minutes.
    std::fflush(stdout);
}

}  // namespace

// Returns 0 when every chosen section succeeded, 1 when one failed or the long shift grew, and 2
// for a command line that cannot be right.
int main(int argc, char** argv) {
    bool parallel = false;
    bool verify = false;
    bool station = false;
    bool stationWindow = false;
    bool network = false;
    bool longShift = false;
    bool all = false;
    int runs = 5;
    int shiftCount = 10000;
    CLI::App app(kDescription, "cartloader_bench");
    options::PrepareApp(app, 16);
    const std::string group = "options";
    app.add_flag("--parallel", parallel,
                 "parallel boxes, paced at 115200 baud and unpaced (4; ~1 minute)")
        ->group(group);
    app.add_flag("--verify", verify, "download and verify of 64 KiB and 1 MiB, paced (5; ~3 minutes)")
        ->group(group);
    app.add_flag("--station", station,
                 "the station on three paced boxes, 1 MiB image (7; ~4 minutes)")
        ->group(group);
    app.add_flag("--station-window", stationWindow,
                 "the station window against the command line's station while every slot "
                 "waits, and its memory over 500 cartridges (9 alone; ~45 s)")
        ->group(group);
    app.add_flag("--network", network,
                 "a paced box through ser2net as rfc2217://, with its defaults and as the README "
                 "sets it up, per block against the round-trip time; round trips added by netem "
                 "as root, else by a relay (10; ~40 s)")
        ->group(group);
    app.add_flag("--long-shift", longShift,
                 "the station on 8 unpaced simulated boxes over a long shift, in a terminal and "
                 "in the window: memory, descriptors and threads at the start, middle and end "
                 "(11 alone; ~13 minutes for 10000 cartridges)")
        ->group(group);
    app.add_flag("--all", all, "1-7 and 9-11")->group(group);
    // The upper limit is the largest value the cast to int can hold. The number reaches
    // MeasureSpeed and the unpaced half of MeasureParallel; the other sections do not use it.
    options::AddNumber(
        app, "--runs", 1, INT32_MAX, "", [&runs](uint64_t value) { runs = static_cast<int>(value); },
        "runs of each timed download (default 5)")
        ->group(group);
    // Used by the long shift alone; the shift of the station window stays at 500 cartridges.
    options::AddNumber(
        app, "--shift-count", 100, 10000000, " (100..10000000)",
        [&shiftCount](uint64_t value) { shiftCount = static_cast<int>(value); },
        "cartridges of the long shift (11; default 10000)")
        ->group(group);
    options::AddHelpFlags(app, false, group);
    // Leaves out the program's name: with argc 3 the two arguments from argv[1] on are passed.
    // With argc 0 the min gives an empty range instead of one that starts past its end.
    const std::string error = options::ParseArguments(app, {argv + std::min(argc, 1), argv + argc});
    // Asked before the error is looked at, so --help wins when both are there.
    if (options::Given(app, "--help")) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "cartloader_bench: %s (try --help)\n", error.c_str());
        return 2;
    }
    // True with --all or when no section was named. "--verify" alone makes it false and runs only
    // section 5, while "--runs 3" names no section and so still runs the basic set.
    const bool basic =
        all || !(parallel || verify || station || stationWindow || network || longShift);
    parallel = parallel || all;
    verify = verify || all;
    station = station || all;
    // This one and the long shift belong to the basic set, so they follow `basic`, which already
    // includes --all; the other three follow `all`.
    stationWindow = stationWindow || basic;
    network = network || all;
    longShift = longShift || basic;

    PrintHeader();
    // Gathers the result of all sections. A failed section does not stop the later ones, so one
    // run shows every failure.
    bool ok = true;
    if (basic) {
        // Each measurement is printed and flushed before the next one starts, so finished figures
        // are not lost if a later one is interrupted.
        const bench::SpeedFigures speed = bench::MeasureSpeed(runs);
        bench::PrintSpeed(speed);
        std::fflush(stdout);
        const bench::AllocFigures allocations = bench::MeasureAllocations();
        bench::PrintAllocations(allocations);
        std::fflush(stdout);
        const bench::EraseWaitFigures wait = bench::MeasureEraseWait(3000);
        bench::PrintEraseWait(wait);
        std::fflush(stdout);
        const bench::LatencyFigures latency = bench::MeasureLatency({0, 1, 16}, 128);
        bench::PrintLatency(latency);
        std::fflush(stdout);
        ok = speed.error.empty() && allocations.error.empty() && wait.error.empty() &&
             latency.error.empty();
    }
    if (parallel) {
        // PrintParallel takes the paced and the unpaced figures together, so both are measured
        // before anything of this section is printed.
        const bench::ParallelFigures paced = bench::MeasureParallel(true, 3, 1);
        const bench::ParallelFigures unpaced = bench::MeasureParallel(false, 3, runs);
        bench::PrintParallel(paced, unpaced);
        ok = ok && paced.error.empty() && unpaced.error.empty();
        std::fflush(stdout);
    }
    if (verify) {
        const bench::VerifyFigures figures = bench::MeasureVerify();
        bench::PrintVerify(figures);
        ok = ok && figures.error.empty();
    }
    if (station) {
        const bench::StationFigures figures = bench::MeasureStation(3, 6);
        bench::PrintStation(figures);
        ok = ok && figures.error.empty();
    }
    if (stationWindow) {
        // 8 boxes wait for 20 s, then 500 cartridges go through.
        const bench::StationWindowFigures figures = bench::MeasureStationWindow(8, 20, 500);
        bench::PrintStationWindow(figures);
        // The window, the command line's station and the shift each carry their own error, so
        // `figures.error` alone would miss a failure in one of them.
        ok = ok && figures.error.empty() && figures.window.error.empty() &&
             figures.cli.error.empty() && figures.shiftError.empty();
    }
    if (network) {
        const bench::NetworkFigures figures = bench::MeasureNetwork({1, 5, 20}, 128);
        bench::PrintNetwork(figures);
        ok = ok && figures.error.empty();
    }
    if (longShift) {
        const bench::LongShiftFigures figures = bench::MeasureLongShift(8, shiftCount);
        bench::PrintLongShift(figures);
        for (const bench::ShiftRun* run : {&figures.terminal, &figures.window}) {
            // A shift that ran without an error still fails the bench when ShiftGrew says so. It
            // is not asked about a run that has an error.
            ok = ok && run->error.empty() && !bench::ShiftGrew(*run);
        }
    }
    return ok ? 0 : 1;
}
