/*
 * Cuts the log text into whole lines, keeps and prints each one, and passes progress on to this
 * port's slot.
 */
#include "cli/CliView.h"

#include <utility>

#include "console/WholeLines.h"

CCliView::CCliView(CUiLoop& loop, CConsole& console, std::string prefix, int progressSlot)
    : CLoopView(loop), m_console(console), m_prefix(std::move(prefix)), m_slot(progressSlot) {}

void CCliView::SetLogText(const std::string& text) {
    // Drops the unfinished end of the old text; lines already printed stay in m_lines, and the new
    // text's lines join them.
    m_unprinted.clear();
    AppendLogText(text);
}

void CCliView::AppendLogText(std::string_view text) {
    TakeWholeLines(m_unprinted, text, [this](std::string line) {
        m_lines.push_back(std::move(line));
        m_console.Print(m_prefix, m_lines.back());
    });
}

void CCliView::SetProgressPos(int pos) {
    m_console.Progress().Set(m_slot, pos);
}
