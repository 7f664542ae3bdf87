/*
 * Appends one line to the report and reports success only after fsync and close have both worked;
 * an empty line writes nothing but still creates a missing file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "station/StationReport.h"

bool AppendReportLine(const std::string& path, const std::string& line, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::system_category().message(errno);
        return false;
    }
    const std::string text = line.empty() ? std::string() : line + "\n";
    size_t done = 0;
    bool ok = true;
    // write() may take only part of the text: the next round goes on at `done`, and an interrupted
    // call is tried again.
    while (ok && done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) done += static_cast<size_t>(put);
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) error = std::system_category().message(errno);
    if (::close(fd) != 0 && ok) {
        error = std::system_category().message(errno);
        ok = false;
    }
    return ok;
}
