#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "app/LoaderApp.h"
#include "app/LoaderDlg.h"
#include "app/WindowOptions.h"
#include "platform/PortMemory.h"
#include "platform/LoaderDialog_win.h"
#include "platform/Win32DialogView_win.h"

bool CLoaderApp::InitInstance() {
    // The progress bar's class, from common controls 6 (see the manifest).
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    CWin32DialogView view(instance);
    CLoaderDialog dialog(instance, view);
    ApplyRememberedPorts(m_options, LoadRememberedPorts());
    auto dlg = std::make_unique<CLoaderDlg>(view, m_options.com1, m_options.com2);
    dlg->SetPortCaptions(PortCaption(m_options.com1), PortCaption(m_options.com2));
    dialog.Bind(dlg.get());
    dialog.Run();  // the end code is not looked at

    // The controller goes first: it stops a worker that might still post to the view.
    dialog.Bind(nullptr);
    dlg.reset();
    return false;
}
