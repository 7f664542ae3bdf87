#include "options/Number.h"

#include <charconv>

namespace options {

bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value, bool hex) {
    int base = hex ? 16 : 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

}  // namespace options
