/*
 * Measures, pads and cuts UTF-8 text by terminal columns, and tells where a line may be broken.
 * Measuring and cutting walk the text from its start, one decoded character at a time; the break
 * test decodes just the two characters around a position. Malformed text never fails: a stray or
 * cut-off byte counts as one column.
 */
#include "words/Columns.h"

namespace {

struct Character {
    size_t bytes;
    size_t columns;
};

bool Wide(char32_t c) {
    // Curly quotes (U+201C) and the ellipsis (U+2026) lie outside these ranges and count as one
    // column, though BreaksBefore treats them as Chinese punctuation.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The character at the start of `text`; a byte that starts none counts as one.
Character At(std::string_view text) {
    // Needs a text that is not empty; the loops that call it check at < text.size() first.
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // ASCII, a stray continuation byte and a character cut off by the end all advance by one byte,
    // so a walk never passes the end.
    if (bytes == 1 || bytes > text.size()) return {1, 1};
    // The mask keeps the lead byte's own bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D, which is
    // wide.
    char32_t c = lead & (0x3F >> (bytes - 1));
    for (size_t i = 1; i < bytes; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return {bytes, Wide(c) ? 2U : 1U};
}

}  // namespace

size_t Columns(std::string_view text) {
    size_t columns = 0;
    for (size_t at = 0; at < text.size();) {
        const Character c = At(text.substr(at));
        columns += c.columns;
        at += c.bytes;
    }
    return columns;
}

std::string PadToColumns(std::string_view text, size_t columns) {
    std::string padded(text);
    const size_t used = Columns(text);
    // The test also keeps the unsigned subtraction from wrapping when the text is already wider.
    if (used < columns) padded.append(columns - used, ' ');
    return padded;
}

std::string FitColumns(std::string_view text, size_t columns) {
    size_t used = 0;
    size_t at = 0;
    while (at < text.size()) {
        const Character c = At(text.substr(at));
        // A wide character is not split: "中文" in 3 columns gives "中", since 2 + 2 is more than 3.
        if (used + c.columns > columns) break;
        used += c.columns;
        at += c.bytes;
    }
    return std::string(text.substr(0, at));
}

namespace {

// Decodes as At does, but gives the bare byte where no whole character starts.
char32_t CodeAt(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (bytes == 1 || at + bytes > text.size()) return lead;
    char32_t c = lead & (0x3F >> (bytes - 1));
    for (size_t i = 1; i < bytes; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return c;
}

// Chinese punctuation that a line does not start with, or does not end with.
bool ClosesText(char32_t c) {
    return std::u32string_view(U"，。、；：）！？」』”’…").find(c) != std::u32string_view::npos;
}
bool OpensText(char32_t c) {
    return std::u32string_view(U"（「『“‘").find(c) != std::u32string_view::npos;
}

}  // namespace

bool BreaksBefore(std::string_view text, size_t at) {
    if (at == 0 || at >= text.size()) return false;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) return false;  // inside a character
    // In a run of spaces the break comes after the last one, so that no line starts with a space.
    if (text[at] == ' ') return false;
    if (text[at - 1] == ' ') return true;
    // Steps back over continuation bytes to the previous character's lead byte: in "中文" with at =
    // 3, from 2 to 0.
    size_t before = at - 1;
    while (before > 0 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80) --before;
    const char32_t previous = CodeAt(text, before);
    const char32_t next = CodeAt(text, at);
    if (ClosesText(next) || OpensText(previous)) return false;
    // "ab" stays whole, while "a中" may be broken between the two.
    return Wide(previous) || Wide(next);
}
