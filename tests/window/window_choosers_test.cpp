// The two file choosers, driven for real: Qt's chooser appears, the test types
// a name into it and presses its accept button as an operator would.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QTest>

#include "WindowFixture.h"
#include "sim/CartBox.h"

namespace window_choosers_test {

namespace {

// The labels as ModalAnswers::FileTypes returns them. Qt's raw filter for the second entry reads
// "All Files (*)" instead, so comparing this list with nameFilters() directly would fail.
const QStringList kFileTypes = {QStringLiteral("Bin Files (*.bin)"),
                                QStringLiteral("All Files (*.*)")};

// Each pair holds the label to show and the pattern behind it. The labels repeat kFileTypes in the
// same order, so the save test can compare against that list.
FileChooser SaveChooser() {
    return {"", {{"Bin Files (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}}};
}

// The title Qt's own chooser shows in `mode` when nobody sets one.
QString OwnTitle(QFileDialog::AcceptMode mode) {
    // Reading the title from a fresh dialog that is never shown keeps the expectation free of Qt's
    // wording and language. The native dialog is turned off so that Qt's own widget supplies the
    // title.
    QFileDialog plain;
    plain.setOption(QFileDialog::DontUseNativeDialog);
    plain.setAcceptMode(mode);
    return plain.windowTitle();
}

// A failed cast only records a test failure and still returns null, so the caller has to check the
// result before using it.
QFileDialog* AsChooser(QWidget* dialog) {
    auto* chooser = qobject_cast<QFileDialog*>(dialog);
    EXPECT_NE(chooser, nullptr);
    return chooser;
}

// The handler is queued before the click because the click does not return until the modal chooser
// has closed. The checks after it therefore see the finished result.
TEST_F(WindowTest, OpenFileReportsTheChosenImage) {
    ShowWithoutPort();
    const QString image = MakeFile(QStringLiteral("image.bin"), 1536);
    answers.Then([&](QWidget* dialog) {
        QFileDialog* chooser = AsChooser(dialog);
        if (chooser == nullptr) {
            // Closing the unknown dialog lets the modal call return, otherwise the click below
            // would never come back.
            dialog->close();
            return;
        }
        EXPECT_EQ(chooser->windowTitle(), OwnTitle(QFileDialog::AcceptOpen));
        EXPECT_EQ(chooser->defaultSuffix(), QString());
        EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(ModalAnswers::FileTypes(chooser), kFileTypes);
        // Qt would match "*.*" literally and hide names without a dot, hence the bare star.
        EXPECT_EQ(chooser->nameFilters().value(1), QStringLiteral("All Files (*)"));  // every file
        EXPECT_EQ(chooser->selectedNameFilter(), kFileTypes.first());
        // The open chooser starts with the pattern in its name field, while the save chooser
        // starts with an empty one.
        EXPECT_EQ(ModalAnswers::TypedName(chooser), QStringLiteral("*.bin"));
        ModalAnswers::TypeAndAccept(chooser, image);
    });
    QTest::mouseClick(Ctl(IDC_OPEN_FILE), Qt::LeftButton);

    ASSERT_TRUE(answers.AllAnswered());
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(u',').toStdString();
    EXPECT_TRUE(dlg->ImageOpen());
    const QString shown = PaneText(window);
    // The log text is put into the pane's form before the comparison. The pane holds no carriage
    // returns, so splitting on the newline alone gives clean lines.
    EXPECT_EQ(shown, AsShown(dlg->LogText()));
    EXPECT_FALSE(shown.contains(u'\r'));
    const QStringList lines = shown.split(u'\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QString(50, u'-'));
    EXPECT_EQ(lines[1], QString::fromUtf8("下载文件：") + image);
    // 1536 bytes is about 0.0015 million, which two decimals show as 0.00.
    EXPECT_EQ(lines[2], QString::fromUtf8("文件大小：1536Byte, 0.00M."));
    // The date varies from run to run, so only the fixed text around it is compared.
    EXPECT_TRUE(lines[3].startsWith(QString::fromUtf8("文件日期："))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QString::fromUtf8("！")));
}

TEST_F(WindowTest, CancelledOpenChangesNothing) {
    ShowWithoutPort();
    answers.Then([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    QTest::mouseClick(Ctl(IDC_OPEN_FILE), Qt::LeftButton);
    EXPECT_TRUE(answers.AllAnswered());
    EXPECT_FALSE(dlg->ImageOpen());
    EXPECT_EQ(PaneText(window), QString());
}

// The view is called directly, without starting the controller. One handler accepts the same name
// twice, and each accept brings up a question box that takes the next queued answer: first No,
// then Yes.
TEST_F(WindowTest, SaveChooserAsksBeforeCreatingAndDecliningKeepsItOpen) {
    const QString target = tmp.filePath(QStringLiteral("cart.bin"));
    bool openAfterNo = false;
    answers.Then([&](QWidget* dialog) {
        QFileDialog* chooser = AsChooser(dialog);
        if (chooser == nullptr) {
            dialog->close();
            return;
        }
        EXPECT_EQ(chooser->windowTitle(), OwnTitle(QFileDialog::AcceptSave));
        EXPECT_EQ(chooser->defaultSuffix(), QString());
        EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(ModalAnswers::FileTypes(chooser), kFileTypes);
        EXPECT_EQ(chooser->selectedNameFilter(), kFileTypes.first());
        EXPECT_EQ(ModalAnswers::TypedName(chooser), QString());
        ModalAnswers::TypeAndAccept(chooser, target);  // answered "No"
        // Noted inside the handler, between the two accepts, because the chooser has closed by the
        // time ChooseSaveFile returns.
        openAfterNo = chooser->isVisible();
        ModalAnswers::TypeAndAccept(chooser, target);  // answered "Yes"
    });
    answers.Press(QMessageBox::No);
    answers.Press(QMessageBox::Yes);

    const std::optional<std::string> path = view.ChooseSaveFile(SaveChooser());
    EXPECT_TRUE(answers.AllAnswered());
    EXPECT_TRUE(openAfterNo);
    ASSERT_EQ(answers.BoxTexts().size(), 2);
    // The box names the file with the platform's separators on a line of its own, ahead of the
    // question.
    EXPECT_TRUE(answers.BoxTexts()[0].startsWith(QDir::toNativeSeparators(target) + u'\n'));
    EXPECT_TRUE(answers.BoxTexts()[0].contains(QString::fromUtf8("该文件不存在")));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QString::fromStdString(*path), target);
    EXPECT_FALSE(QFileInfo::exists(target));  // creating it is the controller's business
}

// No button press is queued here, so a question about the existing file would show up among the
// unexpected dialogs.
TEST_F(WindowTest, SaveChooserOverwritesWithoutAsking) {
    const QString existing = MakeFile(QStringLiteral("old.bin"), 10);
    answers.Then([&](QWidget* dialog) {
        if (QFileDialog* chooser = AsChooser(dialog))
            ModalAnswers::TypeAndAccept(chooser, existing);
    });
    const std::optional<std::string> path = view.ChooseSaveFile(SaveChooser());
    EXPECT_TRUE(answers.AllAnswered());
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(u',').toStdString();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QString::fromStdString(*path), existing);
}

// Cancelling yields an empty optional rather than an empty path, so callers can test has_value().
TEST_F(WindowTest, CancelledSaveChooserGivesNothing) {
    answers.Then([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    EXPECT_FALSE(view.ChooseSaveFile(SaveChooser()).has_value());
    EXPECT_TRUE(answers.AllAnswered());
}

}  // namespace

namespace {

// With CARTLOADER_SCREENSHOT=<file.png>: the window after start-up with the box
// and an opened image, for a look at the layout and the fonts.
TEST_F(WindowTest, Screenshot) {
    // Without the variable the test is skipped, so an ordinary run writes no picture.
    const QString shotPath = qEnvironmentVariable("CARTLOADER_SCREENSHOT");
    if (shotPath.isEmpty()) GTEST_SKIP() << "set CARTLOADER_SCREENSHOT=<file.png>";
    sim::CCartBox box(sim::Options{});
    ASSERT_TRUE(box.Start()) << box.Error();
    // The box has to be running before its path is bound as the first port. The second port stays
    // missing and is not used here.
    Bind(box.SlavePath(), MissingPort());
    window.show();
    const QString image = MakeFile(QStringLiteral("game.bin"), 3 * 1048576);
    answers.Then([&](QWidget* dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(dialog)) {
            ModalAnswers::TypeAndAccept(chooser, image);
        }
    });
    QTest::mouseClick(Ctl(IDC_OPEN_FILE), Qt::LeftButton);
    // The bar is set directly, so the picture shows it partly filled without running a transfer.
    qobject_cast<QProgressBar*>(Ctl(IDC_PROGRESS))->setValue(42);
    EXPECT_TRUE(window.grab().save(shotPath));
}

}  // namespace

}  // namespace window_choosers_test
