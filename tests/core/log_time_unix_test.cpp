// The log's time stamps: local time with the English day and month names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/LogTime.h"

namespace log_time_unix_test {

namespace {

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

TEST(LogTimeTest, LocalTimeWithEnglishNames) {
    // Eight hours east of UTC, without daylight saving time.
    setenv("TZ", "CST-8", 1);
    tzset();
    EXPECT_EQ(FormatLogTime(Utc(2005, 6, 1, 6, 30, 5)), "Wednesday, June 01, 2005, 14-30-05！");
    EXPECT_EQ(FormatLogTime(Utc(2004, 3, 3, 1, 5, 3)), "Wednesday, March 03, 2004, 09-05-03！");
    EXPECT_EQ(FormatLogTime(Utc(2004, 3, 5, 6, 30, 5)), "Friday, March 05, 2004, 14-30-05！");
    unsetenv("TZ");
    tzset();
}

}  // namespace

}  // namespace log_time_unix_test
