// The station's report: one JSON object per cartridge, one line each,
// appended to a file and brought to the disk before the next one.
#pragma once

#include <optional>
#include <string>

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

// Appends `line` and a line end to the file at `path` (UTF-8), creating it,
// and waits until it is on the disk. An empty `line` writes nothing: only
// tells whether the file can be appended to. False with the reason in `error`.
bool AppendReportLine(const std::string& path, const std::string& line, std::string& error);
