// The log pane and the hand-over of updates to the UI thread.
#include <gtest/gtest.h>

#include <thread>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace log_pane_test {

namespace {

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

// The pane is handed only what it does not show yet, from either thread, so
// that a line costs the same however long the log is.
TEST_F(LogPaneTest, ThePaneGetsOnlyTheNewText) {
    dlg.AppendLog(std::string(10000, 'x') + "\r\n");
    view.appends.clear();
    std::thread worker([this] {
        dlg.AppendLog("one\r\n");
        dlg.AppendLog("");
        dlg.AppendLog("two\r\n");
    });
    worker.join();
    dlg.AppendLog("three\r\n");
    EXPECT_EQ(view.appends, (std::vector<std::string>{"one\r\n", "", "two\r\n", "three\r\n"}));
    EXPECT_EQ(view.logText, dlg.LogText());
}

// A controller that runs for days empties its log now and then (the
// station): the pane is emptied in its turn among the queued updates, and
// what comes after it is shown from the start.
TEST_F(LogPaneTest, ClearingEmptiesThePaneInOrder) {
    dlg.AppendLog("old\r\n");
    std::thread worker([this] {
        dlg.AppendLog("queued\r\n");
        dlg.ClearLog();
        dlg.AppendLog("new\r\n");
    });
    worker.join();
    dlg.AppendLog("more\r\n");
    EXPECT_EQ(view.logText, "new\r\nmore\r\n");
    EXPECT_EQ(dlg.LogText(), "new\r\nmore\r\n");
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

}  // namespace log_pane_test
