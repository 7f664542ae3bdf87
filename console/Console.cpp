/*
 * Prints lines and redraws the live area around them: Write takes the progress line and the rows
 * away, writes, then puts both back. Rows are drawn first and taken away last, because HideRows
 * counts its way up from the line under them. Without a terminal nothing is redrawn, and SetRow
 * prints plain lines instead.
 */
#include "console/Console.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "words/Columns.h"
#include "console/Terminal.h"

CConsole::CConsole(bool terminal) : m_terminal(terminal), m_progress(terminal, stderr) {}

void CConsole::KeepRows(size_t count) {
    // Must come before the assign: HideRows moves up by the old number of rows.
    HideRows();
    m_rows.assign(count, {});
}

void CConsole::Print(std::string_view prefix, std::string_view line) {
    Write(stdout, prefix, line);
}

void CConsole::Error(std::string_view line) {
    Write(stderr, "cartloader-cli: ", line);
}

void CConsole::Write(std::FILE* stream, std::string_view prefix, std::string_view line) {
    Hide();
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(line).push_back('\n');
    WriteText(stream, text);
    // Flushed before the live area returns, or a buffered stdout line could land inside it.
    std::fflush(stream);
    Show();
}

void CConsole::SetRow(size_t index, std::string text, bool event) {
    if (!m_terminal) {
        if (event) {
            WriteText(stderr, text + "\n");
            std::fflush(stderr);
        }
        return;
    }
    if (m_rows[index] == text) return;
    m_rows[index] = std::move(text);
    Hide();
    Show();
}

// The progress line stands below the rows, on the terminal's last line.
void CConsole::Hide() {
    m_progress.Hide();
    HideRows();
}

void CConsole::Show() {
    ShowRows();
    m_progress.Show();
}

void CConsole::HideRows() {
    if (!m_terminal || !m_rowsShown) return;
    // Up to the first row, then clear to the end of the screen.
    WriteText(stderr, "\x1b[" + std::to_string(m_rows.size()) + "A\r\x1b[J");
    std::fflush(stderr);
    m_rowsShown = false;
}

void CConsole::ShowRows() {
    if (!m_terminal || m_rowsShown || m_rows.empty()) return;
    // A row that wrapped could not be redrawn in place.
    const auto columns = static_cast<size_t>(std::max(StderrColumns() - 1, 10));
    std::string text;
    for (const std::string& row : m_rows) {
        text += FitColumns(row, columns);
        // The line feed after each row leaves the cursor, after 3 rows, 3 lines below the first:
        // the distance HideRows moves back up.
        text += "\x1b[K\n";
    }
    WriteText(stderr, text);
    std::fflush(stderr);
    m_rowsShown = true;
}
