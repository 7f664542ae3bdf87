// What the station window writes above its tiles: the image line, the totals
// with the rate, and the report's default name beside the image.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "text/Utf8Path.h"
#include "station/StationLook.h"

namespace {

TEST(StationLook, TotalsWithTheRateOnceAMinuteHasPassed) {
    struct Case {
        BoxCounts totals;
        int64_t seconds;
        const char* line;
    };
    const Case cases[] = {
        {{}, 0, "0:00:00  0 good, 0 failed"},
        {{5, 0, 0, 2}, 59, "0:00:59  5 good, 0 failed, 2 not written"},
        {{30, 0, 0, 0}, 60, "0:01:00  30 good, 0 failed  1800 per hour"},
        // Finished cartridges, good or failed, count; 13 in 3725 s is 12.56 an hour.
        {{12, 1, 1, 0}, 3725, "1:02:05  12 good, 1 failed, 1 interrupted  12 per hour"},
        {{0, 0, 0, 0}, 36000 + 59, "10:00:59  0 good, 0 failed  0 per hour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TotalsLine(c.totals, c.seconds), c.line);
    }
}

TEST(StationLook, ImageLineGivesSizeAndTheStartOfTheDigest) {
    EXPECT_EQ(ImageLine("game.bin", 1048576, "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b"),
              "game.bin  1.00 MiB (1048576 bytes)  SHA-256 3a7bd3e2360a…");
}

TEST(StationLook, DefaultReportIsDatedBesideTheImage) {
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 7;
    const std::filesystem::path folder = std::filesystem::path("images") / "卡盒";
    for (const auto& [image, report] : {std::pair{"game.bin", "game-station-2026-12-07.jsonl"},
                                       std::pair{"rom", "rom-station-2026-12-07.jsonl"}}) {
        SCOPED_TRACE(image);
        EXPECT_EQ(DefaultReportPath(Utf8FromPath(folder / PathFromUtf8(image)), day),
                  Utf8FromPath(folder / PathFromUtf8(report)));
    }
}

}  // namespace
