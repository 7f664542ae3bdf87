/*
 * Times a download and the read-back that checks it, then sets the read-back against the time the
 * line needs for the image's bytes. Each image size gets its own simulated box and loader, and the
 * one loader runs both steps, so the read-back meets the image just written. The first failure
 * ends the measurement with a text in `error`, which is then printed in place of the table.
 */
#include "bench/VerifyBench.h"

#include <array>
#include <cstdio>

#include "bench/BenchUtil.h"
#include "bench/BenchLoader.h"
#include "sim/CartBox.h"

namespace bench {

namespace {

constexpr std::array<uint64_t, 2> kImageSizes{64 * 1024, 1024 * 1024};
constexpr double kLineBytesPerSecond = 115200.0 / 10;  // 10 bits a byte
constexpr double kTarget = 1.05;  // the read-back against the line time of the image's bytes

// 64 KiB is 65536 / 11520 = 5.69 s, and 1 MiB is 91.02 s.
double LineSeconds(uint64_t bytes) {
    return static_cast<double>(bytes) / kLineBytesPerSecond;
}

// Runs one step of `loader` to its end; its seconds, or -1 when it did not succeed.
template <typename Start>
double TimeStep(CUiLoop& loop, CBenchLoader& loader, Start start) {
    CBenchLoader* loaders[] = {&loader};
    const auto begin = Clock::now();
    start();
    // The loop can give up before the step ends, and a step that ended can have failed, so both
    // are asked. No duration is negative, which lets the caller test for < 0.
    if (!RunUntilEnded(loop, loaders, kTransferTimeout) || !loader.Outcome().Succeeded()) return -1;
    return SecondsBetween(begin, Clock::now());
}

}  // namespace

VerifyFigures MeasureVerify() {
    VerifyFigures figures;
    CTempDir tmp;
    for (const uint64_t size : kImageSizes) {
        const std::string path =
            tmp.WriteFile("image" + std::to_string(size) + ".bin", Pattern(size));
        sim::Options options;
        options.paced = true;  // a 32 Mbit sub-card, as the box has by default
        sim::CCartBox box(options);
        // The box has to be started before the loader is made, since the loader is given its
        // SlavePath().
        if (path.empty() || !box.Start()) {
            figures.error = "cannot prepare the image or the box";
            return figures;
        }
        CUiLoop loop;
        CBenchLoader loader(loop, box.SlavePath(), path);
        if (!loader.Error().empty()) {
            figures.error = loader.Error();
            return figures;
        }
        VerifyRow row;
        row.imageBytes = size;
        row.download = TimeStep(loop, loader, [&] { loader.StartDownload(); });
        // Has to follow the download on the same box: it compares against what that step left
        // there.
        row.verify = TimeStep(loop, loader, [&] { loader.StartVerify(); });
        if (row.download < 0 || row.verify < 0) {
            figures.error = "a download or its read-back did not succeed";
            // Rows of sizes already measured stay in `figures`, but PrintVerify shows only the
            // error.
            return figures;
        }
        figures.rows.push_back(row);
    }
    return figures;
}

void PrintVerify(const VerifyFigures& figures) {
    std::printf("### 5. Verify after a download\n\n");
    if (!figures.error.empty()) {
        std::printf("FAILED: %s\n\n", figures.error.c_str());
        return;
    }
    std::printf(
        "One box paced at 115200 baud (10 bits a byte) with a 32 Mbit cartridge; the\n"
        "read-back asks only for the packets that cover the image and compares them as\n"
        "they arrive. Line time of the image = its bytes at 11520 bytes a second.\n\n");
    std::printf("| Image | Download | Verify | Line time of the image | Verify / line time |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (const VerifyRow& row : figures.rows) {
        const double line = LineSeconds(row.imageBytes);
        // With 64 KiB a read-back of up to 5.97 s (5.69 * 1.05) meets the target; 6.26 s would
        // give 1.100 and miss it.
        const double ratio = row.verify / line;
        std::printf("| %llu KiB | %.2f s | %.2f s | %.2f s | %.3f (target ≤ %.2f: %s) |\n",
                    static_cast<unsigned long long>(row.imageBytes / 1024), row.download,
                    row.verify, line, ratio, kTarget, Verdict(ratio <= kTarget));
    }
    std::printf("\n");
}

}  // namespace bench
