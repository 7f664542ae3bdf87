// Reads the station's report strictly: every line one JSON object
// (nlohmann::json::parse, which refuses what is not JSON: nan, a lone
// surrogate, bytes that are not UTF-8, a second value on the line), with the
// report's fields in their order and of their types. Whatever is off fails the
// test with the line.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Keeps the fields in the order of the line.
using JsonObject = nlohmann::ordered_json;

// `line` parsed, or nothing (and a test failure that shows it) when it is not
// one JSON object.
inline std::optional<JsonObject> ParseJsonLine(const std::string& line) {
    try {
        JsonObject value = JsonObject::parse(line);
        if (value.is_object()) return value;
        ADD_FAILURE() << "not a JSON object: " << line;
    } catch (const JsonObject::exception& e) {
        ADD_FAILURE() << "not JSON (" << e.what() << "): " << line;
    }
    return std::nullopt;
}

// The report's fields in the order of every line, and what each may hold.
enum class ReportField { Text, TextOrNull, SecondsOrNull };

struct ReportFieldSpec {
    const char* name;
    ReportField kind;
};

inline constexpr ReportFieldSpec kReportFields[] = {
    {"time", ReportField::Text},           {"port", ReportField::Text},
    {"image", ReportField::Text},          {"sha256", ReportField::Text},
    {"cartridge", ReportField::TextOrNull}, {"result", ReportField::Text},
    {"failure", ReportField::TextOrNull},  {"write_s", ReportField::SecondsOrNull},
    {"verify_s", ReportField::SecondsOrNull}, {"failure_kind", ReportField::TextOrNull},
};

// Whether `entry` has exactly the report's fields, in order and of their types
// (seconds are numbers of at least 0); a test failure for each that is off.
inline bool IsReportEntry(const JsonObject& entry, const std::string& line) {
    bool ok = entry.size() == std::size(kReportFields);
    EXPECT_TRUE(ok) << entry.size() << " fields: " << line;
    auto field = entry.items().begin();
    for (const ReportFieldSpec& spec : kReportFields) {
        if (field == entry.items().end()) break;
        const JsonObject& value = field.value();
        bool typed = false;
        switch (spec.kind) {
            case ReportField::Text:
                typed = value.is_string();
                break;
            case ReportField::TextOrNull:
                typed = value.is_string() || value.is_null();
                break;
            case ReportField::SecondsOrNull:
                typed = value.is_null() || (value.is_number() && value.get<double>() >= 0);
                break;
        }
        EXPECT_EQ(field.key(), spec.name) << line;
        EXPECT_TRUE(typed) << spec.name << " is " << value.type_name() << ": " << line;
        ok = ok && typed && field.key() == spec.name;
        ++field;
    }
    return ok;
}

// The lines of the report at `path`, each parsed strictly and checked.
inline std::vector<JsonObject> ReadReport(const std::filesystem::path& path) {
    std::vector<JsonObject> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto entry = ParseJsonLine(line);
        if (entry && IsReportEntry(*entry, line)) entries.push_back(*entry);
    }
    return entries;
}

// The string `key` holds: "<missing>" or "<not a string>" (and a test failure)
// otherwise.
inline std::string Text(const JsonObject& entry, const std::string& key) {
    const auto found = entry.find(key);
    if (found == entry.end()) {
        ADD_FAILURE() << key << " is missing: " << entry.dump();
        return "<missing>";
    }
    if (!found->is_string()) {
        ADD_FAILURE() << key << " is " << found->type_name() << ", not a string: " << entry.dump();
        return "<not a string>";
    }
    return found->get<std::string>();
}

inline bool IsNull(const JsonObject& entry, const std::string& key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_null();
}

inline bool IsSeconds(const JsonObject& entry, const std::string& key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_number() && found->get<double>() >= 0;
}
