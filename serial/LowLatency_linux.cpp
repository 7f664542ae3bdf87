// ASYNC_LOW_LATENCY through TIOCGSERIAL / TIOCSSERIAL.
#include <linux/serial.h>
#include <sys/ioctl.h>

#include "serial/LowLatency.h"

bool RequestLowLatency(int fd) {
    serial_struct settings{};
    // The current settings are read first because TIOCSSERIAL takes the whole struct, so only the
    // one flag differs when it is written back.
    if (ioctl(fd, TIOCGSERIAL, &settings) != 0) return false;
    if ((settings.flags & ASYNC_LOW_LATENCY) != 0) return false;  // nothing to undo later
    settings.flags |= static_cast<int>(ASYNC_LOW_LATENCY);
    return ioctl(fd, TIOCSSERIAL, &settings) == 0;
}

void RestoreLatency(int fd) {
    serial_struct settings{};
    if (ioctl(fd, TIOCGSERIAL, &settings) != 0) return;
    // Clears the flag whoever set it, so a call without a true RequestLowLatency would switch off
    // a mode that was on before.
    settings.flags &= ~static_cast<int>(ASYNC_LOW_LATENCY);
    (void)ioctl(fd, TIOCSSERIAL, &settings);
}

int LowLatencyState(int fd) {
    serial_struct settings{};
    if (ioctl(fd, TIOCGSERIAL, &settings) != 0) return -1;
    return (settings.flags & ASYNC_LOW_LATENCY) != 0 ? 1 : 0;
}
