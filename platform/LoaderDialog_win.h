// The main window on Windows: dialog template 102 from the program's
// resources. It owns no state of the system: every command goes to the bound
// controller, and the window closes only when the controller ends its run.
#pragma once

#include <windows.h>

class CLoaderDlg;
class CWin32DialogView;

class CLoaderDialog {
public:
    // `view` must outlive the dialog.
    CLoaderDialog(HINSTANCE instance, CWin32DialogView& view)
        : m_instance(instance), m_view(view) {}

    // Routes the window's commands to `controller`; null routes them nowhere.
    // Unbind before the controller is destroyed.
    void Bind(CLoaderDlg* controller) { m_pController = controller; }

    // Creates the window (the controller's OnInitDialog runs before it is
    // shown) and runs it until the controller ends it; the end code, or -1
    // when the window could not be made.
    int Run();

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Route(int id);
    // The menu of port button `id` at `at` (screen): the ports present, the
    // button's own checked, then "查找下载器"; what is chosen goes to the
    // controller and is remembered for the next start.
    void ShowPortMenu(HWND dialog, int id, POINT at);
    // Takes back the reason shown on Windows' shutdown screen once no
    // transfer runs any more.
    void ClearShutdownReason(HWND dialog);

    HINSTANCE m_instance;
    CWin32DialogView& m_view;
    CLoaderDlg* m_pController = nullptr;
    bool m_shutdownBlocked = false;  // a reason is on the shutdown screen
};
