/*
 * Turns station events into console output: a state change rewrites that box's row, a log line is
 * printed behind its port's prefix, and problems go out as errors. The constructor reserves a row
 * for each port and fixes the prefixes and column width, so the box index of later calls is the
 * position in that port list.
 */
#include "cli/StationConsole.h"

#include <algorithm>

#include "words/Columns.h"
#include "station/StationWords.h"
#include "words/StationTexts.h"

CStationConsole::CStationConsole(CConsole& console, const std::vector<std::string>& ports)
    : m_console(console) {
    m_console.KeepRows(ports.size());
    for (const std::string& port : ports) {
        m_prefixes.push_back("[" + port + "] ");
        // With /dev/ttyUSB0 and /dev/ttyUSB10 the width ends at 13, and the first name gets one
        // space of padding.
        m_portWidth = std::max(m_portWidth, Columns(port));
    }
}

void CStationConsole::BoxChanged(size_t box, const BoxState& state, bool event) {
    std::string port = state.port;
    if (m_console.Live()) port = PadToColumns(port, m_portWidth);
    // Plain lines come once per state, so without the percentage.
    std::string status = StatusText(state.status, m_console.Live());
    // Padding only matters for live rows, which stand under each other; it keeps the counts in one
    // column.
    if (m_console.Live()) status = PadToColumns(status, 24);
    m_console.SetRow(box, port + "  " + status + "  " + CountsText(state.counts), event);
}

void CStationConsole::BoxLine(size_t box, const std::string& line) {
    m_console.Print(m_prefixes[box], line);
}

void CStationConsole::StationProblem(const std::string& text) {
    m_console.Error(text);
}

void CStationConsole::ReportChanged(const ReportNews& news) {
    m_console.Error(ReportNewsText(news));
}

void CStationConsole::PrintSummary(const CStation& station) {
    m_console.Hide();
    const std::string total(Say(StationText::Total));
    // The word for the total can be wider than every port name, so it takes part in the width.
    const size_t width = std::max(m_portWidth, Columns(total));
    m_console.Print("", Say(StationText::Summary));
    for (const BoxState& box : station.Boxes()) {
        m_console.Print("  ", PadToColumns(box.port, width) + "  " + CountsText(box.counts));
    }
    m_console.Print("  ", PadToColumns(total, width) + "  " + CountsText(station.Totals()));
}

void CStationConsole::PrintUnwritten(const CReportWriter& report) {
    const std::vector<std::string> lines = report.UnwrittenLines();
    if (lines.empty()) return;
    m_console.Error(Say(StationText::UnwrittenLines, lines.size(), report.Path(), report.Reason()));
    for (const std::string& line : lines) m_console.Print("", line);
}
