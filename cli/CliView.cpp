#include "cli/CliView.h"

#include <utility>

CCliView::CCliView(CUiLoop& loop, CConsole& console, std::string prefix, int progressSlot)
    : CLoopView(loop), m_console(console), m_prefix(std::move(prefix)), m_slot(progressSlot) {}

void CCliView::SetLogText(const std::string& text) {
    m_unprinted = text;
    PrintWholeLines();
}

void CCliView::AppendLogText(std::string_view text) {
    m_unprinted.append(text);
    PrintWholeLines();
}

void CCliView::PrintWholeLines() {
    size_t printed = 0;
    for (;;) {
        const size_t end = m_unprinted.find('\n', printed);
        if (end == std::string::npos) break;
        size_t length = end - printed;
        if (length > 0 && m_unprinted[end - 1] == '\r') --length;
        m_lines.push_back(m_unprinted.substr(printed, length));
        printed = end + 1;
        m_console.Print(m_prefix, m_lines.back());
    }
    m_unprinted.erase(0, printed);
}

void CCliView::SetProgressPos(int pos) {
    m_console.Progress().Set(m_slot, pos);
}
