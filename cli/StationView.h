// The window of one station box: the log pane's new lines and the progress
// bar are handed to the box as they come, the open chooser answers with the
// image. Lives on the box's own thread, which runs `loop`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/LoopView.h"

class CStationView : public CLoopView {
public:
    CStationView(CUiLoop& loop, std::string image, std::function<void(const std::string&)> onLine,
                 std::function<void(int)> onProgress)
        : CLoopView(loop),
          m_image(std::move(image)),
          m_onLine(std::move(onLine)),
          m_onProgress(std::move(onProgress)) {}

    void SetLogText(const std::string& text) override {
        // The log grows, or starts again when the box empties it.
        if (text.size() < m_printed) m_printed = 0;
        for (;;) {
            const size_t end = text.find('\n', m_printed);
            if (end == std::string::npos) return;
            size_t length = end - m_printed;
            if (length > 0 && text[end - 1] == '\r') --length;
            const std::string line = text.substr(m_printed, length);
            m_printed = end + 1;
            m_onLine(line);
        }
    }
    void SetProgressPos(int pos) override { m_onProgress(pos); }
    void ShowMessageBox(const std::string& text) override { m_boxes.push_back(text); }
    std::optional<std::string> ChooseOpenFile(const FileChooser&) override { return m_image; }
    std::optional<std::string> ChooseSaveFile(const FileChooser&) override { return std::nullopt; }

    const std::vector<std::string>& Boxes() const { return m_boxes; }

private:
    std::string m_image;
    std::function<void(const std::string&)> m_onLine;
    std::function<void(int)> m_onProgress;
    size_t m_printed = 0;
    std::vector<std::string> m_boxes;
};
