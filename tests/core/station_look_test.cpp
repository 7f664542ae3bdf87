// What the station window writes above its tiles: the image line and the
// totals with the rate.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
