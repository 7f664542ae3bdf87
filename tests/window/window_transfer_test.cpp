// A download driven through the window: the controls during the transfer, the
// progress bar, and "退出" cancelling it while the window stays open.
#include <QAbstractButton>
#include <QFileDialog>
#include <QFile>
#include <QProgressBar>
#include <QTest>

#include "WindowFixture.h"
#include "sim/CartBox.h"

namespace window_transfer_test {

namespace {

// The controls locked while a transfer runs. ID_CANCEL is left out on purpose: it has to stay
// enabled, since it is the way to stop the transfer.
constexpr int kCommands[] = {IDC_OPEN_FILE, IDC_DOWNLOAD, IDC_UPLOAD, IDC_COM1, IDC_COM2};

class WindowTransferTest : public WindowTest {
protected:
    // Brings a test to the point where a download can begin: a running box bound as COM1, no
    // usable port as COM2, the window shown and a 5000 byte image opened through the file dialog.
    void Start(const sim::Options& options) {
        box = std::make_unique<sim::CCartBox>(options);
        ASSERT_TRUE(box->Start()) << box->Error();
        Bind(box->SlavePath(), MissingPort());
        window.show();
        const QString image = MakeFile(QStringLiteral("image.bin"), 5000);
        // The answer is queued before the click, because the click opens the file dialog and the
        // test gets control back only once that dialog is closed.
        answers.Then([image](QWidget* dialog) {
            ModalAnswers::TypeAndAccept(qobject_cast<QFileDialog*>(dialog), image);
        });
        QTest::mouseClick(Ctl(IDC_OPEN_FILE), Qt::LeftButton);
        ASSERT_TRUE(dlg->ImageOpen());
    }
    bool PaneEndsWith(const char* line) {
        return PaneText(window).endsWith(QString::fromUtf8(line) + u'\n');
    }

    std::unique_ptr<sim::CCartBox> box;
};

TEST_F(WindowTransferTest, DownloadRunsWithTheControlsLocked) {
    sim::Options options;
    options.eraseMs = 300;
    Start(options);
    QTest::mouseClick(Ctl(IDC_DOWNLOAD), Qt::LeftButton);
    // Looked at straight after the click, before the event loop runs again, so the lock must be
    // set by the click itself.
    for (int id : kCommands) EXPECT_FALSE(Ctl(id)->isEnabled()) << id;
    EXPECT_TRUE(Ctl(ID_CANCEL)->isEnabled());

    // Both conditions are needed: the mode tells that the transfer is over, the worker check that
    // its thread has been cleaned up too. qWaitFor keeps the event loop running meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->Mode() == MODE_IDLE && !dlg->WorkerExists(); },
                                30000));
    const QStringList lines = PaneText(window).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // The completion message is the last line but one, as one more line follows it; the size check
    // above keeps the index in range.
    EXPECT_EQ(lines[lines.size() - 2], QString::fromUtf8("下载文件完毕！"));
    for (int id : kCommands) EXPECT_TRUE(Ctl(id)->isEnabled()) << id;
    EXPECT_EQ(qobject_cast<QProgressBar*>(Ctl(IDC_PROGRESS))->value(), 0);
    EXPECT_FALSE(Ctl(IDC_UPLOAD)->isVisible());
}

TEST_F(WindowTransferTest, ExitDuringTheTransferCancelsAndTheWindowStays) {
    sim::Options options;
    // Ten minutes, far beyond the waits in this test, so the transfer cannot finish on its own
    // before the exit click.
    options.eraseMs = 600000;
    Start(options);
    QTest::mouseClick(Ctl(IDC_DOWNLOAD), Qt::LeftButton);
    // The click must fall inside the transfer, so the test goes on only when the box has received
    // this command.
    ASSERT_TRUE(box->WaitForCommand(0x84, std::chrono::seconds(10)));

    QTest::mouseClick(Ctl(ID_CANCEL), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    // No wait comes before this check: the cancelling has to be complete when the click returns.
    EXPECT_EQ(dlg->Mode(), MODE_IDLE);
    EXPECT_TRUE(PaneEndsWith("<<----------------下载数据中止！---------------->>"));
    for (int id : kCommands) EXPECT_TRUE(Ctl(id)->isEnabled()) << id;
    // The command crosses the pseudo-terminal to the simulated box on its own time, so it is
    // waited for rather than expected at once.
    ASSERT_TRUE(box->WaitForCommand(0x8F, std::chrono::seconds(5)));
    EXPECT_TRUE(answers.Unexpected().isEmpty());
}

TEST_F(WindowTransferTest, HiddenUploadButtonReadsBackTheDownload) {
    Start(sim::Options{});
    auto* upload = qobject_cast<QAbstractButton*>(Ctl(IDC_UPLOAD));
    ASSERT_NE(upload, nullptr);
    EXPECT_FALSE(upload->isEnabled());  // as the template has it, until a transfer ends
    QTest::mouseClick(Ctl(IDC_DOWNLOAD), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Mode() == MODE_IDLE && !dlg->WorkerExists(); },
                                30000));
    EXPECT_TRUE(upload->isEnabled());

    const QString target = MakeFile(QStringLiteral("card.bin"), 100);  // existing: no question
    answers.Then([target](QWidget* dialog) {
        ModalAnswers::TypeAndAccept(qobject_cast<QFileDialog*>(dialog), target);
    });
    // click() works on a hidden button but does nothing on a disabled one, so it relies on the
    // enabled state checked above.
    upload->click();  // as a program would; no operator can see it
    ASSERT_TRUE(answers.AllAnswered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Mode() == MODE_IDLE && !dlg->WorkerExists(); },
                                30000));
    const QStringList lines = PaneText(window).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QString::fromUtf8("上传文件完毕！"));
    QFile image(tmp.filePath(QStringLiteral("image.bin")));
    QFile back(target);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly) && back.open(QIODevice::ReadOnly));
    const QByteArray written = image.readAll();
    // Only the image's 5000 bytes are compared, so the file read back may be longer. A shorter one
    // fails, as read() then returns fewer bytes.
    EXPECT_EQ(back.read(written.size()), written);
    EXPECT_FALSE(upload->isVisible());
}


// The box goes away in the middle of a download and comes back; the operator
// opens the port again with its button. That open is the only one: the
// download that follows writes on it, with one "打开串口1成功！" in between.
TEST_F(WindowTransferTest, APortOpenedAgainByItsButtonIsNotOpenedOnceMore) {
    sim::Options options;
    options.pluggable = true;
    options.faults.push_back(sim::Fault{sim::Stage::Data, sim::FaultKind::Unplug, 1});
    Start(options);
    QTest::mouseClick(Ctl(IDC_DOWNLOAD), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Mode() == MODE_IDLE && !dlg->WorkerExists(); },
                                30000));
    EXPECT_TRUE(PaneEndsWith("<<----------------下载数据中止！---------------->>"));
    ASSERT_TRUE(box->Replug());

    // The number of lines so far; mid(before) later leaves only what the reopening and the second
    // download wrote. With 12 lines here, the part looked at starts at the 13th.
    const qsizetype before = PaneText(window).split(u'\n', Qt::SkipEmptyParts).size();
    QTest::mouseClick(Ctl(IDC_COM1), Qt::LeftButton);
    QTest::mouseClick(Ctl(IDC_DOWNLOAD), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Mode() == MODE_IDLE && !dlg->WorkerExists(); },
                                30000));
    const QStringList lines = PaneText(window).split(u'\n', Qt::SkipEmptyParts).mid(before);
    EXPECT_EQ(lines.count(QString::fromUtf8("打开串口1成功！")), 1) << lines.join(u'\n').toStdString();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QString::fromUtf8("下载文件完毕！"));
    QFile image(tmp.filePath(QStringLiteral("image.bin")));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const QByteArray written = image.readAll();
    const std::vector<uint8_t> cartridge = box->Cartridge();
    // The three-iterator std::equal does not check the end of the second range, so the cartridge
    // must be at least as long as the image.
    ASSERT_GE(cartridge.size(), static_cast<size_t>(written.size()));
    // char may be signed: a byte FF would be -1 on one side and 255 on the other without the cast.
    EXPECT_TRUE(std::equal(written.begin(), written.end(), cartridge.begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

}  // namespace

}  // namespace window_transfer_test
