// Local time from the system's time zone settings (Win32), not from the C
// runtime, whose idea of the zone comes from the TZ variable.
#include <windows.h>

#include "core/LogTime.h"

bool ToLocalTime(std::time_t time, std::tm* local) {
    if (time < 0) return false;
    constexpr uint64_t kTicksPerSecond = 10'000'000;
    constexpr uint64_t kEpochTicks = 116'444'736'000'000'000;  // 1601 to 1970
    const uint64_t ticks = static_cast<uint64_t>(time) * kTicksPerSecond + kEpochTicks;
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME here{};
    if (!FileTimeToSystemTime(&utc, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &here)) {
        return false;
    }
    *local = std::tm{};
    local->tm_year = here.wYear - 1900;
    local->tm_mon = here.wMonth - 1;
    local->tm_mday = here.wDay;
    local->tm_hour = here.wHour;
    local->tm_min = here.wMinute;
    local->tm_sec = here.wSecond;
    local->tm_wday = here.wDayOfWeek;
    return true;
}
