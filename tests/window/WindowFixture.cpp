/*
 * Finds controls through the ctlId property on the window's widgets, turns the log into text that
 * can be compared with the pane, and ties a controller to the window for a test.
 */
#include "WindowFixture.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QVariant>

QWidget* FindControl(const QWidget& window, int id) {
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QVariant ctlId = widget->property("ctlId");
        // A widget without the property yields an invalid variant whose toInt() is 0, so without
        // isValid() it would match id 0.
        if (ctlId.isValid() && ctlId.toInt() == id) return widget;
    }
    return nullptr;
}

QString PaneText(const QWidget& window) {
    auto* pane = qobject_cast<QPlainTextEdit*>(FindControl(window, IDC_LOG));
    return pane != nullptr ? pane->toPlainText() : QStringLiteral("<no log pane>");
}

QString AsShown(const std::string& log) {
    return QString::fromStdString(log).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

WindowTest::~WindowTest() {
    // The controller goes first, as in the program.
    window.Bind(nullptr);
    dlg.reset();
}

void WindowTest::Bind(const std::string& com1, const std::string& com2) {
    dlg = std::make_unique<CLoaderDlg>(view, com1, com2);
    window.Bind(dlg.get());
}

std::string WindowTest::MissingPort() const {
    return tmp.filePath(QStringLiteral("no-such-tty")).toStdString();
}

void WindowTest::ShowWithoutPort() {
    Bind(MissingPort(), MissingPort());
    // Queued before show(), since the boxes open during that call and the check after it expects
    // both answers to be used.
    answers.Press(QMessageBox::Ok, 2);
    window.show();
    ASSERT_TRUE(answers.AllAnswered());
}

// The file is closed on return, so its bytes are on disk for the caller.
QString WindowTest::MakeFile(const QString& name, qint64 size) const {
    const QString path = tmp.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(QByteArray(static_cast<int>(size), '\x5A')), size);
    return path;
}
