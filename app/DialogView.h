// What the controller asks of its window. The Qt layer implements it for the
// real window on Linux, the Win32 layer on Windows; tests and the command
// line implement it without a display.
// Every call but PostToUi is made on the UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Control ids of dialog template 102.
enum : int {
    ID_OK = 1,
    ID_CANCEL = 2,          // "退出"
    IDC_DOWNLOAD = 1001,   // "下载"
    IDC_OPEN_FILE = 1002,  // "打开文件"
    IDC_LOG = 1003,        // the log pane
    IDC_UPLOAD = 1004,     // "上传", hidden
    IDC_PROGRESS = 1011,
    IDC_COM1 = 1012,
    IDC_COM2 = 1013,
};

// A chooser sets no title of its own: the system's title of an open or a save
// chooser shows. Nor does it add an extension to a name typed without one.
struct FileChooser {
    std::string initialName;
    // (label, pattern) pairs, the first one selected: {"Bin Files (*.bin)", "*.bin"}, ...
    std::vector<std::pair<std::string, std::string>> filters;
};

class IDialogView {
public:
    virtual ~IDialogView() = default;

    virtual void EnableControl(int id, bool enable) = 0;
    virtual void ShowControl(int id, bool show) = 0;
    virtual void CheckRadio(int id) = 0;  // checks it and clears the other of the group
    virtual void SetControlText(int id, const std::string& text) = 0;  // a button's caption
    virtual void SetWindowIcon() = 0;     // icon 128 as the large and small icon
    // The text shown when the pointer rests on a control; views without a
    // pointer ignore it.
    virtual void SetControlToolTip(int /*id*/, const std::string& /*text*/) {}

    // The log pane (UTF-8, lines ended by CR LF): replace its whole text, or
    // add `text` at its end, leaving what it shows alone so that a line costs
    // the same however long the log has grown; then scroll so that its last
    // line is in view.
    virtual void SetLogText(const std::string& text) = 0;
    virtual void AppendLogText(std::string_view text) = 0;
    virtual void ScrollLogToEnd() = 0;

    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPos(int pos) = 0;

    // Modal box with an OK button, titled with the program's name.
    virtual void ShowMessageBox(const std::string& text) = 0;

    // Modal open chooser: existing files only. The full path, or nothing when
    // the operator cancelled.
    virtual std::optional<std::string> ChooseOpenFile(const FileChooser& chooser) = 0;
    // Modal save chooser: asks before creating a file that does not exist
    // (declining keeps the chooser open), never before overwriting one.
    virtual std::optional<std::string> ChooseSaveFile(const FileChooser& chooser) = 0;

    // From any thread: runs `fn` on the UI thread later, in the order posted.
    virtual void PostToUi(std::function<void()> fn) = 0;

    // Ends the modal run of the window with `result`.
    virtual void EndDialog(int result) = 0;
};
