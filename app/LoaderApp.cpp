#include "app/LoaderApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <memory>

#include "app/LoaderDlg.h"
#include "app/WindowOptions.h"
#include "platform/PortMemory.h"
#include "platform/LoaderWindow.h"
#include "platform/QtDialogView.h"

bool CLoaderApp::InitInstance() {
    // Message boxes are titled with the program file's name without its extension.
    QCoreApplication::setApplicationName(
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());

    CLoaderWindow window;
    CQtDialogView view(window);
    ApplyRememberedPorts(m_options, LoadRememberedPorts());
    auto dlg = std::make_unique<CLoaderDlg>(view, m_options.com1, m_options.com2);
    dlg->SetPortCaptions(PortCaption(m_options.com1), PortCaption(m_options.com2));
    window.Bind(dlg.get());
    window.exec();  // the end code is not looked at

    // The controller goes first: it stops a worker that might still use the window.
    window.Bind(nullptr);
    dlg.reset();
    return false;
}
