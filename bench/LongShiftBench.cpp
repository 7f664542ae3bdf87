/*
 * Puts the station through the same long run twice, first as the command line in a pseudo-terminal
 * and then as the window program, and compares memory, descriptors and threads early, midway and
 * late. MeasureLongShift prepares the image and one report a program; Follow then polls report and
 * process until the count is reached, ends the program and has TakeMarks cut three marks out of
 * the samples. Failures travel as text in ShiftRun::error, and PrintLongShift prints the marks
 * only of a run where that is empty.
 */
#include "bench/LongShiftBench.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "bench/BenchPrograms.h"
#include "bench/BenchTerminal.h"
#include "bench/BenchUtil.h"
#include "bench/StationShift.h"

namespace bench {

namespace {

// Follow sleeps this long before each look, so the real distance between samples is this plus the
// time the look takes.
constexpr auto kSamplePeriod = std::chrono::milliseconds(50);
// Samples a mark takes (half a second at the period).
constexpr size_t kMarkSamples = 10;
// Longest the report may stay as it is while the shift runs.
constexpr auto kQuietTimeout = std::chrono::seconds(60);
// How long the command line may take to end once the count is reached.
constexpr auto kEndTimeout = std::chrono::seconds(30);
// Opens the pseudo-terminal and is also quoted in the printed text, so the two agree.
constexpr int kTerminalColumns = 100;

// One look at the program. The report is counted first and the process read after it, so the
// process figures are never older than the line count beside them.
struct Sample {
    long lines = 0;
    double seconds = 0;
    ProcessSample process;
};

// Folds the half-open range [from, to) into one mark; an empty range gives a default mark, since
// there is no first or last sample to read. Each measure is folded on its own, so `least` may hold
// the memory of one sample and the threads of another.
ShiftMark MarkOf(std::vector<Sample>::const_iterator from, std::vector<Sample>::const_iterator to) {
    ShiftMark mark;
    if (from == to) return mark;
    mark.linesFrom = from->lines;
    mark.linesTo = (to - 1)->lines;
    mark.seconds = from->seconds;
    // Both start from a real sample: a minimum that started at zero could never rise to the true
    // least.
    mark.least = mark.most = from->process;
    for (auto it = from; it != to; ++it) {
        const ProcessSample& p = it->process;
        mark.least.rssKiB = std::min(mark.least.rssKiB, p.rssKiB);
        mark.least.descriptors = std::min(mark.least.descriptors, p.descriptors);
        mark.least.threads = std::min(mark.least.threads, p.threads);
        mark.most.rssKiB = std::max(mark.most.rssKiB, p.rssKiB);
        mark.most.descriptors = std::max(mark.most.descriptors, p.descriptors);
        mark.most.threads = std::max(mark.most.threads, p.threads);
    }
    return mark;
}

// The start, the middle and the end out of the samples of the whole shift:
// the first samples once `startLines` and once half the cartridges are
// reported, and the last ones before the count was reached (the program then
// begins to end).
bool TakeMarks(const std::vector<Sample>& samples, long startLines, long cartridges,
               ShiftRun& run) {
    // Several cartridges can be reported between two samples, so this looks for at least `lines`,
    // not exactly that many. It gives end() when no sample got that far.
    const auto firstAt = [&](long lines) {
        return std::find_if(samples.begin(), samples.end(),
                            [lines](const Sample& s) { return s.lines >= lines; });
    };
    // Cut to the samples that are left, so the range never runs past end().
    const auto window = [&](std::vector<Sample>::const_iterator from) {
        return MarkOf(from, from + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                       kMarkSamples, static_cast<size_t>(samples.end() - from))));
    };
    // This is end() when the program ended just as the count was reached, because Follow then
    // leaves its loop without storing that sample. The end mark still holds the last samples below
    // the count.
    const auto last = firstAt(cartridges);  // the first sample at the count
    // With 200 samples before the count the end mark covers indexes 190 to 199. With fewer than
    // ten it would begin at the very first sample.
    const auto lastFrom = last - std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(kMarkSamples),
                                                          last - samples.begin());
    const auto start = firstAt(startLines);
    const auto middle = firstAt(cartridges / 2);
    // Both marks must begin before the end mark does, though they may still overlap it: with the
    // end mark from index 190, a middle at 189 passes. With ten samples or fewer before the count,
    // lastFrom is begin() and the shift is refused.
    if (start >= lastFrom || middle >= lastFrom) {
        run.error = "too few samples before the end (a count too small?)";
        return false;
    }
    run.start = window(start);
    run.middle = window(middle);
    run.end = MarkOf(lastFrom, last);
    return true;
}

// Runs `program` with `args` until its report holds `cartridges` lines,
// sampling it every kSamplePeriod; `finish` ends it once they are there.
void Follow(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, int terminal, const std::string& report,
            long startLines, long cartridges, const std::function<void(CWatchedProcess&)>& finish,
            ShiftRun& run) {
    CReportLines reported(report);
    CWatchedProcess process;
    // Taken before the launch, so the marks' times and the total share one zero that includes the
    // program's start-up.
    const auto started = Clock::now();
    if (!process.Start(program, args, env, run.error, terminal)) return;
    std::vector<Sample> samples;
    // Room for two samples a cartridge and some spare, 11024 for 5000 cartridges. A slower shift
    // just makes the vector grow.
    samples.reserve(static_cast<size_t>(cartridges) * 2 + 1024);
    long lines = 0;
    auto changed = Clock::now();
    while (lines < cartridges) {
        std::this_thread::sleep_for(kSamplePeriod);
        const long now = reported.Count();
        const ProcessSample sample = SampleProcess(process.Pid());
        // Any change of the count restarts the quiet period, so the timeout measures the gap
        // between cartridges and not the length of the shift.
        if (now != lines) changed = Clock::now();
        lines = now;
        if (!process.Running() || !sample.ok) {
            if (lines >= cartridges) break;  // it ended just now, as the count was reached
            run.error = "it ended after " + std::to_string(lines) + " cartridges";
            return;
        }
        samples.push_back({lines, SecondsBetween(started, Clock::now()), sample});
        // A running total, so it is overwritten and not added up; what remains after the loop is
        // the last sample's value.
        run.cpuSeconds = sample.cpuSeconds;
        if (Clock::now() - changed > kQuietTimeout) {
            run.error = "no cartridge for a minute after " + std::to_string(lines);
            return;
        }
    }
    // Read before `finish`, so the time a program takes to end does not lower its cartridge rate.
    run.seconds = SecondsBetween(started, Clock::now());
    finish(process);
    TakeMarks(samples, startLines, cartridges, run);
}

// Needs f.startLines set beforehand. The terminal is opened first because the program gets its
// slave side, and it outlives Follow, so the byte count is read after the program has been dealt
// with.
void MeasureTerminal(LongShiftFigures& f, const std::string& image, const std::string& report) {
    CBenchTerminal terminal;
    if (!terminal.Open(kTerminalColumns, f.terminal.error)) return;
    const std::vector<std::string> args{
        "station",    image,          "--sim-boxes", std::to_string(f.boxes),
        "--sim-swap", kQuickOperator, "--count",     std::to_string(f.cartridges),
        "--report",   report};
    Follow(
        kCliProgram, args, {}, terminal.Slave(), report, f.startLines, f.cartridges,
        [&f](CWatchedProcess& cli) {
            // It ends on its own at the count.
            const auto until = Clock::now() + kEndTimeout;
            // Polls so that a program that ends promptly costs at most about 20 ms more, while one
            // that hangs is given up after kEndTimeout.
            while (cli.Running() && Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // `f.terminal` is the same object Follow knows as `run`, so this message marks the
            // whole run as failed even though its marks are still taken.
            if (cli.Running()) f.terminal.error = "it did not end at the count";
        },
        f.terminal);
    f.terminalBytes = terminal.BytesRead();
}

// Gives the window the same boxes, operator and count as the command line, so the two runs can be
// compared.
void MeasureWindow(LongShiftFigures& f, const std::string& image, const std::string& report,
                   const std::string& home) {
    const std::vector<std::string> args{
        image,        "--start",      "--sim-boxes", std::to_string(f.boxes),
        "--sim-swap", kQuickOperator, "--count",     std::to_string(f.cartridges),
        "--report",   report};
    // The window stays open once the count is reached: it is closed here.
    Follow(
        kStationProgram, args, WindowEnvironment(home), -1, report, f.startLines, f.cartridges,
        [](CWatchedProcess& window) { window.Stop(); }, f.window);
}

// Equal ends collapse into one number: 12 and 12 give "12", 12 and 14 give "12–14".
std::string Range(long least, long most) {
    return least == most ? std::to_string(least)
                         : std::to_string(least) + "–" + std::to_string(most);
}

// Two decimals are steps of about 10 KiB, so smaller changes vanish in the table; PrintGrowth
// prints whole KiB for that reason.
std::string MiBText(long kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(kib) / 1024);
    return text;
}

void PrintMark(const char* program, const char* name, const ShiftMark& m) {
    // The ends are compared as text after rounding: 51300 and 51302 KiB both read "50.10" and are
    // printed once.
    const std::string least = MiBText(m.least.rssKiB);
    const std::string most = MiBText(m.most.rssKiB);
    const std::string resident = (least == most ? least : least + "–" + most) + " MiB";
    std::printf("| %s | %s | %ld–%ld | %.0f s | %s | %s | %s |\n", program, name, m.linesFrom,
                m.linesTo, m.seconds, resident.c_str(),
                Range(m.least.descriptors, m.most.descriptors).c_str(),
                Range(m.least.threads, m.most.threads).c_str());
}

// Works on the least of each mark, like ShiftGrew, and prints signed differences, so a program
// that shrank shows a minus. The rate is per hour: 6000 cartridges in 1200 s make 18000.
void PrintGrowth(const char* program, const ShiftRun& r, int cartridges) {
    const long rss = r.end.least.rssKiB - r.start.least.rssKiB;
    const long rssLate = r.end.least.rssKiB - r.middle.least.rssKiB;
    std::printf(
        "%s: %d cartridges in %.0f s (%.0f an hour), %.1f s of CPU (%.0f %% of a core).\n"
        "From the start to the end: resident %+ld KiB (%+ld KiB in the second half),\n"
        "descriptors %+ld, threads %+ld: %s.\n\n",
        program, cartridges, r.seconds, cartridges / r.seconds * 3600, r.cpuSeconds,
        r.seconds > 0 ? r.cpuSeconds / r.seconds * 100 : 0.0, rss, rssLate,
        r.end.least.descriptors - r.start.least.descriptors,
        r.end.least.threads - r.start.least.threads, ShiftGrew(r) ? "**grows**" : "no growth");
}

}  // namespace

// Using the least means a passing peak does not count as long as one sample of the end mark is
// back down. The memory limit itself still passes: from 50000 KiB in the middle, 50064 at the end
// is no growth and 50065 is.
bool ShiftGrew(const ShiftRun& r) {
    return r.end.least.rssKiB - r.middle.least.rssKiB > kShiftGrowthKiB ||
           r.end.least.descriptors > r.start.least.descriptors ||
           r.end.least.threads > r.start.least.threads;
}

// Runs the two programs one after the other. The start mark follows from both arguments: 8 boxes
// and 5000 cartridges give max(50, 32) = 50 lines, while 8 boxes and 100 cartridges give max(1,
// 32) = 32, cut to a quarter of the count, 25.
LongShiftFigures MeasureLongShift(int boxes, int cartridges) {
    LongShiftFigures f;
    f.boxes = boxes;
    f.cartridges = cartridges;
    // 1 % of the shift, and a few cartridges a box at least: every box has
    // been through its whole round (a simulated box's cartridge is made when
    // it is put in).
    f.startLines = std::min<long>(std::max(cartridges / 100, 4 * boxes), cartridges / 4);
    CTempDir tmp;
    const std::string image = tmp.WriteFile("image8k.bin", Pattern(size_t{kShiftBlocks} * kBlock));
    // Each program has a report of its own that exists and is empty from the outset, so the
    // window's count cannot include the command line's lines.
    const std::string cliReport = tmp.WriteFile("terminal.jsonl", {});
    const std::string windowReport = tmp.WriteFile("window.jsonl", {});
    if (image.empty() || cliReport.empty() || windowReport.empty()) {
        f.terminal.error = f.window.error = "cannot write the image";
        return f;
    }
    MeasureTerminal(f, image, cliReport);
    // Checked only after the terminal run, so a bench without the window program still delivers
    // the command line's figures.
    if (access(kStationProgram, X_OK) != 0) {
        f.window.error = std::string(kStationProgram) + " is not built";
        return f;
    }
    // The temporary folder that holds the image doubles as the window's home.
    MeasureWindow(f, image, windowReport, image.substr(0, image.rfind('/')));
    return f;
}

void PrintLongShift(const LongShiftFigures& f) {
    std::printf("### 11. A long shift: memory, descriptors and threads\n\n");
    std::printf(
        "The station with %d simulated boxes in the program (`--sim-boxes %d`, unpaced: as\n"
        "fast as they go) and an operator on each who takes the cartridge out as soon as the\n"
        "loader is done with it and puts the next one in at once (`--sim-swap %s`), an\n"
        "%u KiB image, `--count %d --report FILE`: once `cartloader-cli station` in a\n"
        "terminal (a pseudo-terminal of the bench's, %d columns, its rows redrawn in\n"
        "place), then `cartloader-station --start` (Qt, offscreen). Every %lld ms the bench\n"
        "counts the report's lines and reads /proc/PID: VmRSS, the entries of fd/ and of\n"
        "task/. A mark is %zu samples in a row (least–most): the start once %ld cartridges\n"
        "are reported, the middle once half are, the end the last samples before the\n"
        "count. A measure grows when the least of the end's samples exceeds the least of\n"
        "the start's by a descriptor or a thread, or the middle's by more than %ld KiB of\n"
        "resident memory (a leak grows it in both halves alike; the first also holds what\n"
        "caches take as they fill).\n\n",
        f.boxes, f.boxes, kQuickOperator, kShiftBlocks * kBlock / 1024, f.cartridges,
        kTerminalColumns, static_cast<long long>(kSamplePeriod.count()), kMarkSamples, f.startLines,
        kShiftGrowthKiB);
    // Pointers, so the runs with their marks are not copied; both loops below keep this order.
    const std::pair<const char*, const ShiftRun*> runs[] = {
        {"`cartloader-cli station` (terminal)", &f.terminal},
        {"`cartloader-station` (window)", &f.window}};
    std::printf(
        "| Program | Mark | Cartridges reported | Time | Resident | Descriptors | Threads |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|\n");
    for (const auto& [program, run] : runs) {
        // A failed run still takes a row with its reason, and the other program's rows follow as
        // usual.
        if (!run->error.empty()) {
            std::printf("| %s | FAILED: %s | | | | | |\n", program, run->error.c_str());
            continue;
        }
        PrintMark(program, "start", run->start);
        PrintMark(program, "middle", run->middle);
        PrintMark(program, "end", run->end);
    }
    std::printf("\n");
    for (const auto& [program, run] : runs) {
        if (run->error.empty()) PrintGrowth(program, *run, f.cartridges);
    }
    std::printf("The command line wrote %.1f MiB to its terminal.\n\n",
                static_cast<double>(f.terminalBytes) / (1024 * 1024));
}

}  // namespace bench
