/*
 * Builds the main window in code from the control table of the dialog template and turns clicks,
 * keys, drops and closing into calls on the bound controller. The constructor creates the controls
 * once; m_controls pairs each template id with its widget, and lookups and the first focus walk it
 * in template order. The controller must be bound before the window is first shown, because
 * OnInitDialog is called only during that first setVisible(true) and is not made up for later.
 * With no controller, commands do nothing, drops are refused and closing falls back to QDialog.
 */
#include "platform/LoaderWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QUrl>

#include "app/LoaderDlg.h"
#include "app/PortMenuText.h"
#include "core/Texts.h"
#include "platform/ChooserFolders.h"
#include "platform/PortMemory.h"
#include "protocol/PortDiscovery.h"
#include "serial/PortList.h"
#include "res/dialog102.h"

// Painting the minimised window and the drag image both come from the window
// icon that the controller sets in OnInitDialog; Qt draws them itself.

namespace {

// The CJK face for machines without SimSun.
constexpr const char* kFallbackFace = "Noto Sans CJK SC";

// Takes the first installed face of the three, ignoring case; if none is installed the
// application's family stays. Size and weight are set in either case. The dialog units are
// measured from this font, so changing it resizes the window and moves the controls.
QFont TemplateFont() {
    QFont font = QApplication::font();
    const QStringList families = QFontDatabase::families();
    for (const char* face : {dlg102::kFontFace, dlg102::kFontFaceLocal, kFallbackFace}) {
        const QString name = QString::fromUtf8(face);
        if (families.contains(name, Qt::CaseInsensitive)) {
            font = QFont(name);
            break;
        }
    }
    font.setPointSize(dlg102::kFontPoints);
    font.setWeight(QFont::Normal);
    return font;
}

QWidget* MakeWidget(const dlg102::Control& c, QWidget* parent) {
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
        case dlg102::Kind::PushButton: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);  // no default button, not even the focused one
            return button;
        }
        case dlg102::Kind::Edit: {
            auto* edit = new QPlainTextEdit(parent);
            edit->setReadOnly((c.style & dlg102::READONLY) != 0);
            // Text inserted by the program would otherwise be recorded for undo, and that history
            // would grow with the log.
            edit->setUndoRedoEnabled(false);
            edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->setVerticalScrollBarPolicy(
                (c.style & dlg102::VSCROLL) != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
            edit->setFrameShape((c.style & dlg102::BORDER) != 0 ? QFrame::StyledPanel
                                                                : QFrame::NoFrame);
            return edit;
        }
        case dlg102::Kind::Progress: {
            auto* bar = new QProgressBar(parent);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case dlg102::Kind::AutoRadio: {
            auto* radio = new QRadioButton(text, parent);
            radio->setAutoExclusive(true);  // one group: all radios of this window
            return radio;
        }
    }
    // Reached only by a kind without a case above. CreateControls uses the result unchecked, so a
    // new kind in the template needs its case here.
    return nullptr;
}

}  // namespace

CLoaderWindow::CLoaderWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromUtf8(dlg102::kCaption));
    // The order matters: the units are measured from the font just set, and both the window size
    // and CreateControls convert with m_units.
    setFont(TemplateFont());
    m_units = BaseUnitsOf(font());
    setFixedSize(DluToPixelsX(m_units, dlg102::kWidth), DluToPixelsY(m_units, dlg102::kHeight));
    setSizeGripEnabled(false);
    setAcceptDrops(true);
    CreateControls();
}

void CLoaderWindow::CreateControls() {
    QWidget* previousTabStop = nullptr;
    for (const dlg102::Control& c : dlg102::kControls) {
        QWidget* widget = MakeWidget(c, this);
        const int id = c.id;
        widget->setObjectName(QStringLiteral("ctl%1").arg(id));
        widget->setProperty("ctlId", id);
        widget->setGeometry(DluToPixels(m_units, c.x, c.y, c.cx, c.cy));
        widget->setEnabled((c.style & dlg102::DISABLED) == 0);
        if ((c.style & dlg102::VISIBLE) == 0) widget->hide();

        if ((c.style & dlg102::TABSTOP) != 0) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // Chains neighbours: for tab stops A, B and C the calls are (A, B) and (B, C), which
            // gives the template's order.
            if (previousTabStop != nullptr) setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else {
            // Still focusable by mouse, but not StrongFocus, which setVisible takes as the mark of
            // a tab stop.
            widget->setFocusPolicy(Qt::ClickFocus);
        }

        // Matches push buttons and radio buttons alike. The signal is clicked, which setChecked
        // does not emit, so a radio checked by the program sends no command back.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            connect(button, &QAbstractButton::clicked, this, [this, id] { Route(id); });
        }
        if (id == IDC_COM1 || id == IDC_COM2) {
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(widget, &QWidget::customContextMenuRequested, this,
                    [this, id, widget](const QPoint& at) {
                        QMenu* menu = PortMenu(id);
                        // Blocks until the menu closes, so the chosen action has run before the
                        // menu is deleted. Being a child of the window, an undeleted menu would
                        // stay until the window goes.
                        menu->exec(widget->mapToGlobal(at));
                        delete menu;
                    });
        }
        m_controls.emplace_back(id, widget);
    }
}

QWidget* CLoaderWindow::Control(int id) const {
    for (const auto& [controlId, widget] : m_controls) {
        if (controlId == id) return widget;
    }
    return nullptr;
}

// Built anew on each call, so it lists the ports present at that moment. With no controller the
// menu comes back empty, not null.
QMenu* CLoaderWindow::PortMenu(int id) {
    auto* menu = new QMenu(this);
    if (m_pController == nullptr) return menu;
    const std::string current = DevicePathFor(m_pController->PortName(id));
    for (const SerialDevice& device : PresentPorts()) {
        QAction* action = menu->addAction(QString::fromStdString(PortMenuText(device)));
        action->setCheckable(true);
        // Both sides go through DevicePathFor, so the button's port name and the listed path are
        // compared in the same form.
        action->setChecked(DevicePathFor(device.path) == current);
        const std::string path = device.path;
        // Captures a copy of the path, as the device list is gone when the action fires, and looks
        // at the controller again because it may have been unbound while the menu was open.
        connect(action, &QAction::triggered, this, [this, id, path] {
            if (m_pController == nullptr) return;
            m_pController->ChoosePort(id, path);
            RememberPort(id, path);
        });
    }
    menu->addSeparator();
    QAction* find = menu->addAction(QString::fromUtf8(text::kFindBox));
    connect(find, &QAction::triggered, this, [this, id] {
        // Stores a port only if the search reports success, and asks for the name afterwards so
        // that it is the button's new one.
        if (m_pController != nullptr && m_pController->FindBoxFor(id)) {
            RememberPort(id, m_pController->PortName(id));
        }
    });
    return menu;
}

void CLoaderWindow::Route(int id) {
    if (m_pController != nullptr) m_pController->OnCommand(id);
}

void CLoaderWindow::setVisible(bool visible) {
    // The flag is set before OnInitDialog runs, so a nested show from there does not start it a
    // second time. Hiding and later shows skip this block.
    if (visible && !m_initDone) {
        m_initDone = true;
        if (m_pController != nullptr) m_pController->OnInitDialog();
        // The keyboard focus starts on the first control with a tab stop.
        for (const auto& [id, widget] : m_controls) {
            // Runs after OnInitDialog so that controls it hid or disabled are passed over.
            // isHidden is asked because isVisible is false for every child until the window itself
            // is shown.
            if (widget->focusPolicy() == Qt::StrongFocus && !widget->isHidden() &&
                widget->isEnabled()) {
                widget->setFocus();
                break;
            }
        }
    }
    QDialog::setVisible(visible);
}

void CLoaderWindow::reject() {
    if (m_pController != nullptr) {
        m_pController->OnExit();
    } else {
        QDialog::reject();
    }
}

// Gets the keys that the focused control left unhandled. Return and Enter stop here, before
// QDialog can look for a default button; Esc passes on to QDialog, which calls reject().
void CLoaderWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Without a controller QDialog's handler calls reject(), which then reaches QDialog::reject(), so
// an unbound window can still be closed.
void CLoaderWindow::closeEvent(QCloseEvent* event) {
    if (m_pController == nullptr) {
        QDialog::closeEvent(event);
        return;
    }
    // Only the controller ends the run (through EndDialog); during a transfer
    // the exit command cancels it and the window stays.
    event->ignore();
    m_pController->OnExit();
}

// Asked both when a drag enters and when it is dropped. Two files, a folder, a web link or a path
// that no longer exists all give an empty string, which means refusal.
QString CLoaderWindow::DroppableFile(const QMimeData* mime) const {
    // The same state that lets the operator press "打开文件": during a
    // transfer the button is disabled, and so is dropping.
    const QWidget* openFile = Control(IDC_OPEN_FILE);
    if (m_pController == nullptr || openFile == nullptr || !openFile->isEnabled()) return {};
    if (mime == nullptr || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    const QFileInfo file(urls.first().toLocalFile());
    // The open chooser takes existing files only.
    if (!file.exists() || file.isDir()) return {};
    return file.absoluteFilePath();
}

void CLoaderWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppableFile(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CLoaderWindow::dropEvent(QDropEvent* event) {
    // Checked again, since the button may have been disabled after the drag entered. A path that
    // is not empty also proves that a controller is bound, so the call below needs no test of its
    // own.
    const QString path = DroppableFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    RememberFolder(ChooserKind::Open, path);  // as the chooser would
    m_pController->OpenImage(path.toUtf8().toStdString());
}
