// The words of the station's states and counts, the same in the terminal and
// in the station window: "put in", "writing 37 %", "take out ✓", "3 good, 1
// failed".
#pragma once

#include <string>

#include "station/StationEvents.h"

// `percent`: with the percentage while writing or verifying.
std::string StatusText(const BoxStatus& status, bool percent);
std::string CountsText(const BoxCounts& counts);
