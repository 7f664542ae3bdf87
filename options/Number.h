// Whole numbers as every option of the programs takes them.
#pragma once

#include <cstdint>
#include <string_view>

namespace options {

// `text` as a whole number: decimal, or hex after "0x" (always hex when
// `hex`). False when `text` is not one, or is above `max`.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value, bool hex = false);

}  // namespace options
