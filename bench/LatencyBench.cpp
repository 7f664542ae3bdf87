/*
 * Downloads the same image once for each latency against a paced box and relates the time per
 * block to the bare line time. The clock runs from the end of the erase to the line that reports
 * the download done, so neither the port's opening nor the erase counts. The first failure ends
 * the series, and PrintLatency then prints its reason in place of the table.
 */
#include "bench/LatencyBench.h"

#include <cstdio>

#include "bench/BenchUtil.h"
#include "bench/BoxProcess.h"
#include "bench/BenchLoader.h"

namespace bench {

namespace {

// Line time of one block frame (516 bytes) and its reply (2 bytes) at
// 115200 baud, 10 bits a byte.
constexpr double kLineMsPerBlock = (516.0 + 2.0) * 10.0 / 115200.0 * 1e3;

}  // namespace

LatencyFigures MeasureLatency(const std::vector<uint32_t>& latenciesMs, uint32_t blocks) {
    LatencyFigures figures;
    figures.blocks = blocks;
    CTempDir tmp;
    const std::string path = tmp.WriteFile("image.bin", Pattern(size_t{blocks} * kBlock));
    // The order matters: PrintLatency takes the first entry as the base for the others and nothing
    // here sorts them, so the run without latency must come first.
    for (const uint32_t latency : latenciesMs) {
        // The latency is a start argument of the box, so each value needs a process of its own.
        CBoxProcess box;
        if (!box.Start({"--paced", "--latency-ms", std::to_string(latency)}, figures.error)) {
            return figures;
        }
        CUiLoop loop;
        CBenchLoader loader(loop, box.SlavePath(), path);
        if (!loader.Error().empty()) {
            figures.error = loader.Error();
            return figures;
        }
        Clock::time_point t0, t1;
        loader.onLine = [&](const LogLine& line) {
            if (line.kind == LineKind::EraseDone) t0 = Clock::now();
            if (line.kind == LineKind::DownloadDone) t1 = Clock::now();
        };
        CBenchLoader* const loaders[] = {&loader};
        loader.StartDownload();
        if (!RunUntilEnded(loop, loaders, kTransferTimeout) || !loader.Succeeded() ||
            t0 == Clock::time_point{} || t1 == Clock::time_point{}) {
            figures.error =
                "the download with " + std::to_string(latency) + " ms latency did not complete";
            return figures;
        }
        // Seconds become milliseconds per block: 5.888 s for 128 blocks is 46 ms.
        figures.runs.push_back({latency, SecondsBetween(t0, t1) * 1e3 / blocks});
    }
    return figures;
}

void PrintLatency(const LatencyFigures& f) {
    std::printf("### 6. What an adapter's latency timer costs\n\n");
    if (!f.error.empty()) {
        std::printf("FAILED: %s\n\n", f.error.c_str());
        return;
    }
    std::printf(
        "`cartbox-sim --paced --latency-ms N` (separate process): every reply held back N ms,\n"
        "as a USB-serial adapter's latency timer does when the driver does not pass short\n"
        "reads on at once. %u blocks, from \"擦除卡盒结束！\" to \"下载文件完毕！\"; the line\n"
        "time of a block frame and its reply is %.2f ms.\n\n",
        f.blocks, kLineMsPerBlock);
    // The first run is the one without latency: what the others add to it is
    // the latency's cost, whatever the machine's own delays are.
    const double base = f.runs.empty() ? 0 : f.runs.front().msPerBlock;
    std::printf(
        "| Latency | Per block | Added to the block (vs. %u ms) | Share of the line rate |\n",
        f.runs.empty() ? 0U : f.runs.front().latencyMs);
    std::printf("|---:|---:|---:|---:|\n");
    // With a base of 46 ms, a run at 62 ms per block shows +16.00 ms and 44.97 / 62, about 73 %,
    // of the line rate.
    for (const LatencyRun& run : f.runs) {
        std::printf("| %u ms | %.2f ms | +%.2f ms | %.0f %% |\n", run.latencyMs, run.msPerBlock,
                    run.msPerBlock - base, kLineMsPerBlock / run.msPerBlock * 100);
    }
    std::printf("\n");
}

}  // namespace bench
