// The station's report line as scripts read it: one JSON object on one line,
// its fields in their order, text kept as UTF-8, and a line that a strict
// parser takes whatever bytes a path or a log line holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "JsonLine.h"
#include "station/StationReport.h"

namespace station_report_test {

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

ReportEntry Entry() {
    return ReportEntry{"2026-12-17T04:27:48.467Z",
                       "/dev/ttyUSB0",
                       "/home/op/game.bin",
                       "092fc387e268b9287a74af6897d70c863be177618eb5c2ccda247f771c2f3910",
                       "32Mb子卡",
                       "good",
                       "",
                       91.874,
                       92.113,
                       ""};
}

// The layout scripts rely on: no spaces, the fields in this order, null for
// what is not known, seconds to the millisecond.
TEST(StationReportTest, LineHasTheReportsLayout) {
    EXPECT_EQ(ReportLine(Entry()),
              "{\"time\":\"2026-12-17T04:27:48.467Z\",\"port\":\"/dev/ttyUSB0\","
              "\"image\":\"/home/op/game.bin\",\"sha256\":"
              "\"092fc387e268b9287a74af6897d70c863be177618eb5c2ccda247f771c2f3910\","
              "\"cartridge\":\"32Mb子卡\",\"result\":\"good\",\"failure\":null,"
              "\"write_s\":91.874,\"verify_s\":92.113,\"failure_kind\":null}");

    ReportEntry refused = Entry();
    refused.cartridge.clear();
    refused.result = "not written";
    refused.failure = "此卡盒不是子卡,不支持下载功能！";
    refused.failureKind = "not-child-cartridge";
    refused.writeSeconds = 3.14159;
    refused.verifySeconds.reset();
    const std::string line = ReportLine(refused);
    EXPECT_NE(line.find("\"cartridge\":null,\"result\":\"not written\",\"failure\":"
                        "\"此卡盒不是子卡,不支持下载功能！\",\"write_s\":3.142,\"verify_s\":null,"
                        "\"failure_kind\":\"not-child-cartridge\"}"),
              std::string::npos)
        << line;
}

// Whatever the text holds, the line parses strictly, stays one line, keeps
// valid text as it was (Chinese as UTF-8, not escaped) and turns each byte
// that is not UTF-8 into U+FFFD instead of failing.
TEST(StationReportTest, AnyTextMakesOneStrictJsonLine) {
    struct Case {
        const char* name;
        std::string image;
        std::string failure;
        std::string imageRead;    // what a reader gets back
        std::string failureRead;
    };
    const Case cases[] = {
        {"Chinese", "/home/操作员/游戏卡带.bin", "在下载中传输数据出错！",
         "/home/操作员/游戏卡带.bin", "在下载中传输数据出错！"},
        {"quote and backslash", "C:\\卡带\\\"best\" \\\\x.bin", "say \"no\" \\ then",
         "C:\\卡带\\\"best\" \\\\x.bin", "say \"no\" \\ then"},
        {"control characters", "/tmp/a\tb", "line one\nline two\r\x01\x1f",
         "/tmp/a\tb", "line one\nline two\r\x01\x1f"},
        {"invalid UTF-8", "/tmp/\xff\xfe-game\xc3.bin", "cut \xe4\xb8",
         "/tmp/" + kReplacement + kReplacement + "-game" + kReplacement + ".bin",
         "cut " + kReplacement},
        {"encoded surrogate and overlong", "\xed\xa0\x80z", "\xc0\xafx",
         kReplacement + kReplacement + kReplacement + "z", kReplacement + kReplacement + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportEntry entry = Entry();
        entry.image = c.image;
        entry.port = c.image;
        entry.result = "failed";
        entry.failure = c.failure;
        std::string line;
        ASSERT_NO_THROW(line = ReportLine(entry));
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        const auto parsed = ParseJsonLine(line);
        ASSERT_TRUE(parsed.has_value());
        ASSERT_TRUE(IsReportEntry(*parsed, line));
        EXPECT_EQ(Text(*parsed, "image"), c.imageRead);
        EXPECT_EQ(Text(*parsed, "port"), c.imageRead);
        EXPECT_EQ(Text(*parsed, "failure"), c.failureRead);
        EXPECT_EQ(Text(*parsed, "cartridge"), "32Mb子卡");
    }
    // Valid text is written as its UTF-8 bytes, not as \u escapes.
    ReportEntry chinese = Entry();
    chinese.failure = "在下载中传输数据出错！";
    EXPECT_NE(ReportLine(chinese).find("\"failure\":\"在下载中传输数据出错！\""), std::string::npos);
}

// Seconds that are not a number cannot make a line that is not JSON.
TEST(StationReportTest, SecondsThatAreNotANumberAreNull) {
    ReportEntry entry = Entry();
    entry.writeSeconds = std::nan("");
    entry.verifySeconds = std::numeric_limits<double>::infinity();
    const std::string line = ReportLine(entry);
    const auto parsed = ParseJsonLine(line);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(IsNull(*parsed, "write_s")) << line;
    EXPECT_TRUE(IsNull(*parsed, "verify_s")) << line;
}

}  // namespace

}  // namespace station_report_test
