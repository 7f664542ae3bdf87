/*
 * Times the same download through three loops: the bare reference, the controller in this process
 * and cartloader-cli as a child. MeasureSpeed writes one image and runs the three in turn, each
 * against a new in-process box, and PrintSpeed turns the collected runs into medians and ratios.
 * The seconds come from the box's own frame times, so all three are measured by the same clock at
 * the same point. A negative result means failure and travels with a reason in `error`, which ends
 * the measurement.
 */
#include "bench/DownloadBench.h"

#include <cstdio>

#include "bench/BenchPrograms.h"
#include "bench/BenchLoader.h"
#include "bench/ReferenceLoop.h"
#include "sim/CartBox.h"
#include "support/ChildProcess.h"

namespace bench {

namespace {

constexpr uint32_t kSpeedBlocks = 8192;  // 4 MiB
constexpr auto kFrameTimeout = std::chrono::seconds(10);

// A box with an erased 4 MiB cartridge that answers at once.
bool StartBox(sim::CCartBox& box, std::string& error) {
    if (box.Start()) return true;
    error = "cannot start the simulated box: " + box.Error();
    return false;
}

// Seconds from the first frame the box took in to the closing frame of the
// download (the last one it has), or < 0 when the box did not get them all.
// The same span for every loop: start-up and ending are no cost per block.
double BoxSeconds(const sim::CCartBox& box, uint32_t blocks) {
    // The download has four frames besides its blocks, so 8192 blocks make 8196. The wait is
    // needed because the sender can be done before the box has recorded the last frame.
    if (!box.WaitForFrames(blocks + 4, kFrameTimeout)) return -1;
    const std::vector<sim::Frame> frames = box.Frames();
    return SecondsBetween(frames.front().at, frames.back().at);
}

// One download of `imagePath` by a new controller in this process; seconds,
// or < 0 on failure.
double OursOnce(const std::string& imagePath, uint32_t blocks, double& cpu, std::string& error) {
    // A new box for each run: its cartridge is erased and its frame list holds this download
    // alone.
    sim::CCartBox box(sim::Options{});
    if (!StartBox(box, error)) return -1;
    CUiLoop loop;
    // Declared after the box and the loop, so it is destroyed first, while the line and the loop
    // it uses still exist.
    CBenchLoader loader(loop, box.SlavePath(), imagePath);
    if (!loader.Error().empty()) {
        error = loader.Error();
        return -1;
    }
    CBenchLoader* const loaders[] = {&loader};
    // Taken once the port and the image are open, so their cost is left out. RUSAGE_SELF covers
    // all threads, the box's included.
    const CpuTime cpu0 = ProcessCpuTime();
    loader.StartDownload();
    const bool idle = RunUntilEnded(loop, loaders, kTransferTimeout);
    // Read before BoxSeconds, which may wait and copies the frame list.
    cpu = (ProcessCpuTime() - cpu0).Total();
    const double seconds = idle && loader.Succeeded() ? BoxSeconds(box, blocks) : -1;
    if (seconds < 0) error = "the controller's download did not complete";
    return seconds;
}

// One `cartloader-cli download` of `imagePath` as a process of its own;
// seconds, or < 0 on failure. Its CPU and that of the box (a thread here).
double CliOnce(const std::string& imagePath, uint32_t blocks, double& cpu, std::string& error) {
    sim::CCartBox box(sim::Options{});
    if (!StartBox(box, error)) return -1;
    ChildSetup quiet;
    // Discarded so that the program's output does not mix with the report printed here.
    quiet.out = ChildStream::Discard;
    quiet.err = ChildStream::Discard;
    const CpuTime cpu0 = ProcessCpuTime();
    const CpuTime children0 = ChildrenCpuTime();
    const int status =
        RunChild(kCliProgram, {"download", imagePath, "--port", box.SlavePath()}, quiet).status;
    // A child's CPU is added to RUSAGE_CHILDREN only after it has been waited for, so this must
    // follow RunChild. Unlike the seconds, it includes the program's start-up and exit.
    cpu = (ProcessCpuTime() - cpu0).Total() + (ChildrenCpuTime() - children0).Total();
    const double seconds = status == 0 ? BoxSeconds(box, blocks) : -1;
    if (seconds < 0) error = "cartloader-cli's download did not complete";
    return seconds;
}

// Gives the figure the other two are divided by. The image comes from memory and the loop runs on
// the calling thread, without a UI loop; failure is reported as in the other two.
double ReferenceOnce(const std::vector<uint8_t>& image, uint32_t blocks, double& cpu,
                     std::string& error) {
    sim::CCartBox box(sim::Options{});
    if (!StartBox(box, error)) return -1;
    const CpuTime cpu0 = ProcessCpuTime();
    const ReferenceResult result = RunReferenceDownload(box.SlavePath(), image);
    cpu = (ProcessCpuTime() - cpu0).Total();
    const double seconds = result.ok ? BoxSeconds(box, blocks) : -1;
    if (seconds < 0) {
        error = result.error.empty() ? "the reference download did not complete" : result.error;
    }
    return seconds;
}

}  // namespace

SpeedFigures MeasureSpeed(int runs) {
    SpeedFigures figures;
    figures.blocks = kSpeedBlocks;
    CTempDir tmp;
    const std::vector<uint8_t> image = Pattern(size_t{kSpeedBlocks} * kBlock);
    const std::string path = tmp.WriteFile("image4m.bin", image);
    if (path.empty()) {
        figures.error = "cannot write the image";
        return figures;
    }
    // One round first, not counted: page cache, first thread starts, first pty.
    for (int run = -1; run < runs; ++run) {
        // Taking the three in turn spreads a slow drift of the machine over all of them, where
        // three separate series would charge it to one. With `runs` = 5 the loop makes six rounds
        // and keeps five.
        double refCpu = 0;
        const double ref = ReferenceOnce(image, kSpeedBlocks, refCpu, figures.error);
        if (ref < 0) break;
        double oursCpu = 0;
        const double ours = OursOnce(path, kSpeedBlocks, oursCpu, figures.error);
        if (ours < 0) break;
        double cliCpu = 0;
        const double cli = CliOnce(path, kSpeedBlocks, cliCpu, figures.error);
        if (cli < 0) break;
        // Results are stored only here, after all three succeeded, so the six lists keep the same
        // length and the same index means the same round.
        if (run < 0) continue;
        figures.reference.push_back(ref);
        figures.referenceCpu.push_back(refCpu);
        figures.ours.push_back(ours);
        figures.oursCpu.push_back(oursCpu);
        figures.cli.push_back(cli);
        figures.cliCpu.push_back(cliCpu);
    }
    return figures;
}

void PrintSpeed(const SpeedFigures& f) {
    std::printf("### 1. Download cost per block\n\n");
    if (!f.error.empty()) {
        std::printf("FAILED: %s\n\n", f.error.c_str());
        return;
    }
    const double blocks = f.blocks;
    std::printf(
        "4 MiB image (%u blocks of 512 bytes), box answering at once (in-process\n"
        "`sim::CCartBox`, unpaced) over a pseudo-terminal; %zu rounds of the three after one\n"
        "warm-up round. Time: from the first frame the box took in to the closing frame.\n"
        "CPU: this process, simulated box included, and `cartloader-cli`'s own.\n\n",
        f.blocks, f.ours.size());
    std::printf("| Loop | Median | Fastest | Per block (median) | CPU per block | Ratio |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    const double reference = Median(f.reference);
    // A median of 0.4096 s over 8192 blocks prints as 50.0 µs per block. The reference row's own
    // ratio is 1.000 by construction.
    const auto row = [&](const char* name, const std::vector<double>& t,
                         const std::vector<double>& cpu) {
        std::printf("| %s | %.3f s | %.3f s | %.1f µs | %.1f µs | %.3f |\n", name, Median(t),
                    Min(t), Median(t) / blocks * 1e6, Median(cpu) / blocks * 1e6,
                    Median(t) / reference);
    };
    row("Reference: write+tcdrain, poll+read", f.reference, f.referenceCpu);
    row("cartloader: `CLoader` worker + UI loop", f.ours, f.oursCpu);
    row("`cartloader-cli download` (a process)", f.cli, f.cliCpu);
    // Both ratios must hold for "met": 0.430 s against a reference of 0.4096 s is 1.0498 and
    // passes, while 0.431 s is 1.052 and misses.
    const double ours = Median(f.ours) / reference;
    const double cli = Median(f.cli) / reference;
    std::printf(
        "\nRatio to the reference (medians): controller **%.3f**, cartloader-cli **%.3f** "
        "(target ≤ 1.05: %s)\n\n",
        ours, cli, Verdict(ours <= 1.05 && cli <= 1.05));
}

}  // namespace bench
