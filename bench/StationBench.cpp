/*
 * Runs the command-line station as a child process with paced simulated boxes and a scripted
 * operator, and compares each box's cartridge rate with what line and swap allow. MeasureStation
 * brackets the run with clock, CPU and load readings, then reads the station's JSON-lines report
 * with Field and UtcSeconds, filing every good cartridge under its port. PrintStation builds the
 * bound from LineSecondsPerCartridge and the swap time, and takes each box's rate from its first
 * to its last good cartridge. The constants that describe the operator and the polling must agree
 * with what the station is really told and does.
 */
#include "bench/StationBench.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/BenchPrograms.h"
#include "bench/BenchUtil.h"
#include "support/ChildProcess.h"

namespace bench {

namespace {

constexpr uint32_t kBlocks = 2048;  // 1 MiB: about 92 s a cartridge at 115200 baud

// A quick operator: takes the cartridge out 250 ms after the loader is done
// with it and puts the next one in half a second later.
constexpr const char* kOperator = "used+250ms:out,500ms:in,loop";
// Must match the two delays in kOperator: the bound uses this sum, while the station gets the
// string.
constexpr double kSwapSeconds = 0.25 + 0.5;
// The station asks an idle box every 150 ms: 81 00, A1 xx, 8F 01.
constexpr double kPollSeconds = 0.150;
// Two bytes each for the question, its reply and the closing frame. That is 60 bits, or 0.52 ms of
// every 150 ms: 0.35 % of the line's time.
constexpr double kPollBytes = 6;

// Takes the first three fields of the file; if it cannot be read, the figures stay blank and
// nothing fails.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The kernel adds a child's time here only once it has ended and been waited for, and the sum runs
// over the whole life of this process. The caller therefore takes the difference around one
// finished run.
double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The value after "key": in a report line (a string's text, or a number's).
std::string Field(const std::string& line, const std::string& key) {
    // The quotes and the colon belong to the search text, so a key is not found inside a longer
    // one, but a space before the colon would hide it. From {"result":"good","write_s":92.3} this
    // gives good for result and 92.3 for write_s; a missing key gives an empty string.
    const std::string head = "\"" + key + "\":";
    size_t at = line.find(head);
    if (at == std::string::npos) return {};
    at += head.size();
    if (line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        return line.substr(at + 1, end - at - 1);
    }
    const size_t end = line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

// "2024-05-01T10:00:00.123Z" as seconds since 1970.
double UtcSeconds(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    // All seven numbers must be read, else the result is -1. The fraction is taken as a whole
    // number of milliseconds, so it needs three digits: .050 is 50 ms.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &year, &month, &day, &hour, &minute,
                    &second, &milli) != 7) {
        return -1;
    }
    using namespace std::chrono;
    // Calendar arithmetic in UTC, independent of the machine's time zone: 1970-01-02T00:00:01.500Z
    // gives 86401.5.
    const sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
    const auto at = date + hours{hour} + minutes{minute} + seconds{second} + milliseconds{milli};
    return duration<double>(at.time_since_epoch()).count();
}

// Runs the program with `args`, its output thrown away; its exit status
// (-1 when it did not start or a signal ended it).
int RunQuietly(const std::vector<std::string>& args) {
    // The first element is the program and the rest its arguments, so `args` must not be empty.
    const ChildResult result =
        RunChild(args.front(), {args.begin() + 1, args.end()},
                 ChildSetup{.out = ChildStream::Discard, .err = ChildStream::Discard});
    return result.signal != 0 ? -1 : result.status;
}

// What the line itself costs per cartridge at 115200 baud, 10 bits a byte:
// the identification that finds it (81 00, A1 01, 8F 01), then every frame of
// the download and every reply, one after the other.
double LineSecondsPerCartridge(uint32_t blocks) {
    // For 2048 blocks: 6 bytes of identification, 1057292 sent and 4102 in replies make 1061400
    // bytes, or 92.14 s.
    const double poll = 2 + 2 + 2;
    const double sent = 2 + 4 + static_cast<double>(blocks) * (kBlock + 4) + (kBlock + 4) + 2;
    const double replies = 2 + 2 + static_cast<double>(blocks) * 2 + 2;
    return (poll + sent + replies) * 10 / 115200;
}

}  // namespace

StationFigures MeasureStation(int boxes, int cartridges) {
    StationFigures figures;
    figures.blocks = kBlocks;
    figures.boxes = boxes;
    figures.cartridges = cartridges;
    CTempDir tmp;
    const std::string image = tmp.WriteFile("image1m.bin", Pattern(size_t{kBlocks} * kBlock));
    const std::string report = tmp.WriteFile("loads.jsonl", {});
    if (image.empty() || report.empty()) {
        figures.error = "cannot write the image";
        return figures;
    }
    figures.loadBefore = LoadAverage();
    // Read before the child starts and again after it has been waited for; the difference holds
    // the simulated boxes too, since they run inside the program.
    const double cpuBefore = ChildCpuSeconds();
    const auto start = Clock::now();
    const int status = RunQuietly({kCliProgram, "station", image, "--sim-boxes",
                                   std::to_string(boxes), "--sim-paced", "--sim-swap", kOperator,
                                   "--count", std::to_string(cartridges), "--report", report});
    figures.seconds = SecondsBetween(start, Clock::now());
    figures.cpuSeconds = ChildCpuSeconds() - cpuBefore;
    figures.loadAfter = LoadAverage();
    if (status != 0) {
        figures.error = "the station ended with status " + std::to_string(status);
        return figures;
    }
    std::ifstream in(report);
    std::string line;
    double first = -1;
    while (std::getline(in, line)) {
        // Other results are left out, so a box's time between two good cartridges includes
        // whatever failed in between.
        if (Field(line, "result") != "good") continue;
        const double at = UtcSeconds(Field(line, "time"));
        // The first good report of any box is the zero for all of them, so the times of different
        // ports can be compared.
        if (first < 0) first = at;
        const std::string port = Field(line, "port");
        figures.doneAt[port].push_back(at - first);
        figures.writeSeconds[port].push_back(std::atof(Field(line, "write_s").c_str()));
    }
    // A port gets an entry only with its first good cartridge, so a smaller map means that some
    // box wrote none.
    if (static_cast<int>(figures.doneAt.size()) != boxes) {
        figures.error = "not every box wrote a cartridge";
    }
    return figures;
}

void PrintStation(const StationFigures& f) {
    std::printf("### 7. Station\n\n");
    if (!f.error.empty()) {
        std::printf("FAILED: %s\n\n", f.error.c_str());
        return;
    }
    const double line = LineSecondsPerCartridge(f.blocks);
    // 92.14 s on the line plus 0.75 s for the swap is 92.89 s, or 38.8 cartridges an hour.
    const double cycleBound = line + kSwapSeconds;
    const double bound = 3600 / cycleBound;
    std::printf(
        "`cartloader-cli station` with %d paced simulated boxes (115200 baud) in the\n"
        "program, each with a quick operator who takes the cartridge out 250 ms after\n"
        "the loader has finished with it and puts the next one in 500 ms later\n"
        "(`--sim-swap %s`), a 1 MiB image (%u blocks), no read-back, until %d good\n"
        "cartridges (%.0f s in all). A box's rate is taken from one good cartridge to\n"
        "the next, so it includes the questions that find the slot empty and the new\n"
        "cartridge in it (one every %.0f ms).\n"
        "Line-rate bound: every byte of the identification and the download at 10\n"
        "bits a byte, %.2f s, and the operator's %.2f s swap: %.2f s a cartridge =\n"
        "**%.1f cartridges/hour**.\n\n"
        "The questions while a box waits cost the line %.0f bytes each, %.2f %% of its\n"
        "time; the loader with all its boxes used %.1f s of CPU in the %.0f s (%.2f %%).\n"
        "Load average before and after: %s / %s.\n\n",
        f.boxes, kOperator, f.blocks, f.cartridges, f.seconds, kPollSeconds * 1000, line,
        kSwapSeconds, cycleBound, bound, kPollBytes,
        kPollBytes * 10 / 115200 / kPollSeconds * 100, f.cpuSeconds, f.seconds,
        f.seconds > 0 ? f.cpuSeconds / f.seconds * 100 : 0.0, f.loadBefore.c_str(),
        f.loadAfter.c_str());
    std::printf("| Box | Cartridges | Write (median) | Cartridge to cartridge | Cartridges/hour | Of the bound |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const auto& [port, times] : f.doneAt) {
        const double write = Median(f.writeSeconds.at(port));
        // A rate needs two reports; with one there is no interval to divide by.
        if (times.size() < 2) {
            std::printf("| %s | %zu | %.2f s | (one only) | | |\n", port.c_str(), times.size(), write);
            continue;
        }
        // n reports span n - 1 cycles, and the time before the first one stays out. Reports at 0,
        // 93 and 186 s give 93 s a cartridge, 38.7 an hour, 0.12 % under the bound.
        const double cycle = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
        const double rate = 3600 / cycle;
        const double off = (rate / bound - 1) * 100;
        // The verdict looks one way only: a rate more than 2 % under the bound fails, one above it
        // passes.
        std::printf("| %s | %zu | %.2f s | %.2f s | %.1f | %+.2f %% (goal within 2 %%: %s) |\n",
                    port.c_str(), times.size(), write, cycle, rate, off,
                    Verdict(off >= -2.0));
    }
    std::printf("\n");
}

}  // namespace bench
