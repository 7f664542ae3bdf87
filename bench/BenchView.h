// A window without a display for the bench: posted functions run on the
// thread that runs the shared CUiLoop, the log pane is kept as text, and the
// bench can watch log lines and progress values as the UI thread shows them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/LoopView.h"

namespace bench {

class CBenchView : public CLoopView {
public:
    // `loop` is the UI thread's loop; several views may share it.
    explicit CBenchView(CUiLoop& loop) : CLoopView(loop) {}

    void SetLogText(const std::string& text) override;
    void AppendLogText(std::string_view text) override;
    void SetProgressPos(int pos) override;
    void ShowMessageBox(const std::string& text) override { m_lastBox = text; }
    // No chooser: the rigs open their image by path (OpenImage).
    std::optional<std::string> ChooseOpenFile(const FileChooser&) override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile(const FileChooser&) override { return std::nullopt; }
    const std::string& LogText() const { return m_log; }
    bool LogHasLine(std::string_view line) const;
    const std::string& LastBox() const { return m_lastBox; }
    int ProgressUpdates() const { return m_progressUpdates; }

    // Called on the UI thread for each new log line (without CR LF) and each
    // progress value, as the pane and the bar show them. Must not allocate
    // where allocations are being counted.
    std::function<void(std::string_view line)> onLogLine;
    std::function<void(int pos)> onProgress;

private:
    void ReportNewLines();

    std::string m_log;
    size_t m_seen = 0;  // bytes of m_log already reported as lines
    std::string m_lastBox;
    int m_progressUpdates = 0;
};

}  // namespace bench
