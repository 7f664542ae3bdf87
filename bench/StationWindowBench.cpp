/*
 * Measures what the station window costs while its boxes are empty, beside the command-line
 * station, and how its memory grows over a shift of quick swaps. MeasureStationWindow first runs
 * MeasureIdle, then MeasureShift, one after the other so that neither loads the other's figures.
 * Both talk to box processes started by StartBoxes and read the programs' counters from outside
 * with SampleProcess. Each part keeps its own error in the figures, so a failure in one still
 * leaves the other to be measured and printed.
 */
#include "bench/StationWindowBench.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "bench/BenchPrograms.h"
#include "bench/BenchUtil.h"
#include "bench/BoxProcess.h"
#include "bench/StationShift.h"
#include "bench/WatchedProcess.h"

namespace bench {

namespace {

constexpr double kSettleSeconds = 3;
// Used only in the printed text; changing it does not change how often the station asks.
constexpr double kPollMs = 150;  // the station asks an idle box this often
// The message for a timeout says "two minutes" in words, so change both together.
constexpr auto kShiftTimeout = std::chrono::minutes(2);
// A memory mark can come up to about this much later than the cartridge it stands for.
constexpr auto kReportPoll = std::chrono::milliseconds(200);

using Boxes = std::vector<std::unique_ptr<CBoxProcess>>;

// `count` cartbox-sim boxes with `args`; the ports as --port options. Boxes
// of their own rather than --sim-boxes: the boxes' work stays out of the
// program's CPU time, and a simulated box keeps every frame it was sent, which
// in the program's memory would grow with each cartridge.
bool StartBoxes(int count, const std::vector<std::string>& args, Boxes& boxes,
                std::vector<std::string>& ports, std::string& error) {
    // Appends to both lists, so one `boxes` can hold the boxes of several calls while each call
    // fills its own port list. Two boxes give --port A --port B. After a failure the boxes already
    // started stay in the list, with the caller as owner.
    for (int i = 0; i < count; ++i) {
        boxes.push_back(std::make_unique<CBoxProcess>());
        if (!boxes.back()->Start(args, error)) return false;
        ports.push_back("--port");
        ports.push_back(boxes.back()->SlavePath());
    }
    return true;
}

// Takes `head` by value, so the result is built in that copy and the caller's lists stay as they
// were.
std::vector<std::string> Joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void SleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Both programs with every slot empty, side by side, so that whatever else
// the machine does falls on both.
void MeasureIdle(StationWindowFigures& f, const std::string& image, const std::string& home,
                 double idleSeconds) {
    std::string error;
    Boxes boxes;
    std::vector<std::string> windowPorts, cliPorts;
    // Each program gets a full set of its own, twice f.boxes processes in all, because both run at
    // the same time and cannot share a port.
    if (!StartBoxes(f.boxes, {"--card", "none"}, boxes, windowPorts, error) ||
        !StartBoxes(f.boxes, {"--card", "none"}, boxes, cliPorts, error)) {
        f.window.error = f.cli.error = "the boxes did not start: " + error;
        return;
    }
    // If one program does not start, its error is noted and the other is still measured.
    CWatchedProcess window, cli;
    if (!window.Start(kStationProgram, Joined({image, "--start"}, windowPorts),
                      WindowEnvironment(home), error)) {
        f.window.error = error;
    }
    if (!cli.Start(kCliProgram, Joined({"station", image}, cliPorts), {}, error)) {
        f.cli.error = error;
    }
    // Keeps start-up work out of the figures.
    SleepSeconds(f.settleSeconds);
    const std::pair<CWatchedProcess*, StationIdleFigures*> runs[] = {{&window, &f.window},
                                                                     {&cli, &f.cli}};
    ProcessSample before[2];
    // The counters run from the start of each process, so both are read before the common wait and
    // subtracted afterwards.
    for (int i = 0; i < 2; ++i) before[i] = SampleProcess(runs[i].first->Pid());
    const auto from = Clock::now();
    SleepSeconds(idleSeconds);
    const double seconds = SecondsBetween(from, Clock::now());
    for (int i = 0; i < 2; ++i) {
        const auto& [process, figures] = runs[i];
        // Sampled before asking whether it still runs: a process alive afterwards was alive when
        // sampled.
        const ProcessSample after = SampleProcess(process->Pid());
        // Keeps the message from a failed start rather than replacing it with the one below.
        if (!figures->error.empty()) continue;
        if (!process->Running() || !before[i].ok || !after.ok) {
            figures->error = "it ended before the idle window was over";
            continue;
        }
        figures->seconds = seconds;
        figures->cpuSeconds = after.cpuSeconds - before[i].cpuSeconds;
        figures->wakeups = after.wakeups - before[i].wakeups;
        // Memory is a level and not a running total, so the last reading stands as it is.
        figures->rssKiB = after.rssKiB;
    }
}

// The window with a quick operator on every box until `cartridges` good ones;
// its resident memory when the report reaches a tenth, half and all of them.
void MeasureShift(StationWindowFigures& f, const CTempDir& tmp, const std::string& home) {
    const std::string image = tmp.WriteFile("image8k.bin", Pattern(size_t{kShiftBlocks} * kBlock));
    const std::string report = tmp.WriteFile("shift.jsonl", {});
    std::string error;
    Boxes boxes;
    std::vector<std::string> ports;
    if (image.empty() || report.empty()) {
        f.shiftError = "cannot write the image";
        return;
    }
    if (!StartBoxes(f.boxes, {"--swap", kQuickOperator}, boxes, ports, error)) {
        f.shiftError = "the boxes did not start: " + error;
        return;
    }
    // For 300 cartridges the marks are 30, 150 and 300. They must not descend, as the loop below
    // waits for them in this order.
    std::vector<int> marks{f.cartridges / 10, f.cartridges / 2, f.cartridges};
    CReportLines reported(report);
    CWatchedProcess window;
    const auto start = Clock::now();
    if (!window.Start(
            kStationProgram,
            Joined({image, "--start", "--count", std::to_string(f.cartridges), "--report", report},
                   ports),
            WindowEnvironment(home), error)) {
        f.shiftError = error;
        return;
    }
    // The number of marks already taken is also the index of the next one. Each pass takes at most
    // one, so a jump past two marks gives two samples, one poll apart.
    while (f.marks.size() < marks.size()) {
        std::this_thread::sleep_for(kReportPoll);
        const long lines = reported.Count();
        if (lines >= marks[f.marks.size()]) {
            // Stores the count actually seen and not the mark: a poll may find 33 lines where 30
            // were awaited, and the growth per cartridge needs the real number.
            f.marks.push_back({static_cast<int>(lines), SampleProcess(window.Pid()).rssKiB});
            if (f.marks.size() == marks.size())
                f.shiftSeconds = SecondsBetween(start, Clock::now());
            continue;
        }
        // Reached only when the next mark is not met, so an early end is reported with the
        // cartridges it managed.
        if (!window.Running()) {
            f.shiftError = "it ended after " + std::to_string(lines) + " cartridges";
            return;
        }
        // The limit runs from the start of the program over the whole shift, not from mark to
        // mark.
        if (Clock::now() - start > kShiftTimeout) {
            f.shiftError = "only " + std::to_string(lines) + " cartridges in two minutes";
            return;
        }
    }
}

double MiB(long kib) {
    return static_cast<double>(kib) / 1024;
}

void PrintIdleRow(const char* name, const StationIdleFigures& f) {
    // The failure row has five cells like the others, which keeps the table whole. Without an
    // error, MeasureIdle has set `seconds`, so the divisions below have a real interval: 0.15 s of
    // CPU in 30 s is 0.50 %.
    if (!f.error.empty()) {
        std::printf("| %s | FAILED: %s | | | |\n", name, f.error.c_str());
        return;
    }
    std::printf("| %s | %.2f s | %.2f %% | %.0f/s | %.1f MiB |\n", name, f.cpuSeconds,
                f.cpuSeconds / f.seconds * 100, static_cast<double>(f.wakeups) / f.seconds,
                MiB(f.rssKiB));
}

}  // namespace

StationWindowFigures MeasureStationWindow(int boxes, double idleSeconds, int cartridges) {
    StationWindowFigures f;
    f.boxes = boxes;
    f.cartridges = cartridges;
    f.settleSeconds = kSettleSeconds;
    // Checked first, so a build without the window program gives a note instead of failed
    // measurements.
    if (access(kStationProgram, X_OK) != 0) {
        f.error = std::string(kStationProgram) + " is not built";
        return f;
    }
    CTempDir tmp;
    const std::string image = tmp.WriteFile("image.bin", Pattern(kBlock));
    if (image.empty()) {
        f.error = "cannot write the image";
        return f;
    }
    // The temporary folder, got by cutting the file name off: /tmp/x/image.bin gives /tmp/x. The
    // window's settings go there.
    const std::string home = image.substr(0, image.rfind('/'));
    MeasureIdle(f, image, home, idleSeconds);
    MeasureShift(f, tmp, home);
    return f;
}

void PrintStationWindow(const StationWindowFigures& f) {
    std::printf("### 9. The station window: cost while waiting, memory over a shift\n\n");
    if (!f.error.empty()) {
        std::printf("Not measured: %s.\n\n", f.error.c_str());
        return;
    }
    // Both programs share one interval, so either figure will do; the second serves when the
    // window failed, and it is 0 when both did.
    const double idle = f.window.seconds > 0 ? f.window.seconds : f.cli.seconds;
    std::printf(
        "%d simulated boxes, each a cartbox-sim process of its own on a pseudo-terminal,\n"
        "so that the figures are the program's alone. **Waiting**: every slot empty\n"
        "(`--card none`), no cartridge ever put in, the station asking each box every\n"
        "%.0f ms; `cartloader-station IMAGE --start --port ...` (Qt, offscreen) and\n"
        "`cartloader-cli station IMAGE --port ...` run side by side, each with boxes of\n"
        "its own, and after %.0f s to settle each is measured over the same %.0f s:\n"
        "user + system time of its process from /proc/PID/stat (in clock ticks of\n"
        "%.0f ms), wake-ups as the voluntary context switches of its threads\n"
        "(/proc/PID/task/*/status).\n\n",
        f.boxes, kPollMs, f.settleSeconds, idle,
        1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
    std::printf("| Waiting, %d empty slots | CPU time | Of one core | Wake-ups | Resident |\n",
                f.boxes);
    std::printf("|---|---:|---:|---:|---:|\n");
    PrintIdleRow("`cartloader-station` (window)", f.window);
    PrintIdleRow("`cartloader-cli station`", f.cli);
    std::printf("\n");
    std::printf(
        "**A shift**: the window with an operator on every box who takes each\n"
        "cartridge out as soon as the loader is done with it and puts the next one\n"
        "in at once (`--swap %s`, unpaced boxes), an %u KiB\n"
        "image, `--count %d --report FILE`; its VmRSS (/proc/PID/status) when the\n"
        "report, polled every %lld ms, has reached a tenth, half and all of the\n"
        "cartridges.\n\n",
        kQuickOperator, kShiftBlocks * kBlock / 1024, f.cartridges,
        static_cast<long long>(kReportPoll.count()));
    // Must come before the marks are used: only a shift without an error is sure to have filled
    // the list that front() and back() read.
    if (!f.shiftError.empty()) {
        std::printf("FAILED: %s\n\n", f.shiftError.c_str());
        return;
    }
    std::printf("| Cartridges reported | Resident |\n");
    std::printf("|---:|---:|\n");
    for (const StationMemoryMark& mark : f.marks) {
        std::printf("| %d | %.1f MiB |\n", mark.lines, MiB(mark.rssKiB));
    }
    const StationMemoryMark& first = f.marks.front();
    const StationMemoryMark& last = f.marks.back();
    const long growth = last.rssKiB - first.rssKiB;
    // 300 cartridges in 60 s are 18000 an hour, or 6000 a box on three boxes.
    const double perHour = last.lines / f.shiftSeconds * 3600;
    // Growth of 1024 KiB from 33 to 300 cartridges is 1024 / 267 = +3.84 KiB each. The max with 1
    // avoids dividing by zero when the first and last marks saw the same count.
    std::printf(
        "\nGrowth from %d to %d cartridges: **%+ld KiB** (%+.2f KiB a cartridge). The\n"
        "%d cartridges took %.1f s from the start of the program: %.0f cartridges/hour\n"
        "on %d boxes (%.0f a box).\n\n",
        first.lines, last.lines, growth,
        static_cast<double>(growth) / std::max(1, last.lines - first.lines), last.lines,
        f.shiftSeconds, perHour, f.boxes, perHour / f.boxes);
}

}  // namespace bench
