/*
 * Judges from environment variables alone, so it can run before Qt starts.
 */
#include "platform/DisplayCheck.h"

#include <QtGlobal>
#include <cstdlib>

bool DisplayMissing() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread yet
        // A variable set to nothing counts as unset.
        return value == nullptr || *value == '\0';
    };
    return unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM");
#else
    return false;
#endif
}
