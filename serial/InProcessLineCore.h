// Inside of an in-process line: the state both ends share, and the registry
// that finds a line by its name. Everything in the core is guarded by its
// mutex.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "serial/ByteRing.h"

// Bytes each direction holds before a writer has to wait for the reader;
// an upload packet of 255 units (4082 bytes with its header) fits.
inline constexpr size_t IN_PROCESS_QUEUE_SIZE = 4096;

struct InProcessLineCore {
    std::mutex mutex;
    std::condition_variable loaderChanged;  // the loader's end waits on this
    std::condition_variable boxChanged;     // the box's end waits on this

    CByteRing<IN_PROCESS_QUEUE_SIZE> toLoader;
    CByteRing<IN_PROCESS_QUEUE_SIZE> toBox;

    bool loaderOpen = false;     // a loader holds its end
    bool loaderSpoke = false;    // ... and has written to it since it opened
    bool loaderLeft = false;     // a loader that spoke has closed; the box has not been told
    size_t bytesBeforeLeft = 0;  // of toBox, written before that loader closed
    bool cancel = false;         // CancelWait in force on the loader's end
    bool hungUp = false;         // the box closed the line for good
    bool unplugged = false;      // the box's device is gone until it is plugged in again
    unsigned plugging = 0;       // raised each time the device comes back; a port
                                 // opened before that is dead
    bool woken = false;          // Wake: the box's waits end
    bool nudged = false;         // Nudge: the box's next wait ends once

    // Virtual time (CInProcessLine::UseVirtualTime): the loader's reads and
    // Receive's deadline run on this clock, which only the box moves on.
    bool virtualTime = false;
    bool clockStopped = false;  // CInProcessLine::StopTime: nobody moves the clock
    uint32_t virtualNowMs = 0;
    bool loaderReading = false;   // the loader waits in a read, nothing queued
    uint32_t readDeadlineMs = 0;  // ... until the clock reaches this
};

// The registry of lines by name. Registering takes the lowest free "sim:N".
std::string RegisterInProcessLine(const std::shared_ptr<InProcessLineCore>& core);
void UnregisterInProcessLine(const std::string& name);
// The line registered as `name`, or null.
std::shared_ptr<InProcessLineCore> FindInProcessLine(const std::string& name);
