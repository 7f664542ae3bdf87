#include "bench/StationBench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/BenchUtil.h"

extern char** environ;

namespace bench {

namespace {

constexpr uint32_t kBlocks = 2048;  // 1 MiB: about 92 s a cartridge at 115200 baud

// The value after "key": in a report line (a string's text, or a number's).
std::string Field(const std::string& line, const std::string& key) {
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
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &year, &month, &day, &hour, &minute,
                    &second, &milli) != 7) {
        return -1;
    }
    using namespace std::chrono;
    const sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
    const auto at = date + hours{hour} + minutes{minute} + seconds{second} + milliseconds{milli};
    return duration<double>(at.time_since_epoch()).count();
}

// Runs the program with `args`, its output thrown away; its exit status.
int RunQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the line itself costs per cartridge at 115200 baud, 10 bits a byte:
// the identification that finds it (81 00, A1 01, 8F 01), then every frame of
// the download and every reply, one after the other.
double LineSecondsPerCartridge(uint32_t blocks) {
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
    const auto start = Clock::now();
    const int status = RunQuietly({CARTLOADER_CLI_PATH, "station", image, "--sim-boxes",
                                   std::to_string(boxes), "--sim-paced", "--sim-swap",
                                   "used:out,0s:in,loop", "--count", std::to_string(cartridges),
                                   "--report", report});
    figures.seconds = SecondsBetween(start, Clock::now());
    if (status != 0) {
        figures.error = "the station ended with status " + std::to_string(status);
        return figures;
    }
    std::ifstream in(report);
    std::string line;
    double first = -1;
    while (std::getline(in, line)) {
        if (Field(line, "result") != "good") continue;
        const double at = UtcSeconds(Field(line, "time"));
        if (first < 0) first = at;
        const std::string port = Field(line, "port");
        figures.doneAt[port].push_back(at - first);
        figures.writeSeconds[port].push_back(std::atof(Field(line, "write_s").c_str()));
    }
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
    const double bound = 3600 / line;
    std::printf(
        "`cartloader-cli station` with %d paced simulated boxes (115200 baud) in the\n"
        "program, each given a new cartridge the moment the loader has finished with\n"
        "the last one (`--sim-swap used:out,0s:in,loop`), a 1 MiB image (%u blocks),\n"
        "no read-back, until %d good cartridges (%.0f s in all). A box's rate is taken\n"
        "from one good cartridge to the next, so it includes the poll that finds the\n"
        "slot empty and the one that finds the new cartridge (asked once a second).\n"
        "Line-rate bound: every byte of the identification and the download at 10\n"
        "bits a byte, %.2f s a cartridge = **%.1f cartridges/hour**.\n\n",
        f.boxes, f.blocks, f.cartridges, f.seconds, line, bound);
    std::printf("| Box | Cartridges | Write (median) | Cartridge to cartridge | Cartridges/hour | Of the bound |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const auto& [port, times] : f.doneAt) {
        const double write = Median(f.writeSeconds.at(port));
        if (times.size() < 2) {
            std::printf("| %s | %zu | %.2f s | (one only) | | |\n", port.c_str(), times.size(), write);
            continue;
        }
        const double cycle = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
        const double rate = 3600 / cycle;
        const double off = (rate / bound - 1) * 100;
        std::printf("| %s | %zu | %.2f s | %.2f s | %.1f | %+.2f %% (goal within 2 %%: %s) |\n",
                    port.c_str(), times.size(), write, cycle, rate, off,
                    Verdict(off >= -2.0));
    }
    std::printf("\n");
}

}  // namespace bench
