#include "station/StationReport.h"

#include <chrono>
#include <cstdio>

namespace {

// Bytes of the UTF-8 sequence that starts at `at`, or 0 when it is not one.
size_t Utf8Length(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

// A JSON string; bytes that are not UTF-8 (a path may hold any) become U+FFFD.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const size_t length = Utf8Length(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string TextOrNull(const std::string& text) {
    return text.empty() ? "null" : Quoted(text);
}

std::string SecondsOrNull(const std::optional<double>& seconds) {
    if (!seconds) return "null";
    char number[32];
    std::snprintf(number, sizeof number, "%.3f", *seconds);
    return number;
}

}  // namespace

std::string ReportLine(const ReportEntry& entry) {
    return "{\"time\":" + Quoted(entry.time) + ",\"port\":" + Quoted(entry.port) +
           ",\"image\":" + Quoted(entry.image) + ",\"sha256\":" + Quoted(entry.sha256) +
           ",\"cartridge\":" + TextOrNull(entry.cartridge) + ",\"result\":" + Quoted(entry.result) +
           ",\"failure\":" + TextOrNull(entry.failure) +
           ",\"write_s\":" + SecondsOrNull(entry.writeSeconds) +
           ",\"verify_s\":" + SecondsOrNull(entry.verifySeconds) + "}";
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
