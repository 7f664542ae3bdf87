/*
 * Measures what this process spends while a slow erase keeps the download waiting. The box is a
 * separate process, so its own CPU stays out of the figure. MeasureEraseWait takes a CPU and a
 * clock reading when the erase lines reach the UI loop, and PrintEraseWait shows the difference as
 * a share of the wait.
 */
#include "bench/EraseWaitBench.h"

#include <cstdio>

#include "bench/BoxProcess.h"
#include "bench/BenchLoader.h"

namespace bench {

EraseWaitFigures MeasureEraseWait(uint32_t eraseMs) {
    EraseWaitFigures figures;
    figures.eraseMs = eraseMs;
    CBoxProcess box;
    if (!box.Start({"--erase-ms", std::to_string(eraseMs)}, figures.error)) return figures;
    CTempDir tmp;
    // 128 blocks of 512 bytes are 64 KiB; the image can be small because only the erase is timed.
    const std::string path = tmp.WriteFile("image64k.bin", Pattern(128 * kBlock));
    CUiLoop loop;
    CBenchLoader loader(loop, box.SlavePath(), path);
    if (!loader.Error().empty()) {
        figures.error = loader.Error();
        return figures;
    }
    CpuTime cpu0, cpu1;
    Clock::time_point t0, t1;
    // Set before StartDownload, so that the Erasing line cannot be missed.
    loader.onLine = [&](const LogLine& line) {
        if (line.kind == LineKind::Erasing) {
            cpu0 = ProcessCpuTime();
            t0 = Clock::now();
        } else if (line.kind == LineKind::EraseDone) {
            cpu1 = ProcessCpuTime();
            t1 = Clock::now();
        }
    };
    CBenchLoader* const loaders[] = {&loader};
    loader.StartDownload();
    // A time still at its default means that its line did not arrive, and the span would be
    // meaningless.
    if (!RunUntilEnded(loop, loaders, kTransferTimeout) || !loader.Succeeded() ||
        t0 == Clock::time_point{} || t1 == Clock::time_point{}) {
        figures.error = "the download with a slow erase did not complete";
        return figures;
    }
    figures.waitSeconds = SecondsBetween(t0, t1);
    figures.cpu = cpu1 - cpu0;
    return figures;
}

void PrintEraseWait(const EraseWaitFigures& f) {
    std::printf("### 3. CPU while waiting for the erase\n\n");
    if (!f.error.empty()) {
        std::printf("FAILED: %s\n\n", f.error.c_str());
        return;
    }
    const double cpuMs = f.cpu.Total() * 1e3;
    // 3 ms of CPU over a wait of 3 s is 0.1 %, which meets the limit of 1 %.
    const double share = f.cpu.Total() / f.waitSeconds * 100;
    std::printf(
        "`cartbox-sim --erase-ms %u` (separate process); this process's CPU time\n"
        "(`getrusage(RUSAGE_SELF)`) from the \"正在擦除卡盒！\" line to the\n"
        "\"擦除卡盒结束！\" line.\n\n",
        f.eraseMs);
    std::printf(
        "| Wait | CPU user | CPU system | CPU total | Share of the wait | Context switches |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    std::printf("| %.3f s | %.1f ms | %.1f ms | %.1f ms | %.3f %% | %ld |\n", f.waitSeconds,
                f.cpu.user * 1e3, f.cpu.system * 1e3, cpuMs, share, f.cpu.switches);
    std::printf("\nTarget ~0 ms, well under 1 %% of the wait: %s\n\n", Verdict(share < 1.0));
}

}  // namespace bench
