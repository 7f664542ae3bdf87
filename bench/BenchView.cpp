/*
 * Keeps the log pane as one string and reports each line once it is complete. Both log setters end
 * in ReportNewLines, which scans on from m_seen, so a line that arrives in pieces is reported when
 * its CR LF comes.
 */
#include "bench/BenchView.h"

namespace bench {

namespace {
constexpr std::string_view kEol = "\r\n";
}

void CBenchView::SetLogText(const std::string& text) {
    m_log.assign(text);  // reuses the capacity: allocates only while the log grows
    // A text shorter than what was reported is a new log, so reporting restarts at its beginning.
    if (m_seen > m_log.size()) m_seen = 0;
    ReportNewLines();
}

void CBenchView::AppendLogText(std::string_view text) {
    m_log.append(text);
    ReportNewLines();
}

void CBenchView::ReportNewLines() {
    const std::string_view log = m_log;
    for (;;) {
        const size_t end = log.find(kEol, m_seen);
        if (end == std::string_view::npos) break;
        const std::string_view line = log.substr(m_seen, end - m_seen);
        m_seen = end + kEol.size();
        if (onLogLine) onLogLine(line);
    }
}

void CBenchView::SetProgressPos(int pos) {
    ++m_progressUpdates;
    if (onProgress) onProgress(pos);
}

bool CBenchView::LogHasLine(std::string_view line) const {
    const std::string_view log = m_log;
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find(kEol, start);
        // The last line may still lack its CR LF.
        if (end == std::string_view::npos) end = log.size();
        if (log.substr(start, end - start) == line) return true;
        start = end + kEol.size();
    }
    return false;
}

}  // namespace bench
