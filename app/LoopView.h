// The base of the windows without a display (the command line, the bench):
// controls, icon and scrolling do not exist there, and whatever the controller
// posts runs on the thread that runs the shared CUiLoop.
#pragma once

#include <functional>
#include <utility>

#include "app/DialogView.h"
#include "app/UiLoop.h"

class CLoopView : public IDialogView {
public:
    // `loop` is the UI thread's loop; several views may share it.
    explicit CLoopView(CUiLoop& loop) : m_loop(loop) {}

    void EnableControl(int, bool) override {}
    void ShowControl(int, bool) override {}
    void CheckRadio(int) override {}
    void SetControlText(int, const std::string&) override {}
    void SetWindowIcon() override {}
    void ScrollLogToEnd() override {}
    void SetProgressRange(int, int) override {}
    void PostToUi(std::function<void()> fn) override { m_loop.Post(std::move(fn)); }
    void EndDialog(int) override {}

private:
    CUiLoop& m_loop;
};
