// Files dropped onto the window, and the folders the two choosers start in.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <memory>

#include "WindowFixture.h"
#include "sim/CartBox.h"

namespace window_drop_test {

namespace {

// What a file manager hands over when files are dragged onto the window.
std::unique_ptr<QMimeData> FilesMime(const QStringList& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    return mime;
}

struct DropResult {
    bool entered = false;  // the window took the drag
    bool dropped = false;  // and the drop
};

// Drags `mime` onto the middle of the window and drops it there.
DropResult DragAndDrop(QWidget& window, const QMimeData& mime) {
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

QString StartFolderOf(QWidget* dialog) {
    auto* chooser = qobject_cast<QFileDialog*>(dialog);
    return chooser != nullptr ? chooser->directory().absolutePath()
                              : QStringLiteral("<no chooser>");
}

class WindowDropTest : public WindowTest {
protected:
    void SetUp() override { QSettings().remove(QStringLiteral("choosers")); }

    // Runs the open chooser: notes the folder it starts in, then chooses
    // `file` (or cancels when empty).
    QString OpenChooserFolder(const QString& file) {
        QString folder;
        answers.Then([&folder, file](QWidget* dialog) {
            folder = StartFolderOf(dialog);
            if (file.isEmpty()) {
                qobject_cast<QDialog*>(dialog)->reject();
            } else {
                ModalAnswers::TypeAndAccept(qobject_cast<QFileDialog*>(dialog), file);
            }
        });
        QTest::mouseClick(Ctl(IDC_OPEN_FILE), Qt::LeftButton);
        EXPECT_TRUE(answers.AllAnswered());
        return folder;
    }
    QString SaveChooserFolder(const QString& file) {
        QString folder;
        answers.Then([&folder, file](QWidget* dialog) {
            folder = StartFolderOf(dialog);
            ModalAnswers::TypeAndAccept(qobject_cast<QFileDialog*>(dialog), file);
        });
        const FileChooser chooser{"", {{"Bin Files (*.bin)", "*.bin"}}};
        EXPECT_EQ(view.ChooseSaveFile(chooser), file.toStdString());
        EXPECT_TRUE(answers.AllAnswered());
        return folder;
    }
    QString MakeFolder(const QString& name) {
        EXPECT_TRUE(QDir(tmp.path()).mkpath(name));
        return QDir(tmp.filePath(name)).absolutePath();
    }
};

TEST_F(WindowDropTest, DroppedFileOpensAsIfChosenWithOpenFile) {
    ShowWithoutPort();
    EXPECT_TRUE(window.acceptDrops());
    const QString image = MakeFile(QStringLiteral("dropped.bin"), 1536);

    const DropResult result = DragAndDrop(window, *FilesMime({image}));
    EXPECT_TRUE(result.entered);
    EXPECT_TRUE(result.dropped);
    EXPECT_TRUE(dlg->ImageOpen());
    const QString afterDrop = PaneText(window);
    const QStringList lines = afterDrop.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << afterDrop.toStdString();
    EXPECT_EQ(lines[1], QString::fromUtf8("下载文件：") + image);
    EXPECT_EQ(lines[2], QString::fromUtf8("文件大小：1536Byte, 0.00M."));

    // The chooser, given the same file, writes exactly the same lines again.
    OpenChooserFolder(image);
    EXPECT_EQ(PaneText(window), afterDrop + afterDrop);
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(u',').toStdString();
}

TEST_F(WindowDropTest, OnlyOneExistingLocalFileIsTaken) {
    ShowWithoutPort();
    const QString first = MakeFile(QStringLiteral("a.bin"), 512);
    const QString second = MakeFile(QStringLiteral("b.bin"), 512);
    auto text = std::make_unique<QMimeData>();
    text->setText(first);
    auto remote = std::make_unique<QMimeData>();
    remote->setUrls({QUrl(QStringLiteral("https://example.org/game.bin"))});
    const struct {
        const char* what;
        std::unique_ptr<QMimeData> mime;
    } cases[] = {
        {"two files", FilesMime({first, second})},
        {"a folder", FilesMime({tmp.path()})},
        {"a file that is gone", FilesMime({tmp.filePath(QStringLiteral("gone.bin"))})},
        {"text, no file", std::move(text)},
        {"a remote address", std::move(remote)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DropResult result = DragAndDrop(window, *c.mime);
        EXPECT_FALSE(result.entered);
        EXPECT_FALSE(result.dropped);
    }
    EXPECT_FALSE(dlg->ImageOpen());
    EXPECT_EQ(PaneText(window), QString());
}

TEST_F(WindowDropTest, NothingIsDroppedDuringATransfer) {
    sim::Options options;
    options.eraseMs = 600000;  // the transfer waits in the erase until cancelled
    sim::CCartBox box(options);
    ASSERT_TRUE(box.Start()) << box.Error();
    Bind(box.SlavePath(), MissingPort());
    window.show();
    const QString image = MakeFile(QStringLiteral("image.bin"), 5000);
    const QString other = MakeFile(QStringLiteral("other.bin"), 700);
    ASSERT_TRUE(DragAndDrop(window, *FilesMime({image})).dropped);
    ASSERT_TRUE(dlg->ImageOpen());

    QTest::mouseClick(Ctl(IDC_DOWNLOAD), Qt::LeftButton);
    ASSERT_TRUE(box.WaitForCommand(0x84, std::chrono::seconds(10)));
    ASSERT_FALSE(Ctl(IDC_OPEN_FILE)->isEnabled());
    const DropResult during = DragAndDrop(window, *FilesMime({other}));
    EXPECT_FALSE(during.entered);
    EXPECT_FALSE(during.dropped);
    EXPECT_NE(dlg->Mode(), MODE_IDLE);

    QTest::mouseClick(Ctl(ID_CANCEL), Qt::LeftButton);  // cancels, the window stays
    ASSERT_EQ(dlg->Mode(), MODE_IDLE);
    EXPECT_FALSE(dlg->LogText().find("other.bin") != std::string::npos);
    // Once the controls are unlocked again, a drop is taken.
    EXPECT_TRUE(DragAndDrop(window, *FilesMime({other})).dropped);
    EXPECT_NE(
        dlg->LogText().find(QString::fromUtf8("下载文件：").toStdString() + other.toStdString()),
        std::string::npos);
}

TEST_F(WindowDropTest, ChoosersStartInTheFolderUsedLastWithThem) {
    ShowWithoutPort();
    const QString images = MakeFolder(QStringLiteral("images"));
    const QString uploads = MakeFolder(QStringLiteral("uploads"));
    const QString dropped = MakeFolder(QStringLiteral("dropped"));
    const QString image = MakeFile(QStringLiteral("images/game.bin"), 512);
    const QString target = MakeFile(QStringLiteral("uploads/cart.bin"), 16);
    const QString droppedImage = MakeFile(QStringLiteral("dropped/other.bin"), 512);

    // Nothing chosen yet: the home folder, not the current one.
    EXPECT_EQ(OpenChooserFolder(image), QDir::homePath());
    EXPECT_EQ(OpenChooserFolder({}), images);
    EXPECT_EQ(SaveChooserFolder(target), QDir::homePath());  // each chooser has its own
    EXPECT_EQ(SaveChooserFolder(target), uploads);
    EXPECT_EQ(OpenChooserFolder({}), images);

    // A dropped file counts as chosen with "打开文件".
    ASSERT_TRUE(DragAndDrop(window, *FilesMime({droppedImage})).dropped);
    EXPECT_EQ(OpenChooserFolder({}), dropped);

    // Kept for the next run, in the settings file (here the test's own).
    QSettings settings;
    settings.sync();
    EXPECT_TRUE(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + u'/'))
        << settings.fileName().toStdString();
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(saved.contains(QStringLiteral("openFolder=") + dropped)) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("saveFolder=") + uploads)) << saved.toStdString();

    // A folder that has gone since: the home folder again.
    ASSERT_TRUE(QDir(dropped).removeRecursively());
    EXPECT_EQ(OpenChooserFolder({}), QDir::homePath());
}

}  // namespace

}  // namespace window_drop_test
