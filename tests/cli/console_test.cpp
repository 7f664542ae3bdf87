// The console's live area as a terminal sees it: the station's rows drawn
// under the lines printed, redrawn in place when one changes, cut to the
// terminal's width between characters; and without a terminal, one plain line
// per event and no escape sequence at all.
#include <gtest/gtest.h>

#include <string>

#include "console/Console.h"

namespace console_test {

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const std::string kUp2 = "\x1b[2A\r\x1b[J";  // back to the first of two rows, cleared

std::string Rows(const std::string& first, const std::string& second) {
    return first + "\x1b[K\n" + second + "\x1b[K\n";
}

struct Output {
    std::string out;
    std::string err;
};

template <class Step>
Output Capture(Step step) {
    CaptureStdout();
    CaptureStderr();
    step();
    Output output;
    output.err = GetCapturedStderr();
    output.out = GetCapturedStdout();
    return output;
}

TEST(ConsoleTest, LiveRowsStayUnderThePrintedLines) {
    CConsole console(true);
    console.KeepRows(2);
    ASSERT_TRUE(console.Live());

    auto o = Capture([&] { console.SetRow(0, "box A  put in", true); });
    EXPECT_EQ(o.err, Rows("box A  put in", ""));
    // The same text again draws nothing.
    o = Capture([&] { console.SetRow(0, "box A  put in", true); });
    EXPECT_EQ(o.err, "");
    // A change redraws every row in place, event or not.
    o = Capture([&] { console.SetRow(1, "box B  writing 37 %", false); });
    EXPECT_EQ(o.err, kUp2 + Rows("box A  put in", "box B  writing 37 %"));

    // A log line: the rows go, the line is printed, the rows come back under it.
    o = Capture([&] { console.Print("[A] ", "接连串口下载器成功！"); });
    EXPECT_EQ(o.out, "[A] 接连串口下载器成功！\n");
    EXPECT_EQ(o.err, kUp2 + Rows("box A  put in", "box B  writing 37 %"));
    o = Capture([&] { console.Error("the image changed"); });
    EXPECT_EQ(o.err, kUp2 + "cartloader-cli: the image changed\n" +
                         Rows("box A  put in", "box B  writing 37 %"));

    // Taken away before the summary; the next line puts the rows back.
    o = Capture([&] { console.Hide(); });
    EXPECT_EQ(o.err, kUp2);
    o = Capture([&] { console.Print("", "summary:"); });
    EXPECT_EQ(o.out, "summary:\n");
    EXPECT_EQ(o.err, Rows("box A  put in", "box B  writing 37 %"));
}

// A row that would wrap could not be redrawn in place: it is cut to the
// terminal's width less one column (80 when it cannot be told), a wide
// character counting two, never inside a character.
TEST(ConsoleTest, LongRowsAreCutBetweenCharacters) {
    CConsole console(true);
    console.KeepRows(1);
    const std::string ascii(100, 'x');
    auto o = Capture([&] { console.SetRow(0, ascii, false); });
    EXPECT_EQ(o.err, std::string(79, 'x') + "\x1b[K\n");

    std::string wide = "x";  // then 40 wide characters: 81 columns
    for (int i = 0; i < 40; ++i) wide += "卡";
    o = Capture([&] { console.SetRow(0, wide, false); });
    std::string fitted = "x";
    for (int i = 0; i < 39; ++i) fitted += "卡";
    EXPECT_EQ(o.err, "\x1b[1A\r\x1b[J" + fitted + "\x1b[K\n");
}

TEST(ConsoleTest, WithoutATerminalEachEventIsOnePlainLine) {
    CConsole console(false);
    console.KeepRows(2);
    EXPECT_FALSE(console.Live());
    auto o = Capture([&] {
        console.SetRow(0, "box A  starting  0 good, 0 failed", true);
        console.SetRow(0, "box A  writing  0 good, 0 failed", false);
        console.SetRow(1, "box B  put in  0 good, 0 failed", true);
        console.Print("[A] ", "line");
        console.Hide();
        console.Error("trouble");
    });
    EXPECT_EQ(o.out, "[A] line\n");
    EXPECT_EQ(o.err,
              "box A  starting  0 good, 0 failed\nbox B  put in  0 good, 0 failed\n"
              "cartloader-cli: trouble\n");
}

// The commands' console: no rows, and no progress line until a transfer
// starts one, so a line printed on a terminal is the line alone.
TEST(ConsoleTest, WithoutRowsOrProgressALineIsTheLineAlone) {
    CConsole console(true);
    auto o = Capture([&] {
        console.Print("", "serial devices:");
        console.Hide();
        console.Error("no such device");
    });
    EXPECT_EQ(o.out, "serial devices:\n");
    EXPECT_EQ(o.err, "cartloader-cli: no such device\n");
}

}  // namespace

}  // namespace console_test
