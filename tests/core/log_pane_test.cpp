// The log pane, its time stamps and the hand-over of updates to the UI thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "app/LogTime.h"
#include "app/Texts.h"
#include "support/LoaderFixture.h"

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

class LogPaneTest : public ::testing::Test {
protected:
    FakeView view;
    TempDir tmp;
    CLoaderDlg dlg{view, tmp.Path("com1").string(), tmp.Path("com2").string()};
};

TEST_F(LogPaneTest, AppendShowsTheWholeLogAndScrolls) {
    dlg.AppendLog("a");
    dlg.AppendLog("b\r\n");
    const int scrolls = view.scrolls;
    dlg.AppendLog("");
    EXPECT_EQ(view.logText, "ab\r\n");
    EXPECT_EQ(view.scrolls, scrolls + 1);
}

TEST_F(LogPaneTest, LockAndUnlock) {
    dlg.LockControls();
    EXPECT_TRUE(view.CommandControlsEnabled(false));
    EXPECT_EQ(view.enabled.count(ID_CANCEL), 0U);
    dlg.SetProgress(100);
    dlg.UnlockControls();
    EXPECT_TRUE(view.CommandControlsEnabled(true));
    EXPECT_EQ(view.progress, (std::vector<int>{0, 100, 0}));
    EXPECT_EQ(view.visible.count(IDC_UPLOAD), 0U);  // never shown
}

TEST_F(LogPaneTest, UpdatesFromAnotherThreadArriveInOrder) {
    std::thread worker([this] {
        dlg.AppendLog("one\r\n");
        dlg.SetProgress(5);
        dlg.SetProgress(5);  // nothing new: not queued again
        dlg.LockControls();
        dlg.SetProgress(7);
        dlg.AppendLog("two\r\n");
    });
    worker.join();
    // Nothing has reached the window yet: only the UI thread touches it.
    EXPECT_TRUE(view.progress.empty());
    EXPECT_EQ(view.logText, "");

    // A direct update on the UI thread comes after everything queued before it.
    dlg.UnlockControls();
    EXPECT_EQ(view.progress, (std::vector<int>{5, 0, 7, 0}));
    EXPECT_EQ(view.logText, "one\r\ntwo\r\n");
    EXPECT_TRUE(view.CommandControlsEnabled(true));
    view.loop.RunPending();  // the wake-up finds nothing left to do
    EXPECT_EQ(view.progress.size(), 4U);
}

}  // namespace
