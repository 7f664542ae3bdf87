#include "serial/TtyDrain.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int TtyQueuedBytes(int fd) {
    // What the driver holds; the last bytes in an adapter's or a UART's own
    // FIFO leave within a couple of milliseconds and are not waited for (the
    // transmitter-empty flag is not to be trusted: an FTDI adapter may never
    // report it).
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return queued;
}

DrainEnd WaitUntilSent(int fd, QueuedBytesFn queued, int wake, int64_t untilMs, uint32_t baudRate) {
    const int64_t bitsPerSecond = baudRate > 0 ? baudRate : 115200;
    for (;;) {
        const int left = queued(fd);
        if (left <= 0) return DrainEnd::Sent;
        const int64_t now = MonotonicMs();
        if (now >= untilMs) return DrainEnd::GaveUp;
        // Ten bits a byte on the line; at least a millisecond a turn.
        const int64_t takes = std::max<int64_t>(1, int64_t{left} * 10 * 1000 / bitsPerSecond);
        pollfd waker{wake, POLLIN, 0};
        const int ready = poll(&waker, 1, static_cast<int>(std::min(takes, untilMs - now)));
        if (ready < 0 && errno != EINTR) return DrainEnd::GaveUp;
        if (ready > 0 && (waker.revents & POLLIN) != 0) return DrainEnd::Cancelled;
    }
}
