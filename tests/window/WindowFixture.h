// The real window with its view and a controller, as the program wires them,
// plus a temporary folder and the dialog answerer.
#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>

#include "ModalAnswers.h"
#include "app/LoaderDlg.h"
#include "platform/LoaderWindow.h"
#include "platform/QtDialogView.h"

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << 'x' << size.height();
}
inline void PrintTo(const QRect& rect, std::ostream* os) {
    *os << '(' << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height() << ')';
}

// The control with template id `id`, found by the id the window gave it.
QWidget* FindControl(const QWidget& window, int id);

// The log pane's text as the operator sees it.
QString PaneText(const QWidget& window);

// The controller's log with its CR LF line ends as the pane shows them.
QString AsShown(const std::string& log);

class WindowTest : public ::testing::Test {
protected:
    ~WindowTest() override;

    // A controller whose COM1 and COM2 are these device paths, bound to the window.
    void Bind(const std::string& com1, const std::string& com2);
    // A port path that does not exist.
    std::string MissingPort() const;
    // Binds to missing ports and shows the window; the two message boxes of
    // the failed start-up are answered.
    void ShowWithoutPort();
    // A real file of `size` bytes in the temporary folder.
    QString MakeFile(const QString& name, qint64 size) const;

    QWidget* Ctl(int id) const { return FindControl(window, id); }

    QTemporaryDir tmp;
    ModalAnswers answers;
    CLoaderWindow window;
    CQtDialogView view{window};
    std::unique_ptr<CLoaderDlg> dlg;
};
