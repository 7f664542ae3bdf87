// The program's two output streams: log lines on standard output, errors on
// standard error. When standard error is a terminal it also keeps a live area
// under what is printed: the progress line of the transfers and, for the
// station, one row per box redrawn in place. Every line printed takes the live
// area away and puts it back under it. Without a terminal there is no progress
// line, and a row is printed as one plain line each time its state changes.
// Used from one thread only (the UI thread).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/ProgressLine.h"

class CConsole {
public:
    // `terminal`: standard error is a terminal, so the live area shows.
    explicit CConsole(bool terminal);

    // One line on standard output, after `prefix`.
    void Print(std::string_view prefix, std::string_view line);
    // One line on standard error: "cartloader-cli: " and `line`.
    void Error(std::string_view line);

    CProgressLine& Progress() { return m_progress; }

    // From now on the live area keeps `count` rows, all empty until set.
    void KeepRows(size_t count);
    // The rows are redrawn in place (rather than printed as plain lines).
    bool Live() const { return m_terminal; }
    // Row `index` now reads `text`; `event`: the state changed (not only the
    // percentage), which is when a plain line is printed.
    void SetRow(size_t index, std::string text, bool event);
    // Takes the live area off the terminal; the next line printed puts it back.
    void Hide();

private:
    void Show();
    void HideRows();
    void ShowRows();
    void Write(std::FILE* stream, std::string_view prefix, std::string_view line);

    const bool m_terminal;
    CProgressLine m_progress;
    std::vector<std::string> m_rows;
    bool m_rowsShown = false;
};
