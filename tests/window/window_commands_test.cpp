// The window's commands reach the controller: start-up, port selection,
// control locking, the exit command in its four forms, and Enter doing nothing.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <functional>

#include "WindowFixture.h"
#include "sim/CartBox.h"

namespace window_commands_test {

namespace {

// The cast result is used unchecked, so the widget passed in must really be a radio button.
// Progress makes the same demand for a progress bar.
bool IsChecked(QWidget* radio) {
    return qobject_cast<QRadioButton*>(radio)->isChecked();
}
int Progress(QWidget* bar) {
    return qobject_cast<QProgressBar*>(bar)->value();
}

// The order of the boxes is part of the check: the general failure comes first, then the one
// naming the port. COM1 stays selected although it could not be opened.
TEST_F(WindowTest, StartWithoutPortShowsTwoBoxesAndAnEmptyLog) {
    ShowWithoutPort();
    EXPECT_EQ(answers.BoxTexts(),
              (QStringList{QString::fromUtf8("设置串口部分，串口打开失败"),
                           QString::fromUtf8("打开串口1错误，请检查串口出错或者被占用！")}));
    for (const QString& title : answers.BoxTitles()) {
        EXPECT_EQ(title, QCoreApplication::applicationName());
    }
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(u',').toStdString();
    EXPECT_EQ(PaneText(window), QString());
    EXPECT_TRUE(IsChecked(Ctl(IDC_COM1)));
}

TEST_F(WindowTest, StartWithTheBoxLogsTheConnectionAndRadiosSwitchPorts) {
    sim::CCartBox box(sim::Options{});
    ASSERT_TRUE(box.Start()) << box.Error();
    Bind(box.SlavePath(), MissingPort());
    window.show();
    // Port 1 opens at start-up, so no box has been recorded yet and index 1 below is the second
    // box of the COM2 click.
    EXPECT_TRUE(answers.BoxTexts().isEmpty());
    EXPECT_EQ(PaneText(window), QString::fromUtf8("接连串口下载器成功！\n"));

    // COM2 is missing: two boxes naming port 2; COM2 stays selected.
    answers.Press(QMessageBox::Ok, 2);
    QTest::mouseClick(Ctl(IDC_COM2), Qt::LeftButton);
    ASSERT_TRUE(answers.AllAnswered());
    EXPECT_EQ(answers.BoxTexts().value(1),
              QString::fromUtf8("打开串口2错误，请检查串口出错或者被占用！"));
    EXPECT_TRUE(IsChecked(Ctl(IDC_COM2)));
    EXPECT_FALSE(IsChecked(Ctl(IDC_COM1)));
    // The index counts from 1, so COM2 gives 2 even though opening it failed.
    EXPECT_EQ(dlg->PortIndex(), 2);

    QTest::mouseClick(Ctl(IDC_COM1), Qt::LeftButton);
    EXPECT_TRUE(IsChecked(Ctl(IDC_COM1)));
    // The failed switch to COM2 left no line in the log. Reopening COM1 by its radio button logs a
    // different text from the start-up connection.
    EXPECT_EQ(PaneText(window), QString::fromUtf8("接连串口下载器成功！\n打开串口1成功！\n"));
    EXPECT_TRUE(answers.Unexpected().isEmpty());
}

// With no image open the click ends in a log line and no transfer. LockAndUnlockControls relies on
// that line to tell whether a click got through.
TEST_F(WindowTest, DownloadButtonReachesTheController) {
    ShowWithoutPort();
    QTest::mouseClick(Ctl(IDC_DOWNLOAD), Qt::LeftButton);
    EXPECT_EQ(PaneText(window), QString::fromUtf8("请打开下载文件！\n"));
}

TEST_F(WindowTest, LockAndUnlockControls) {
    ShowWithoutPort();
    const int commands[] = {IDC_OPEN_FILE, IDC_DOWNLOAD, IDC_UPLOAD, IDC_COM1, IDC_COM2};

    // A value other than 0 is set first, so that the reset done by LockControls can be seen.
    dlg->SetProgress(40);
    dlg->LockControls();
    for (int id : commands) EXPECT_FALSE(Ctl(id)->isEnabled()) << id;
    // The exit button is left out of the lock, so the operator can still press it while the other
    // commands are disabled.
    EXPECT_TRUE(Ctl(ID_CANCEL)->isEnabled());
    EXPECT_EQ(Progress(Ctl(IDC_PROGRESS)), 0);
    // A disabled button sends no clicks.
    QTest::mouseClick(Ctl(IDC_DOWNLOAD), Qt::LeftButton);
    EXPECT_EQ(PaneText(window), QString());

    // The bar still takes values while the controls are locked. Unlocking then sets it from 100
    // back to 0.
    dlg->SetProgress(100);
    EXPECT_EQ(Progress(Ctl(IDC_PROGRESS)), 100);
    dlg->UnlockControls();
    for (int id : commands) EXPECT_TRUE(Ctl(id)->isEnabled()) << id;
    EXPECT_TRUE(Ctl(ID_CANCEL)->isEnabled());
    // Unlocking enables the upload button but does not make it visible.
    EXPECT_FALSE(Ctl(IDC_UPLOAD)->isVisible());
    EXPECT_EQ(Progress(Ctl(IDC_PROGRESS)), 0);
}

// The name becomes the last part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct ExitWay {
    const char* name;
    std::function<void(QWidget& window)> act;
};

class ExitTest : public WindowTest, public ::testing::WithParamInterface<ExitWay> {};

// The action is queued before exec(), which blocks until the window closes. The two presses answer
// the start-up boxes for the missing port; after that the action ends the loop, and exec() must
// return ID_CANCEL for each way.
TEST_P(ExitTest, EndsTheRunWithIdCancel) {
    Bind(MissingPort(), MissingPort());
    answers.Press(QMessageBox::Ok, 2);
    answers.OnWindowShown([](QWidget* shown) { GetParam().act(*shown); });
    EXPECT_EQ(window.exec(), ID_CANCEL);
    EXPECT_TRUE(answers.AllAnswered());
    EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitTest,
    ::testing::Values(
        ExitWay{"ExitButton",
                [](QWidget& w) { QTest::mouseClick(FindControl(w, ID_CANCEL), Qt::LeftButton); }},
        ExitWay{"Escape", [](QWidget& w) { QTest::keyClick(w.focusWidget(), Qt::Key_Escape); }},
        ExitWay{"CloseBox", [](QWidget& w) { w.close(); }},
        ExitWay{"AltF4",
                [](QWidget& w) {
                    // The window manager turns Alt+F4 into a close request.
                    QCloseEvent request;
                    // sendEvent delivers the request before it returns, so the event can live on
                    // the stack.
                    QApplication::sendEvent(&w, &request);
                }}),
    [](const ::testing::TestParamInfo<ExitWay>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, EnterEndsNothingAndPressesNothing) {
    Bind(MissingPort(), MissingPort());
    answers.Press(QMessageBox::Ok, 2);
    bool stillOpen = false;
    answers.OnWindowShown([&](QWidget* shown) {
        // The keys go to the focused control, the exit button, the log and the window itself,
        // because each could handle Enter in its own way.
        for (QWidget* target : {shown->focusWidget(), Ctl(ID_CANCEL), Ctl(IDC_LOG), shown}) {
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        }
        // Calling accept() directly covers the path a default button would take, even if no key
        // press above reached it.
        window.accept();  // ID_OK
        // Pending events run first, so a close that was merely queued would show in the visibility
        // check.
        QCoreApplication::processEvents();
        stillOpen = shown->isVisible();
        EXPECT_EQ(PaneText(window), QString());  // "下载" was not pressed either
        // The exit button has to end the run here, otherwise exec() below would not return.
        QTest::mouseClick(Ctl(ID_CANCEL), Qt::LeftButton);
    });
    EXPECT_EQ(window.exec(), ID_CANCEL);
    EXPECT_TRUE(stillOpen);
}

}  // namespace

}  // namespace window_commands_test
