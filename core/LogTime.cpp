#include "core/LogTime.h"

#include <cstdio>

namespace {

// strftime's %A and %B in the "C" locale. Spelled out here because the window
// toolkit switches the process to the user's locale, which would translate them.
constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",
                                   "May",     "June",     "July",      "August",
                                   "September", "October", "November", "December"};

}  // namespace

std::string FormatLogTime(std::time_t time) {
    std::tm local{};
    if (!ToLocalTime(time, &local)) return {};
    if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) return {};
    char text[128];
    const int length =
        std::snprintf(text, sizeof text, "%s, %s %02d, %d, %02d-%02d-%02d\xEF\xBC\x81",
                      kDays[local.tm_wday], kMonths[local.tm_mon], local.tm_mday,
                      local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    if (length < 0 || static_cast<size_t>(length) >= sizeof text) return {};
    return {text, static_cast<size_t>(length)};
}
