// The station's report: one JSON object per cartridge, one line each,
// appended to a file and brought to the disk before the next one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "station/ReportFile.h"

struct ReportEntry {
    std::string time;  // UTC, ISO 8601 with milliseconds
    std::string port;
    std::string image;
    std::string sha256;
    std::string cartridge;  // empty: not known
    std::string result;     // good, failed, interrupted, not written
    std::string failure;    // the log's line that says why (in Chinese); empty: none
    std::optional<double> writeSeconds;
    std::optional<double> verifySeconds;
    std::string failureKind;  // "not-child-cartridge", ...: the same in every language; empty: none
};

// The entry as one line of JSON (without the line end).
std::string ReportLine(const ReportEntry& entry);
// Now as "2024-05-01T10:00:00.123Z".
std::string UtcNowText();

// How the end of a report was made whole before a run's first line went in.
struct ReportMend {
    enum class Kind {
        Whole,  // it ended with a line end, or was empty or new: nothing done
        Ended,  // its last line was a whole JSON object without its line end: the line end added
        Cut,    // its last line was torn (a crash, another program): cut off, the file
                // ends with the whole line before it
    };
    Kind kind = Kind::Whole;
    uint64_t bytes = 0;  // Cut: how many bytes were cut off
};

// The report at one path, one line at a time, each opened by the path (a
// file removed meanwhile is made again) and closed again after it.
class CReportAppender {
public:
    explicit CReportAppender(std::string path) : m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }

    // Makes the file end with a whole line (ReportMend), creating it when
    // missing, and brings that to the disk. False with the system's reason.
    bool Mend(ReportMend& mend, std::string& error);
    // Appends `line` and its line end in one write and waits until they are
    // on the disk. When they do not go out whole (a full disk, a medium that
    // fails), the file is cut back to the length it had, so that it still
    // ends with the last whole line, and false comes with the system's
    // reason. `replaced`: since the last line this appender wrote, the file
    // was removed and made again, or cut: the lines before are not in it.
    bool Append(const std::string& line, bool& replaced, std::string& error);

private:
    std::string m_path;
    // The file as the last line left it.
    bool m_known = false;
    FileIdentity m_identity;
    uint64_t m_end = 0;
    bool m_torn = false;  // a line that failed may be partly in the file: mend first
};
