// The window of one station box: the log pane's new lines and the progress
// bar are handed to the box as they come. No chooser is shown: the box opens
// its image by path (OpenImage). Lives on the box's own thread, which runs
// `loop`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/LoopView.h"
#include "console/WholeLines.h"

class CStationView : public CLoopView {
public:
    CStationView(CUiLoop& loop, std::function<void(const std::string&)> onLine,
                 std::function<void(int)> onProgress)
        : CLoopView(loop),
          m_onLine(std::move(onLine)),
          m_onProgress(std::move(onProgress)) {}

    // The log starts again when the box empties it; what it adds is handed
    // on a whole line at a time.
    void SetLogText(const std::string& text) override {
        m_unprinted.clear();
        AppendLogText(text);
    }
    void AppendLogText(std::string_view text) override {
        TakeWholeLines(m_unprinted, text, m_onLine);
    }
    void SetProgressPos(int pos) override { m_onProgress(pos); }
    // Why a port did not open comes from the controller as a value.
    void ShowMessageBox(const std::string&) override {}
    std::optional<std::string> ChooseOpenFile(const FileChooser&) override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile(const FileChooser&) override { return std::nullopt; }


private:
    std::function<void(const std::string&)> m_onLine;
    std::function<void(int)> m_onProgress;
    std::string m_unprinted;  // the start of a line not ended yet
};
