// The loader's window on a terminal: every new line of the log pane goes to
// standard output (without its CR LF, after the port's prefix), the progress
// bar to the progress line, and message boxes are kept for one error line. No
// chooser is shown: the files come from the command line (OpenImage, UploadTo).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/LoopView.h"
#include "console/Console.h"

class CCliView : public CLoopView {
public:
    // `loop` runs what the controller posts; `progressSlot` is this port's
    // place on the progress line.
    CCliView(CUiLoop& loop, CConsole& console, std::string prefix, int progressSlot);

    void SetLogText(const std::string& text) override;
    void AppendLogText(std::string_view text) override;
    void SetProgressPos(int pos) override;
    // Why a port did not open comes from the controller as a value.
    void ShowMessageBox(const std::string&) override {}
    std::optional<std::string> ChooseOpenFile(const FileChooser&) override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile(const FileChooser&) override { return std::nullopt; }

    // A line of the program's own (not of the log pane), after the prefix.
    void Print(const std::string& line) { m_console.Print(m_prefix, line); }

    // The log lines printed so far.
    const std::vector<std::string>& Lines() const { return m_lines; }
    int ProgressSlot() const { return m_slot; }

private:
    CConsole& m_console;
    std::string m_prefix;
    int m_slot;

    std::string m_unprinted;  // log text after the last whole line printed
    std::vector<std::string> m_lines;
};
