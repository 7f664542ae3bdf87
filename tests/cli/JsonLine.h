// Reads one line of the station's report: a flat JSON object whose values are
// strings, numbers or null. Anything else, or anything malformed, is refused.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

struct JsonValue {
    enum class Kind { Null, String, Number } kind = Kind::Null;
    std::string text;
    double number = 0;
};

using JsonObject = std::map<std::string, JsonValue>;

class CJsonLine {
public:
    static std::optional<JsonObject> Parse(const std::string& line) {
        CJsonLine parser(line);
        JsonObject object;
        if (!parser.Object(object)) return std::nullopt;
        parser.Space();
        if (parser.m_at != line.size()) return std::nullopt;
        return object;
    }

private:
    explicit CJsonLine(const std::string& text) : m_text(text) {}

    void Space() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t')) ++m_at;
    }
    bool Take(char c) {
        Space();
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }
    bool Object(JsonObject& object) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string key;
            JsonValue value;
            if (!String(key) || !Take(':') || !Value(value)) return false;
            if (!object.emplace(key, value).second) return false;  // a key twice
        } while (Take(','));
        return Take('}');
    }
    bool Value(JsonValue& value) {
        Space();
        if (m_text.compare(m_at, 4, "null") == 0) {
            m_at += 4;
            return true;
        }
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            value.kind = JsonValue::Kind::String;
            return String(value.text);
        }
        const char* start = m_text.c_str() + m_at;
        char* end = nullptr;
        value.number = std::strtod(start, &end);
        if (end == start) return false;
        value.kind = JsonValue::Kind::Number;
        m_at += static_cast<size_t>(end - start);
        return true;
    }
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) return false;
            const char e = m_text[m_at++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (m_at + 4 > m_text.size()) return false;
                    const unsigned long code = std::strtoul(m_text.substr(m_at, 4).c_str(), nullptr, 16);
                    m_at += 4;
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    const std::string& m_text;
    size_t m_at = 0;
};
