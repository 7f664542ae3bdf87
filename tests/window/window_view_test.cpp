// The view's own duties: the log pane's text and scrolling, and handing work
// to the UI thread.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <string>
#include <thread>
#include <vector>

#include "WindowFixture.h"

namespace window_view_test {

namespace {

// Runs the event loop until `done` or the deadline; no spinning.
template <typename Done>
bool ProcessUntil(Done done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

TEST_F(WindowTest, LogPaneShowsLinesWithoutCarriageReturnsAndScrollsToTheEnd) {
    window.show();
    std::string log;
    for (int i = 0; i < 200; ++i) log += "第" + std::to_string(i) + "行\r\n";
    log += "尾";  // no line end yet
    view.SetLogText(log);
    view.ScrollLogToEnd();

    auto* pane = qobject_cast<QPlainTextEdit*>(Ctl(IDC_LOG));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->toPlainText(), AsShown(log));
    EXPECT_EQ(pane->document()->blockCount(), 201);
    // The last line is in view at the bottom of the pane.
    QScrollBar* bar = pane->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    const QPoint bottom(4, pane->viewport()->height() - 4);
    EXPECT_EQ(pane->cursorForPosition(bottom).block().text(), QString::fromUtf8("尾"));
}

TEST_F(WindowTest, AppendedTextGoesToTheEndOfThePane) {
    window.show();
    view.SetLogText("第一行\r\n");
    std::string log = "第一行\r\n";
    for (const std::string piece : {"半", "行\r\n", "", "两行\r\n之二\r\n"}) {
        view.AppendLogText(piece);
        view.ScrollLogToEnd();
        log += piece;
    }
    auto* pane = qobject_cast<QPlainTextEdit*>(Ctl(IDC_LOG));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->toPlainText(), AsShown(log));
    EXPECT_EQ(pane->document()->blockCount(), 5);  // four lines and the empty one after them
}

TEST_F(WindowTest, PostToUiRunsOnTheUiThreadInOrder) {
    std::vector<int> ran;
    bool allOnUiThread = true;
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i) {
            view.PostToUi([&, i] {
                allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
                ran.push_back(i);
            });
        }
    });
    worker.join();
    ASSERT_TRUE(ProcessUntil([&] { return ran.size() == 500; }));
    for (int i = 0; i < 500; ++i) ASSERT_EQ(ran[i], i);
    EXPECT_TRUE(allOnUiThread);
}

TEST_F(WindowTest, PostedWorkIsDroppedWithTheWindow) {
    auto other = std::make_unique<CLoaderWindow>();
    CQtDialogView otherView(*other);
    bool ran = false;
    bool marker = false;
    otherView.PostToUi([&] { ran = true; });
    view.PostToUi([&] { marker = true; });  // posted later, to the window that stays
    other.reset();
    ASSERT_TRUE(ProcessUntil([&] { return marker; }));
    EXPECT_FALSE(ran);
}

// A mapped port's name on a port button: whole where it fits, otherwise its
// end (where two adapters' names differ) with the whole name as a tool tip.
TEST_F(WindowTest, PortButtonShowsTheMappedNameWithinItsWidth) {
    window.show();
    struct NameCase {
        const char* name;
        bool whole;
    };
    const NameCase cases[] = {{"C3", true},
                              {"serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", false},
                              {"C4", true}};  // a short name after a long one: no tool tip left
    auto* button = qobject_cast<QRadioButton*>(Ctl(IDC_COM1));
    ASSERT_NE(button, nullptr);
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        view.SetControlText(IDC_COM1, c.name);
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width());
        if (c.whole) {
            EXPECT_EQ(button->text(), name);
            EXPECT_TRUE(button->toolTip().isEmpty());
        } else {
            EXPECT_NE(button->text(), name);
            EXPECT_TRUE(name.endsWith(button->text().mid(1)));  // after the ellipsis
            EXPECT_EQ(button->toolTip(), name);
        }
    }
}

}  // namespace

}  // namespace window_view_test
