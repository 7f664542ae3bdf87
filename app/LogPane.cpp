// The log pane, the progress bar and the locking of the command controls.
// Callable from the UI thread and from a transfer's worker; CUiUpdates hands
// the worker's updates to the UI thread in order.
#include <ctime>

#include "app/LoaderDlg.h"
#include "core/LogTime.h"
#include "core/Texts.h"

namespace {
// Disabled and enabled in this order; "退出", the log and the bar never are.
constexpr int kCommandControls[] = {IDC_OPEN_FILE, IDC_DOWNLOAD, IDC_UPLOAD, IDC_COM1, IDC_COM2};
}  // namespace

void CLoaderDlg::AppendLog(const std::string& text) {
    std::lock_guard lock(m_logMutex);
    m_log.append(text);
    // The pane gets only what it does not show yet, lines added without
    // showing them included.
    m_ui.ShowLog(std::string_view(m_log).substr(m_logShown));
    m_logShown = m_log.size();
}

void CLoaderDlg::ClearLog() {
    std::lock_guard lock(m_logMutex);
    m_log.clear();
    m_logShown = 0;
    m_ui.ClearLog();
}

void CLoaderDlg::AddLogLine(std::string_view line) {
    std::lock_guard lock(m_logMutex);
    m_log.append(line).append(text::kEol);
}

std::string CLoaderDlg::NowText() {
    return FormatLogTime(std::time(nullptr));
}

void CLoaderDlg::LockControls() {
    SetProgress(0);
    for (const int id : kCommandControls) m_ui.EnableControl(id, false);
}

void CLoaderDlg::UnlockControls() {
    SetProgress(0);
    for (const int id : kCommandControls) m_ui.EnableControl(id, true);
}

void CLoaderDlg::SetProgress(int pos) {
    m_ui.SetProgress(pos);
}
