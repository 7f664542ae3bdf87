// What the benchmarks of a station's shift share: the quick operator, the
// small image, the window's environment without a display, and the report
// followed line by line as the station writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// 8 KiB: a shift of quick swaps is the swaps, not the line.
inline constexpr uint32_t kShiftBlocks = 16;
// Takes each cartridge out as soon as the loader is done with it and puts the
// next one in at once.
inline constexpr const char* kQuickOperator = "used:out,0s:in,loop";

// The station window without a display, its settings in `home` rather than
// the user's.
std::vector<std::string> WindowEnvironment(const std::string& home);

// Counts the lines of a report that another process appends to, reading only
// what was added since the last look.
class CReportLines {
public:
    explicit CReportLines(std::string path) : m_path(std::move(path)) {}
    ~CReportLines();
    CReportLines(const CReportLines&) = delete;
    CReportLines& operator=(const CReportLines&) = delete;

    // The whole lines so far.
    long Count();

private:
    std::string m_path;
    int m_fd = -1;
    long m_lines = 0;
};

}  // namespace bench
