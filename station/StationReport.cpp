#include "station/StationReport.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

// Keeps the fields in the order they are given.
using Json = nlohmann::ordered_json;

Json TextOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// Seconds to the millisecond (a value that is not finite comes out as null).
Json SecondsOrNull(const std::optional<double>& seconds) {
    if (!seconds) return nullptr;
    return std::round(*seconds * 1000.0) / 1000.0;
}

}  // namespace

std::string ReportLine(const ReportEntry& entry) {
    const Json line = {
        {"time", entry.time},
        {"port", entry.port},
        {"image", entry.image},
        {"sha256", entry.sha256},
        {"cartridge", TextOrNull(entry.cartridge)},
        {"result", entry.result},
        {"failure", TextOrNull(entry.failure)},
        {"write_s", SecondsOrNull(entry.writeSeconds)},
        {"verify_s", SecondsOrNull(entry.verifySeconds)},
        // Added last, after the fields that scripts already read.
        {"failure_kind", TextOrNull(entry.failureKind)},
    };
    // One line, no spaces; text stays UTF-8, and bytes that are not UTF-8 (a
    // path may hold any) become U+FFFD rather than an exception.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string UtcNowText() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss clock{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()),
                  static_cast<int>(clock.subseconds().count()));
    return text;
}

namespace {

// A report line is a few hundred bytes; a last line longer than this is no
// line of a report.
constexpr uint64_t kLongestLine = 64 * 1024;
constexpr size_t kBlock = 4096;

// Where the last line of a file of `size` bytes starts: after its last line
// end before `size - 1`, or at 0.
bool LastLineStart(CReportFile& file, uint64_t size, uint64_t& start) {
    uint64_t end = size - 1;  // the last byte is no line end: the caller looked
    std::string block;
    while (end > 0) {
        const uint64_t from = end > kBlock ? end - kBlock : 0;
        if (!file.ReadAt(from, static_cast<size_t>(end - from), block)) return false;
        const size_t at = block.rfind('\n');
        if (at != std::string::npos) {
            start = from + at + 1;
            return true;
        }
        end = from;
    }
    start = 0;
    return true;
}

bool IsJsonObject(const std::string& text) {
    const Json value = Json::parse(text, nullptr, false);
    return value.is_object();
}

}  // namespace

bool CReportAppender::Mend(ReportMend& mend, std::string& error) {
    mend = {};
    CReportFile file;
    uint64_t size = 0;
    FileIdentity identity;
    std::string last;
    bool ok = file.Open(m_path) && file.Stat(size, identity);
    if (ok && size > 0) ok = file.ReadAt(size - 1, 1, last);
    if (ok && !last.empty() && last != "\n") {
        uint64_t start = 0;
        std::string line;
        ok = LastLineStart(file, size, start);
        const bool shortEnough = size - start <= kLongestLine;
        if (ok && shortEnough) ok = file.ReadAt(start, static_cast<size_t>(size - start), line);
        if (ok && shortEnough && IsJsonObject(line)) {
            mend.kind = ReportMend::Kind::Ended;
            ok = file.Append("\n");
            size += 1;
        } else if (ok) {
            mend.kind = ReportMend::Kind::Cut;
            mend.bytes = size - start;
            ok = file.CutTo(start);
            size = start;
        }
        ok = ok && file.Sync();
    }
    if (!ok) {
        error = file.Error();
        return false;
    }
    file.Close();
    m_known = true;
    m_identity = identity;
    m_end = size;
    m_torn = false;
    return true;
}

bool CReportAppender::Append(const std::string& line, bool& replaced, std::string& error) {
    replaced = false;
    // A line that an earlier try could not take back off goes first.
    ReportMend mend;
    if (m_torn && !Mend(mend, error)) return false;
    CReportFile file;
    uint64_t size = 0;
    FileIdentity identity;
    if (!file.Open(m_path) || !file.Stat(size, identity)) {
        error = file.Error();
        return false;
    }
    const std::string text = line + "\n";
    if (!file.Append(text) || !file.Sync()) {
        error = file.Error();
        // No part of the line stays behind: the file ends where it did (or
        // is mended before the next line when it cannot be cut now).
        m_torn = !file.CutTo(size) || !file.Sync();
        return false;
    }
    // On the disk now, whatever closing it says.
    file.Close();
    replaced = m_known && (identity != m_identity || size < m_end);
    m_known = true;
    m_identity = identity;
    m_end = size + text.size();
    return true;
}
