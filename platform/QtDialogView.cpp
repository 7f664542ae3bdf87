#include "platform/QtDialogView.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QAbstractButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextCursor>

#include "platform/FileChoosers.h"
#include "platform/LoaderWindow.h"

namespace {

constexpr const char* kIconPath = ":/cartloader/icon128.png";

// The pane ends its lines with LF alone; the log with CR LF.
QString AsPaneText(std::string_view text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.remove(u'\r');
    return shown;
}

// The core takes paths as UTF-8 on every platform.
std::optional<std::string> Utf8Path(const std::optional<QString>& path) {
    if (!path) return std::nullopt;
    return path->toUtf8().toStdString();
}

}  // namespace

void CQtDialogView::EnableControl(int id, bool enable) {
    if (QWidget* control = m_window.Control(id)) control->setEnabled(enable);
}

void CQtDialogView::ShowControl(int id, bool show) {
    if (QWidget* control = m_window.Control(id)) control->setVisible(show);
}

void CQtDialogView::SetControlToolTip(int id, const std::string& text) {
    if (QWidget* control = m_window.Control(id)) control->setToolTip(QString::fromStdString(text));
}

void CQtDialogView::CheckRadio(int id) {
    // The radio buttons are auto-exclusive: checking one clears the other.
    if (auto* radio = qobject_cast<QRadioButton*>(m_window.Control(id))) radio->setChecked(true);
}

void CQtDialogView::SetControlText(int id, const std::string& text) {
    auto* button = qobject_cast<QAbstractButton*>(m_window.Control(id));
    if (button == nullptr) return;
    // The template's buttons are as wide as "COM1": a longer port name keeps
    // its end ("…ttyUSB1", where names differ) and shows whole as a tool tip.
    const QString full = QString::fromStdString(text);
    QStyleOptionButton option;
    option.initFrom(button);
    const int room =
        button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
    const QFontMetrics metrics = button->fontMetrics();
    const bool fits = metrics.horizontalAdvance(full) <= room;
    button->setText(fits ? full : metrics.elidedText(full, Qt::ElideLeft, room));
    button->setToolTip(fits ? QString() : full);
}

void CQtDialogView::SetWindowIcon() {
    // One icon serves as the large and the small one, the minimised window's
    // picture and the drag image.
    m_window.setWindowIcon(QIcon(QString::fromLatin1(kIconPath)));
}

void CQtDialogView::SetLogText(const std::string& text) {
    auto* pane = qobject_cast<QPlainTextEdit*>(m_window.Control(IDC_LOG));
    if (pane == nullptr) return;
    pane->setPlainText(AsPaneText(text));
}

void CQtDialogView::AppendLogText(std::string_view text) {
    auto* pane = qobject_cast<QPlainTextEdit*>(m_window.Control(IDC_LOG));
    if (pane == nullptr || text.empty()) return;
    QTextCursor end(pane->document());
    end.movePosition(QTextCursor::End);
    end.insertText(AsPaneText(text));
}

void CQtDialogView::ScrollLogToEnd() {
    auto* pane = qobject_cast<QPlainTextEdit*>(m_window.Control(IDC_LOG));
    if (pane == nullptr) return;
    QScrollBar* bar = pane->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CQtDialogView::SetProgressRange(int low, int high) {
    if (auto* bar = qobject_cast<QProgressBar*>(m_window.Control(IDC_PROGRESS))) {
        bar->setRange(low, high);
    }
}

void CQtDialogView::SetProgressPos(int pos) {
    if (auto* bar = qobject_cast<QProgressBar*>(m_window.Control(IDC_PROGRESS))) bar->setValue(pos);
}

void CQtDialogView::ShowMessageBox(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                    QString::fromStdString(text), QMessageBox::Ok, &m_window);
    box.exec();
}

std::optional<std::string> CQtDialogView::ChooseOpenFile(const FileChooser& chooser) {
    return Utf8Path(RunOpenChooser(&m_window, chooser));
}

std::optional<std::string> CQtDialogView::ChooseSaveFile(const FileChooser& chooser) {
    return Utf8Path(RunSaveChooser(&m_window, chooser));
}

void CQtDialogView::PostToUi(std::function<void()> fn) {
    // Queued events to one object are delivered in the order posted, and
    // deleting the object discards those still waiting.
    QMetaObject::invokeMethod(&m_window, std::move(fn), Qt::QueuedConnection);
}

void CQtDialogView::EndDialog(int result) {
    m_window.done(result);
}
