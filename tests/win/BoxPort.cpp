/*
 * Finds a test's COM port through the environment and watches its receive queue.
 */
#include "BoxPort.h"

#include <cstdlib>
#include <thread>

#include "serial/ComPort_win.h"

std::string BoxPort(const char* variable) {
    const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe): read only
    return value != nullptr ? value : "";
}

// `port` must be a CComPort: static_cast does not check it.
HANDLE Win32Handle(PortHandle port) {
    return static_cast<CComPort*>(port)->Handle();
}

// Polls cbInQue, which takes nothing out of the queue, so the bytes are still there to read
// afterwards.
bool WaitQueued(PortHandle port, DWORD count, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (ClearCommError(Win32Handle(port), &errors, &status) && status.cbInQue >= count) {
            return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
