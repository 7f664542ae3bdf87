/*
 * Downloads images of several sizes to a separate box process and reads this process's allocation
 * counter around each one. Two callbacks take further readings when the erase ends and when the
 * bar reaches 100, which bounds the data phase. The printing half then compares the sizes with
 * each other, so that fixed costs cancel and only the cost per block is left. A failure anywhere
 * travels in the error text and replaces the table.
 */
#include "bench/AllocBench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/AllocCounter.h"
#include "bench/BenchUtil.h"
#include "bench/BoxProcess.h"
#include "bench/BenchLoader.h"

namespace bench {

AllocFigures MeasureAllocations() {
    AllocFigures figures;
    CBoxProcess box;
    if (!box.Start({}, figures.error)) return figures;
    CTempDir tmp;
    // The first transfer of the process is a warm-up and is not reported.
    const uint32_t sizes[] = {1, 1, 4096, 8192};
    for (size_t i = 0; i < std::size(sizes) && figures.error.empty(); ++i) {
        const uint32_t blocks = sizes[i];
        const std::string path =
            tmp.WriteFile("image" + std::to_string(i) + ".bin", Pattern(size_t{blocks} * kBlock));
        // Declared before the loader, which keeps posting to it by reference and so must be
        // destroyed first.
        CUiLoop loop;
        CBenchLoader loader(loop, box.SlavePath(), path);
        if (!loader.Error().empty()) {
            figures.error = loader.Error();
            break;
        }
        // Zero stands for "not seen yet"; the check after the run relies on it.
        uint64_t dataStart = 0;
        uint64_t dataEnd = 0;
        loader.onLine = [&dataStart](const LogLine& line) {
            if (line.kind == LineKind::EraseDone) dataStart = AllocationCount();
        };
        loader.onProgress = [&dataEnd](int pos) {
            // Should 100 be reported more than once, the last report counts.
            if (pos == 100) dataEnd = AllocationCount();
        };
        CBenchLoader* const loaders[] = {&loader};
        const int progress0 = loader.ProgressUpdates();
        // Read only after the callbacks and the loader are set up, so that their own allocations
        // stay out of the count.
        const uint64_t before = AllocationCount();
        loader.StartDownload();
        const bool idle = RunUntilEnded(loop, loaders, kTransferTimeout);
        const uint64_t after = AllocationCount();
        // If the bar never reached 100, dataEnd is still 0 and therefore below dataStart.
        if (!idle || !loader.Succeeded() || dataStart == 0 || dataEnd < dataStart) {
            figures.error = "the download to cartbox-sim did not complete";
            break;
        }
        // Skipped only after the check above, so a failed warm-up also ends the measurement.
        if (i == 0) continue;
        figures.transfers.push_back(AllocTransfer{blocks, after - before, dataEnd - dataStart,
                                                  loader.ProgressUpdates() - progress0});
    }
    return figures;
}

void PrintAllocations(const AllocFigures& f) {
    std::printf("### 2. Heap allocations during the download\n\n");
    // The code below indexes transfers 0 to 2, so anything but three is treated as a failure.
    if (!f.error.empty() || f.transfers.size() != 3) {
        std::printf("FAILED: %s\n\n", f.error.c_str());
        return;
    }
    std::printf(
        "Calls of the global `operator new` in the whole bench process (UI thread and\n"
        "worker); the box is a separate `cartbox-sim` process. *Data phase*: from the\n"
        "\"擦除卡盒结束！\" line (block 0 sent) until the bar shows 100 (last block\n"
        "acknowledged), as the UI thread sees them.\n\n");
    std::printf("| Image | Whole transfer | Data phase | Progress updates shown |\n");
    std::printf("|---:|---:|---:|---:|\n");
    for (const AllocTransfer& t : f.transfers) {
        // uint64_t is a different type from platform to platform, so the casts make the arguments
        // fit %llu.
        std::printf("| %u block%s | %llu | %llu | %d |\n", t.blocks, t.blocks == 1 ? "" : "s",
                    static_cast<unsigned long long>(t.whole),
                    static_cast<unsigned long long>(t.dataPhase), t.progressUpdates);
    }
    const AllocTransfer& one = f.transfers[0];
    const AllocTransfer& half = f.transfers[1];
    const AllocTransfer& full = f.transfers[2];
    // Converts before subtracting, because the larger image may have the smaller count and an
    // unsigned difference would wrap. Counts of 1000 and 1004 for 4096 and 8192 blocks give 4 /
    // 4096, about 0.001. blocksB must be the larger of the two.
    const auto perBlock = [](uint64_t a, uint64_t b, uint32_t blocksA, uint32_t blocksB) {
        return (static_cast<double>(b) - static_cast<double>(a)) /
               static_cast<double>(blocksB - blocksA);
    };
    // Both transfers show 100 progress steps, so what is left of the
    // difference would be allocations per block. How many queued updates the
    // UI thread takes in one wake-up depends on timing, so the whole-transfer
    // counts may differ by a few either way; that is no per-block allocation.
    const double dataPhase = perBlock(half.dataPhase, full.dataPhase, half.blocks, full.blocks);
    const double whole = perBlock(half.whole, full.whole, half.blocks, full.blocks);
    // The limit of 0.01 over 4096 blocks lets the counts differ by up to 40 allocations, which
    // absorbs the timing noise but not one allocation per block.
    std::printf(
        "\nPer block, (8192 − 4096 blocks), both with 100 progress steps: data phase "
        "**%.4f**, whole transfer %.4f (target 0: %s)\n",
        dataPhase, whole, Verdict(std::abs(dataPhase) < 0.01 && std::abs(whole) < 0.01));
    std::printf(
        "Per block, (8192 − 1 blocks) over the whole transfer, which includes the 100\n"
        "progress steps: %.4f\n",
        perBlock(one.whole, full.whole, one.blocks, full.blocks));
    // The divisor is kept at 1 or more: 102 updates divide by 100, while 3 or fewer divide by 1.
    std::printf(
        "Per transfer (8192 blocks): %llu allocations in all, %llu of them in the data\n"
        "phase, i.e. %.1f per progress update shown.\n\n",
        static_cast<unsigned long long>(full.whole),
        static_cast<unsigned long long>(full.dataPhase),
        static_cast<double>(full.dataPhase) / std::max(1, full.progressUpdates - 2));
}

}  // namespace bench
