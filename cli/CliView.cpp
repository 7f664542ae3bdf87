#include "cli/CliView.h"

#include <utility>

CCliView::CCliView(CUiLoop& loop, CConsole& console, std::string prefix, int progressSlot)
    : CLoopView(loop), m_console(console), m_prefix(std::move(prefix)), m_slot(progressSlot) {}

void CCliView::SetLogText(const std::string& text) {
    // The log only grows; print the whole lines that are new.
    if (text.size() < m_printed) m_printed = 0;
    for (;;) {
        const size_t end = text.find('\n', m_printed);
        if (end == std::string::npos) return;
        size_t length = end - m_printed;
        if (length > 0 && text[end - 1] == '\r') --length;
        m_lines.push_back(text.substr(m_printed, length));
        m_printed = end + 1;
        m_console.Print(m_prefix, m_lines.back());
    }
}

void CCliView::SetProgressPos(int pos) {
    m_console.Progress().Set(m_slot, pos);
}
