#include "bench/DownloadBench.h"

#include <cstdio>

#include "bench/LoaderRig.h"
#include "bench/ReferenceLoop.h"
#include "sim/CartBox.h"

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

// One download of `imagePath` by a new controller; seconds, or < 0 on failure.
double OursOnce(const std::string& imagePath, uint32_t blocks, double& cpu, std::string& error) {
    sim::CCartBox box(sim::Options{});
    if (!StartBox(box, error)) return -1;
    CUiLoop loop;
    CLoaderRig rig(loop, box.SlavePath(), imagePath);
    if (!rig.Error().empty()) {
        error = rig.Error();
        return -1;
    }
    CLoaderRig* const rigs[] = {&rig};
    const CpuTime cpu0 = ProcessCpuTime();
    const auto start = Clock::now();
    rig.StartDownload();
    const bool idle = RunUntilIdle(loop, rigs, kTransferTimeout);
    const double seconds = SecondsBetween(start, Clock::now());
    cpu = (ProcessCpuTime() - cpu0).Total();
    if (!idle || !rig.Succeeded() || !box.WaitForFrames(blocks + 4, kFrameTimeout)) {
        error = "the controller's download did not complete";
        return -1;
    }
    return seconds;
}

double ReferenceOnce(const std::vector<uint8_t>& image, uint32_t blocks, double& cpu,
                     std::string& error) {
    sim::CCartBox box(sim::Options{});
    if (!StartBox(box, error)) return -1;
    const CpuTime cpu0 = ProcessCpuTime();
    const ReferenceResult result = RunReferenceDownload(box.SlavePath(), image);
    cpu = (ProcessCpuTime() - cpu0).Total();
    if (!result.ok || !box.WaitForFrames(blocks + 4, kFrameTimeout)) {
        error = result.error.empty() ? "the reference download did not complete" : result.error;
        return -1;
    }
    return result.seconds;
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
    // One pair first, not counted: page cache, first thread starts, first pty.
    for (int run = -1; run < runs; ++run) {
        double refCpu = 0;
        const double ref = ReferenceOnce(image, kSpeedBlocks, refCpu, figures.error);
        if (ref < 0) break;
        double oursCpu = 0;
        const double ours = OursOnce(path, kSpeedBlocks, oursCpu, figures.error);
        if (ours < 0) break;
        if (run < 0) continue;
        figures.reference.push_back(ref);
        figures.referenceCpu.push_back(refCpu);
        figures.ours.push_back(ours);
        figures.oursCpu.push_back(oursCpu);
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
        "`sim::CCartBox`, unpaced) over a pseudo-terminal; %zu runs each after one warm-up pair, "
        "alternating.\n"
        "CPU is the whole process, simulated box included.\n\n",
        f.blocks, f.ours.size());
    std::printf("| Loop | Median | Fastest | Per block (median) | CPU per block |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    const auto row = [&](const char* name, const std::vector<double>& t,
                         const std::vector<double>& cpu) {
        std::printf("| %s | %.3f s | %.3f s | %.1f µs | %.1f µs |\n", name, Median(t), Min(t),
                    Median(t) / blocks * 1e6, Median(cpu) / blocks * 1e6);
    };
    row("Reference: write+tcdrain, poll+read", f.reference, f.referenceCpu);
    row("cartloader: `CLoaderDlg` worker + UI loop", f.ours, f.oursCpu);
    const double ratio = Median(f.ours) / Median(f.reference);
    std::printf("\nRatio ours/reference (medians): **%.2f** (target ≤ 1.25: %s)\n\n", ratio,
                Verdict(ratio <= 1.25));
}

}  // namespace bench
