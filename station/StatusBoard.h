// The station's lines on standard error. On a terminal: one line per box,
// redrawn in place, taken away while other output is printed and put back
// under it. Elsewhere: one plain line each time a box's state changes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class CStatusBoard {
public:
    CStatusBoard(bool live, std::FILE* out, size_t lines);

    bool Live() const { return m_live; }
    // Line `index` now reads `text`; `event`: the state changed (not only
    // the percentage), which is when a plain line is printed.
    void Set(size_t index, std::string text, bool event);

    // Around every other output on the terminal.
    void Hide();
    void Show();

private:
    bool m_live;
    std::FILE* m_out;
    std::vector<std::string> m_lines;
    bool m_shown = false;
};

// Log lines on standard output and errors on standard error, with the board
// kept out of their way. Main thread only.
class CStationConsole {
public:
    CStationConsole(bool live, size_t boxes) : m_board(live, stderr, boxes) {}

    void Print(std::string_view prefix, std::string_view line);
    void Error(std::string_view line);
    CStatusBoard& Board() { return m_board; }

private:
    CStatusBoard m_board;
};
