// Log and file-date time stamps in the system's local time. The wine driver
// runs these tests in a zone eight hours east of UTC without daylight saving.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/LogTime.h"

namespace local_time_win_test {

namespace {

TEST(LocalTime, SystemZoneWithEnglishNames) {
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    ASSERT_EQ(zone.Bias, -480) << "run by the wine driver, which sets TZ=CST-8";
    EXPECT_EQ(FormatLogTime(1117607405), "Wednesday, June 01, 2005, 14-30-05！");  // 06:30:05 UTC
    EXPECT_EQ(FormatLogTime(1078468205), "Friday, March 05, 2004, 14-30-05！");
    EXPECT_EQ(FormatLogTime(1078275903), "Wednesday, March 03, 2004, 09-05-03！");
    // The day turns at local midnight: 16:00 UTC is already the next day.
    EXPECT_EQ(FormatLogTime(946742400), "Sunday, January 02, 2000, 00-00-00！");
}

}  // namespace

}  // namespace local_time_win_test
