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
