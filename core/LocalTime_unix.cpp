/*
 * Local time through localtime_r, which fills the caller's own tm; false when it cannot convert.
 */
#include "core/LogTime.h"

bool ToLocalTime(std::time_t time, std::tm* local) {
    return localtime_r(&time, local) != nullptr;
}
