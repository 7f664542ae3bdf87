#include "station/StatusBoard.h"

#include <algorithm>
#include <utility>

#include "cli/Terminal.h"

namespace {

// The start of `line` that fits `columns` terminal columns, cut between
// characters (counted wide from the three-byte ones on, as CJK text is).
std::string Fit(const std::string& line, size_t columns) {
    size_t used = 0;
    size_t at = 0;
    while (at < line.size()) {
        const auto lead = static_cast<unsigned char>(line[at]);
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const size_t width = bytes >= 3 ? 2 : 1;
        if (used + width > columns) break;
        used += width;
        at += bytes;
    }
    return line.substr(0, std::min(at, line.size()));
}

}  // namespace

CStatusBoard::CStatusBoard(bool live, std::FILE* out, size_t lines)
    : m_live(live), m_out(out), m_lines(lines) {}

void CStatusBoard::Set(size_t index, std::string text, bool event) {
    if (!m_live) {
        if (event) {
            WriteText(m_out, text + "\n");
            std::fflush(m_out);
        }
        return;
    }
    if (m_lines[index] == text) return;
    m_lines[index] = std::move(text);
    Hide();
    Show();
}

void CStatusBoard::Hide() {
    if (!m_live || !m_shown) return;
    // Up to the board's first line, then clear to the end of the screen.
    WriteText(m_out, "\x1b[" + std::to_string(m_lines.size()) + "A\r\x1b[J");
    std::fflush(m_out);
    m_shown = false;
}

void CStatusBoard::Show() {
    if (!m_live || m_shown) return;
    // A line that wrapped could not be redrawn in place.
    const auto columns = static_cast<size_t>(std::max(StderrColumns() - 1, 10));
    std::string text;
    for (const std::string& line : m_lines) {
        text += Fit(line, columns);
        text += "\x1b[K\n";
    }
    WriteText(m_out, text);
    std::fflush(m_out);
    m_shown = true;
}

void CStationConsole::Print(std::string_view prefix, std::string_view line) {
    m_board.Hide();
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(line).push_back('\n');
    WriteText(stdout, text);
    std::fflush(stdout);
    m_board.Show();
}

void CStationConsole::Error(std::string_view line) {
    m_board.Hide();
    std::string text = "cartloader-cli: ";
    text.append(line).push_back('\n');
    WriteText(stderr, text);
    std::fflush(stderr);
    m_board.Show();
}
