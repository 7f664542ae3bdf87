/*
 * Builds the environment for a station window without a display and counts the lines of a growing
 * report.
 */
#include "bench/StationShift.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace bench {

std::vector<std::string> WindowEnvironment(const std::string& home) {
    return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + home, "XDG_RUNTIME_DIR=" + home};
}

CReportLines::~CReportLines() {
    if (m_fd >= 0) ::close(m_fd);
}

long CReportLines::Count() {
    // Opened once and kept, so each read resumes where the last ended; until the file opens, the
    // count stays 0.
    if (m_fd < 0) m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return m_lines;
    char buffer[16384];
    ssize_t got = 0;
    while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
        m_lines += std::count(buffer, buffer + got, '\n');
    }
    return m_lines;
}

}  // namespace bench
