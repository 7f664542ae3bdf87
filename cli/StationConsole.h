// The station in a terminal: one live row per box (or a plain line each time
// a box's state changes), the boxes' log lines after their port, problems
// and the report's news on standard error, and the summary at the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/Console.h"
#include "station/Station.h"
#include "station/StationEvents.h"

class CStationConsole : public IStationEvents {
public:
    CStationConsole(CConsole& console, const std::vector<std::string>& ports);

    void BoxChanged(size_t box, const BoxState& state, bool event) override;
    void BoxLine(size_t box, const std::string& line) override;
    void BoxCartridge(size_t, const CartridgeRecord&) override {}
    void StationProblem(const std::string& text) override;
    void ReportChanged(const ReportNews& news) override;
    void StationEnded() override {}

    // Takes the rows away and prints each box's counts and the total.
    void PrintSummary(const CStation& station);
    // The last resort for report lines that no file took: standard error
    // says so, and the lines follow on standard output, in order, as they
    // would have been in the report.
    void PrintUnwritten(const CReportWriter& report);

private:
    CConsole& m_console;
    std::vector<std::string> m_prefixes;  // "[/dev/ttyUSB0] "
    size_t m_portWidth = 0;
};
