// The main window, built from dialog template 102. It owns no state of the
// system: every command goes to the bound controller, and the window closes
// only when the controller ends its modal run.
#pragma once

#include <QDialog>
#include <utility>
#include <vector>

#include "platform/DialogUnits.h"

class CLoaderDlg;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QMimeData;

class CLoaderWindow : public QDialog {
    Q_OBJECT

public:
    explicit CLoaderWindow(QWidget* parent = nullptr);

    // Routes the window's commands to `controller`; null routes them nowhere.
    // Unbind before the controller is destroyed.
    void Bind(CLoaderDlg* controller) { m_pController = controller; }

    // The control with template id `id`, or null.
    QWidget* Control(int id) const;

    // The menu of port button `id` (IDC_COM1 or IDC_COM2), shown on a right
    // click or the context-menu key: the ports present, the button's own
    // checked, then "查找下载器". What is chosen goes to the controller and is
    // remembered for the next start. The caller deletes the menu.
    QMenu* PortMenu(int id);

    // Before the window is first shown the controller's OnInitDialog runs.
    void setVisible(bool visible) override;
    // ID_OK: the system has no command of its own for it, and Enter must not
    // end the program, so it does nothing.
    void accept() override {}
    // Esc: the exit command, decided by the controller.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The close box and Alt+F4: the exit command too.
    void closeEvent(QCloseEvent* event) override;
    // A file dropped onto the window is opened as if chosen with "打开文件";
    // nothing is taken while that button is disabled (during a transfer).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The one local file that `mime` carries, or empty when it carries
    // anything else or "打开文件" cannot be used now.
    QString DroppableFile(const QMimeData* mime) const;
    void CreateControls();
    void Route(int id);

    CLoaderDlg* m_pController = nullptr;
    bool m_initDone = false;
    DialogBaseUnits m_units;
    std::vector<std::pair<int, QWidget*>> m_controls;  // template order
};
