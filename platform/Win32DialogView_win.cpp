#include "platform/Win32DialogView_win.h"

#include <commctrl.h>

#include <utility>

#include "text/WideText.h"
#include "platform/FileChoosers_win.h"

namespace {

constexpr int kIconId = 128;

// The program file's name without its extension: the title of every message box.
std::wstring ProgramName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

std::optional<std::string> Utf8Path(const std::optional<std::wstring>& path) {
    if (!path) return std::nullopt;
    return Utf8FromWide(*path);
}

}  // namespace

CWin32DialogView::~CWin32DialogView() {
    if (m_bigIcon != nullptr) DestroyIcon(m_bigIcon);
    if (m_smallIcon != nullptr) DestroyIcon(m_smallIcon);
}

void CWin32DialogView::Attach(HWND dialog) {
    m_dialog = dialog;
    // The edit control's default limit (32767 characters) would cut a long log.
    SendMessageW(Control(IDC_LOG), EM_SETLIMITTEXT, 0, 0);
    std::lock_guard lock(m_mutex);
    m_attached = true;
}

void CWin32DialogView::Detach() {
    std::lock_guard lock(m_mutex);
    m_attached = false;
    m_posted.clear();
}

void CWin32DialogView::RunPosted() {
    {
        std::lock_guard lock(m_mutex);
        m_wakePosted = false;
        m_running.swap(m_posted);
    }
    // A function may post again (to m_posted) and is run by the next wake-up.
    for (auto& fn : m_running) fn();
    m_running.clear();
}

void CWin32DialogView::PostToUi(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    if (!m_attached) return;  // the window is gone: nothing may reach it
    m_posted.push_back(std::move(fn));
    if (!m_wakePosted) {
        // Never SendMessage from a worker: the dialog's thread may be waiting for it.
        m_wakePosted = PostMessageW(m_dialog, WM_APP_RUN_POSTED, 0, 0) != 0;
    }
}

void CWin32DialogView::EnableControl(int id, bool enable) {
    HWND control = Control(id);
    if (control == nullptr) return;
    if (!enable && GetFocus() == control) {
        // A disabled control that keeps the focus would take the keyboard
        // with it, Esc included: the focus goes to "退出", which never is.
        SendMessageW(m_dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(ID_CANCEL)), TRUE);
    }
    EnableWindow(control, enable ? TRUE : FALSE);
}

void CWin32DialogView::ShowControl(int id, bool show) {
    if (HWND control = Control(id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void CWin32DialogView::CheckRadio(int id) {
    // The two radio buttons are one group: checking one clears the other.
    for (const int radio : {IDC_COM1, IDC_COM2}) {
        if (HWND control = Control(radio)) {
            SendMessageW(control, BM_SETCHECK, radio == id ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void CWin32DialogView::SetControlText(int id, const std::string& text) {
    if (HWND control = Control(id)) SetWindowTextW(control, WideFromUtf8(text).c_str());
}

void CWin32DialogView::SetControlToolTip(int id, const std::string& text) {
    HWND control = Control(id);
    if (control == nullptr) return;
    if (m_toolTip == nullptr) {
        m_toolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                    WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_dialog, nullptr,
                                    m_instance, nullptr);
        if (m_toolTip == nullptr) return;
        // Lines broken at "\n" (the device, then its adapter's timer).
        SendMessageW(m_toolTip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    std::wstring wide = WideFromUtf8(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = wide.data();
    // Replaces the button's earlier tip, if any.
    SendMessageW(m_toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CWin32DialogView::SetWindowIcon() {
    // Icon 128 at the sizes the window asks for, from the sizes the file holds.
    if (m_bigIcon == nullptr) {
        m_bigIcon = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXICON),
                                                  GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    }
    if (m_smallIcon == nullptr) {
        m_smallIcon = static_cast<HICON>(LoadImageW(
            m_instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
            GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    SendMessageW(m_dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    SendMessageW(m_dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
}

void CWin32DialogView::SetLogText(const std::string& text) {
    HWND pane = Control(IDC_LOG);
    if (pane == nullptr) return;
    SetWindowTextW(pane, WideFromUtf8(text).c_str());
}

void CWin32DialogView::AppendLogText(std::string_view text) {
    HWND pane = Control(IDC_LOG);
    if (pane == nullptr || text.empty()) return;
    const std::wstring wide = WideFromUtf8(text);
    // Replacing the empty selection at the end adds the text there; what the
    // pane already holds is neither copied nor drawn again.
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(pane));
    SendMessageW(pane, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

void CWin32DialogView::ScrollLogToEnd() {
    HWND pane = Control(IDC_LOG);
    if (pane == nullptr) return;
    // Scrolling by the whole line count stops at the last line.
    const LRESULT lines = SendMessageW(pane, EM_GETLINECOUNT, 0, 0);
    SendMessageW(pane, EM_LINESCROLL, 0, lines);
}

void CWin32DialogView::SetProgressRange(int low, int high) {
    SendMessageW(Control(IDC_PROGRESS), PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void CWin32DialogView::SetProgressPos(int pos) {
    SendMessageW(Control(IDC_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void CWin32DialogView::ShowMessageBox(const std::string& text) {
    static const std::wstring title = ProgramName();
    MessageBoxW(m_dialog, WideFromUtf8(text).c_str(), title.c_str(), MB_OK);
}

std::optional<std::string> CWin32DialogView::ChooseOpenFile(const FileChooser& chooser) {
    return Utf8Path(RunOpenChooser(m_dialog, chooser));
}

std::optional<std::string> CWin32DialogView::ChooseSaveFile(const FileChooser& chooser) {
    return Utf8Path(RunSaveChooser(m_dialog, chooser));
}

void CWin32DialogView::EndDialog(int result) {
    m_result = result;
    DestroyWindow(m_dialog);  // WM_DESTROY detaches this view and ends the run
}
