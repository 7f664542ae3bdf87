// One TCP connection for a network port, behind the platform's sockets
// (Socket_unix.cpp, Socket_win.cpp): connect with a bound, send with a bound,
// wait for bytes with a bound, and a wake-up that another thread sets to end
// any of those waits at once. The clock that the port's bounds are measured
// on comes with the connection, so that a stand-in can keep time of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "serial/PortState.h"

class CSocket {
public:
    virtual ~CSocket() = default;

    enum class Wait { Ready, TimedOut, Woken, Failed };

    // Connects to `host`:`port` within `timeoutMs`. Null, with the reason in
    // words in `reason` ("connection refused", "no such host", ...), when it
    // does not.
    static std::unique_ptr<CSocket> Connect(const std::string& host, const std::string& port, uint32_t timeoutMs,
                                            std::string& reason);

    // Waits at most `ms` until bytes (or the end of the connection) can be read.
    virtual Wait WaitReadable(uint32_t ms) = 0;
    // Reads what is there, without waiting: the count; 0 when the far end
    // closed the connection; -1 after an error; -2 when nothing is there.
    virtual long Receive(uint8_t* buffer, size_t size) = 0;
    // Sends all `count` bytes, waiting at most `ms` for room: Ready when they
    // are all on their way, TimedOut, Woken or Failed (the connection broke).
    virtual Wait SendAll(const uint8_t* data, size_t count, uint32_t ms) = 0;

    // Says that nothing more will be sent (a half close) and waits at most
    // `ms` for the far end to close too, taking in and dropping what it sends.
    virtual void Finish(uint32_t ms) = 0;

    // From any thread: every wait returns Woken until ClearWake.
    virtual void Wake() = 0;
    virtual void ClearWake() = 0;
    virtual bool Woken() const = 0;

    // Why the connection ended, where it knows more than that it did (a TLS
    // alert); empty otherwise.
    virtual std::string Trouble() const { return {}; }

    // The clock of the waits above and a pause on it: for a connection, the
    // monotonic clock (TickMs) and a sleep.
    virtual uint32_t NowMs() { return TickMs(); }
    virtual void Pause(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};
