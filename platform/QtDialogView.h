// IDialogView on the Qt main window: what the controller asks of its window.
#pragma once

#include "app/DialogView.h"

class CLoaderWindow;

class CQtDialogView final : public IDialogView {
public:
    // `window` must outlive the view.
    explicit CQtDialogView(CLoaderWindow& window) : m_window(window) {}

    void EnableControl(int id, bool enable) override;
    void ShowControl(int id, bool show) override;
    void CheckRadio(int id) override;
    void SetControlText(int id, const std::string& text) override;
    void SetWindowIcon() override;
    void SetControlToolTip(int id, const std::string& text) override;

    void SetLogText(const std::string& text) override;
    void AppendLogText(std::string_view text) override;
    void ScrollLogToEnd() override;

    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;

    void ShowMessageBox(const std::string& text) override;

    std::optional<std::string> ChooseOpenFile(const FileChooser& chooser) override;
    std::optional<std::string> ChooseSaveFile(const FileChooser& chooser) override;

    // Runs on the window's thread; dropped if the window is gone by then.
    void PostToUi(std::function<void()> fn) override;

    void EndDialog(int result) override;

private:
    CLoaderWindow& m_window;
};
