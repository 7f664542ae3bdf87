// The program's two output streams: log lines on standard output, errors and
// the progress line on standard error. Used from the UI thread only.
#pragma once

#include <string_view>

#include "cli/ProgressLine.h"

class CConsole {
public:
    // `progressOnTerminal`: standard error is a terminal, so the progress line shows.
    explicit CConsole(bool progressOnTerminal);

    // One line on standard output, after `prefix`.
    void Print(std::string_view prefix, std::string_view line);
    // One line on standard error: "cartloader-cli: " and `line`.
    void Error(std::string_view line);

    CProgressLine& Progress() { return m_progress; }

private:
    CProgressLine m_progress;
};
