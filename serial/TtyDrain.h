// The wait for a frame to leave a tty, bounded and cut by a cancel. tcdrain
// would wait without end for a device that stops taking bytes (a USB adapter
// whose far side stalls) and nothing but a signal cuts it short.
#pragma once

#include <cstdint>

enum class DrainEnd {
    Sent,       // the driver holds nothing more to send (or cannot tell)
    GaveUp,     // the bound passed with bytes still queued
    Cancelled,  // the wake descriptor became readable
};

// Bytes that the driver of `fd` still holds to send (TIOCOUTQ); 0 when it
// cannot tell.
using QueuedBytesFn = int (*)(int fd);
int TtyQueuedBytes(int fd);

// Waits until `queued(fd)` comes to 0, `wake` becomes readable or the
// monotonic clock (milliseconds, as TickMs) passes `untilMs`. Each wait is
// about the time the queued bytes take at `baudRate`, so that nothing spins.
DrainEnd WaitUntilSent(int fd, QueuedBytesFn queued, int wake, int64_t untilMs, uint32_t baudRate);
