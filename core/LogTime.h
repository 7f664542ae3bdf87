// The time stamps of the log: "%A, %B %d, %Y, %H-%M-%S！" in local time with
// English day and month names, whatever the machine's language.
#pragma once

#include <ctime>
#include <string>

// Converts to the machine's local time; false when it cannot (platform seam).
bool ToLocalTime(std::time_t time, std::tm* local);

// "Wednesday, June 01, 2005, 14-30-05！", or "" when the time cannot be converted.
std::string FormatLogTime(std::time_t time);
