#include "platform/LoaderDialog_win.h"

#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/LoaderDlg.h"
#include "app/PortMenuText.h"
#include "core/Texts.h"
#include "text/WideText.h"
#include "platform/PortMemory.h"
#include "platform/Win32DialogView_win.h"
#include "protocol/PortDiscovery.h"
#include "serial/PortList.h"

namespace {

constexpr int kTemplateId = 102;

// The Enter key, in the window or one of its controls. The system has no
// command for it, and it must not end the program nor click the button that
// happens to have the focus.
bool IsEnterKey(const MSG& msg, HWND dialog) {
    const bool enter = (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) ||
                       (msg.message == WM_CHAR && msg.wParam == L'\r');
    return enter && (msg.hwnd == dialog || IsChild(dialog, msg.hwnd));
}

// Centres the window in the work area of the screen it opens on, as dialog
// programs open.
void CentreOnItsScreen(HWND dialog) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT window{};
    if (!GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor) ||
        !GetWindowRect(dialog, &window)) {
        return;
    }
    const RECT& work = monitor.rcWork;
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    // Never above or left of the work area, so that the caption stays reachable.
    const LONG x = std::max(work.left, work.left + (work.right - work.left - width) / 2);
    const LONG y = std::max(work.top, work.top + (work.bottom - work.top - height) / 2);
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

int CLoaderDialog::Run() {
    HWND dialog = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(kTemplateId), nullptr, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    if (dialog == nullptr) return -1;
    // The window's own modal run: the dialog manager's keys (Tab, Esc, the
    // arrows between the radio buttons) without Enter.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsWindow(dialog) && IsEnterKey(msg, dialog)) continue;
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return m_view.Result();
}

INT_PTR CALLBACK CLoaderDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CLoaderDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return self != nullptr ? self->Handle(dialog, message, wParam, lParam) : FALSE;
}

INT_PTR CLoaderDialog::Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            CentreOnItsScreen(dialog);
            m_view.Attach(dialog);
            if (m_pController != nullptr) m_pController->OnInitDialog();
            return TRUE;  // the focus goes to the first control with a tab stop, "下载"
        case WM_COMMAND:
            // Buttons send BN_CLICKED; Esc, Alt+F4 and the close box send
            // IDCANCEL through the dialog manager.
            if (HIWORD(wParam) == BN_CLICKED) Route(LOWORD(wParam));
            ClearShutdownReason(dialog);
            return TRUE;
        case WM_CONTEXTMENU: {
            // A right click on a port button, or the context-menu key (or
            // Shift+F10) while it has the focus: lParam is then -1.
            const auto button = reinterpret_cast<HWND>(wParam);
            const int id = GetDlgCtrlID(button);
            if ((id != IDC_COM1 && id != IDC_COM2) || !IsWindowEnabled(button)) return FALSE;
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT rect{};
            if (lParam == -1 && GetWindowRect(button, &rect)) at = {rect.left, rect.bottom};
            ShowPortMenu(dialog, id, at);
            return TRUE;
        }
        case WM_APP_RUN_POSTED:
            m_view.RunPosted();
            ClearShutdownReason(dialog);
            return TRUE;
        case WM_QUERYENDSESSION:
            // Windows is logging off or shutting down: while a transfer runs
            // it is asked to wait, with the reason in its shutdown screen.
            if (m_pController != nullptr && m_pController->Mode() != MODE_IDLE) {
                m_shutdownBlocked =
                    ShutdownBlockReasonCreate(dialog, WideFromUtf8(text::kShutdownBlocked).c_str()) != FALSE;
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
            } else {
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
            }
            return TRUE;
        case WM_ENDSESSION:
            // The session ends anyway: the transfer stops as "退出" stops it
            // (8F 01, the partial upload removed) before Windows ends us.
            if (wParam != FALSE && m_pController != nullptr && m_pController->Mode() != MODE_IDLE) {
                m_pController->OnExit();
            }
            ShutdownBlockReasonDestroy(dialog);
            m_shutdownBlocked = false;
            return TRUE;
        case WM_QUERYDRAGICON:
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(m_view.BigIcon()));
            return TRUE;
        case WM_DESTROY:
            m_view.Detach();
            PostQuitMessage(0);
            return TRUE;
        default:
            return FALSE;
    }
}

void CLoaderDialog::ShowPortMenu(HWND dialog, int id, POINT at) {
    if (m_pController == nullptr) return;
    const std::vector<SerialDevice> ports = PresentPorts();
    const std::string current = DevicePathFor(m_pController->PortName(id));
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    // Command 1 + i is ports[i]; the search comes after them.
    for (size_t i = 0; i < ports.size(); ++i) {
        const UINT checked = DevicePathFor(ports[i].path) == current ? MF_CHECKED : MF_UNCHECKED;
        AppendMenuW(menu, MF_STRING | checked, 1 + i, WideFromUtf8(PortMenuText(ports[i])).c_str());
    }
    const UINT find = static_cast<UINT>(ports.size()) + 1;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, find, WideFromUtf8(text::kFindBox).c_str());
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, dialog, nullptr));
    DestroyMenu(menu);
    if (chosen == 0) return;
    if (chosen == find) {
        if (m_pController->FindBoxFor(id)) RememberPort(id, m_pController->PortName(id));
        return;
    }
    const std::string path = ports[chosen - 1].path;
    m_pController->ChoosePort(id, path);
    RememberPort(id, path);
}

void CLoaderDialog::ClearShutdownReason(HWND dialog) {
    if (!m_shutdownBlocked || (m_pController != nullptr && m_pController->Mode() != MODE_IDLE)) return;
    ShutdownBlockReasonDestroy(dialog);
    m_shutdownBlocked = false;
}

void CLoaderDialog::Route(int id) {
    if (m_pController != nullptr) m_pController->OnCommand(id);
}
