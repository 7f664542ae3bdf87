// cartloader_bench: how fast the download runs, what it allocates and what it
// costs while it waits, printed as Markdown.
//
//   cartloader_bench             1-3 and 6: cost per block, allocations, CPU while
//                                waiting, what an adapter's latency costs
//   cartloader_bench --parallel  4: parallel boxes (paced at 115200 baud, ~1 minute)
//   cartloader_bench --verify    5: download and verify, paced (~3 minutes)
//   cartloader_bench --station   7: the station on three paced boxes (~4 minutes)
//   cartloader_bench --all       everything
#include <sys/utsname.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "bench/AllocBench.h"
#include "bench/DownloadBench.h"
#include "bench/EraseWaitBench.h"
#include "bench/LatencyBench.h"
#include "bench/ParallelBench.h"
#include "bench/StationBench.h"
#include "bench/VerifyBench.h"

namespace {

constexpr const char* USAGE =
    "usage: cartloader_bench [--parallel | --verify | --station | --all] [--runs N]\n"
    "  (none)       download cost per block, allocations, CPU while waiting, the\n"
    "               cost of an adapter's latency timer (1-3, 6)\n"
    "  --parallel   parallel boxes, paced at 115200 baud and unpaced (4; ~1 minute)\n"
    "  --verify     download and verify of 64 KiB and 1 MiB, paced (5; ~3 minutes)\n"
    "  --station    the station on three paced boxes, 1 MiB image (7; ~4 minutes)\n"
    "  --all        1-7\n"
    "  --runs N     runs of each timed download (default 5)\n";

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
    }
    return "unknown CPU";
}

// The load average when the bench starts: other work on the machine shows in
// the timings.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return in ? one + " (1 min), " + five + " (5 min)" : "unknown";
}

void PrintHeader() {
    utsname host{};
    uname(&host);
    std::printf("## cartloader benchmarks\n\n");
    std::printf(
        "Machine: %u cores (%s), %s %s; build type %s; load average at start\n"
        "%s. Simulated boxes on pseudo-terminals.\n\n",
        std::thread::hardware_concurrency(), CpuModel().c_str(), host.sysname, host.release,
        CARTLOADER_BUILD_TYPE, LoadAverage().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool basic = true;
    bool parallel = false;
    bool verify = false;
    bool station = false;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--parallel") {
            basic = false;
            parallel = true;
        } else if (arg == "--verify") {
            basic = false;
            verify = true;
        } else if (arg == "--station") {
            basic = false;
            station = true;
        } else if (arg == "--all") {
            basic = true;
            parallel = true;
            verify = true;
            station = true;
        } else if (arg == "--runs" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), runs);
            if (ec != std::errc() || end != value.data() + value.size() || runs < 1) {
                std::fputs(USAGE, stderr);
                return 2;
            }
        } else {
            std::fputs(USAGE, arg == "--help" || arg == "-h" ? stdout : stderr);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    PrintHeader();
    bool ok = true;
    if (basic) {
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
    return ok ? 0 : 1;
}
