// IDialogView on the Win32 dialog of template 102: what the controller asks of
// its window, done with the controls' own messages. Work posted from other
// threads waits in a queue that a private message drains on the dialog's
// thread.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "app/DialogView.h"

// Wakes the dialog to run what was posted to it.
inline constexpr UINT WM_APP_RUN_POSTED = WM_APP + 1;

class CWin32DialogView final : public IDialogView {
public:
    explicit CWin32DialogView(HINSTANCE instance) : m_instance(instance) {}
    ~CWin32DialogView() override;
    CWin32DialogView(const CWin32DialogView&) = delete;
    CWin32DialogView& operator=(const CWin32DialogView&) = delete;

    // WM_INITDIALOG: the view works on `dialog` from now on.
    void Attach(HWND dialog);
    // WM_DESTROY: nothing is posted to the window any more, and what still
    // waits is dropped.
    void Detach();
    // WM_APP_RUN_POSTED: runs what was posted, in order.
    void RunPosted();

    void EnableControl(int id, bool enable) override;
    void ShowControl(int id, bool show) override;
    void CheckRadio(int id) override;
    void SetControlText(int id, const std::string& text) override;
    void SetWindowIcon() override;
    // One tool tip control for the window, made at the first tip.
    void SetControlToolTip(int id, const std::string& text) override;

    void SetLogText(const std::string& text) override;
    void AppendLogText(std::string_view text) override;
    void ScrollLogToEnd() override;

    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;

    void ShowMessageBox(const std::string& text) override;

    std::optional<std::string> ChooseOpenFile(const FileChooser& chooser) override;
    std::optional<std::string> ChooseSaveFile(const FileChooser& chooser) override;

    void PostToUi(std::function<void()> fn) override;

    void EndDialog(int result) override;
    // The result given to EndDialog; IDCANCEL until then.
    int Result() const { return m_result; }
    // Icon 128 at the size of a large icon, once SetWindowIcon has run.
    HICON BigIcon() const { return m_bigIcon; }

private:
    HWND Control(int id) const { return GetDlgItem(m_dialog, id); }

    HINSTANCE m_instance;
    HWND m_dialog = nullptr;
    int m_result = IDCANCEL;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    HWND m_toolTip = nullptr;

    std::mutex m_mutex;  // guards the three below
    bool m_attached = false;
    bool m_wakePosted = false;
    std::deque<std::function<void()>> m_posted;
    std::deque<std::function<void()>> m_running;  // UI thread only; keeps its memory
};
