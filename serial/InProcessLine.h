// A serial line whose two ends live in this process: the simulated box holds
// one end (a CInProcessLine), the loader opens the other with CSerialPort::Open
// under the line's name, "sim:1", "sim:2", ... The name stays registered as
// long as the box's end exists. The loader's end behaves as a serial port
// does: a read returns at once with what is queued or waits at most
// READ_WAIT_MS, a write gives up after its write timeout, a cancel ends a
// wait at once, and the box hanging up makes every call fail.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serial/SerialPort.h"

// Names that start with this are in-process lines, never devices.
inline constexpr std::string_view IN_PROCESS_LINE_PREFIX = "sim:";

struct InProcessLineCore;

// The box's end. One thread reads, writes, waits and hangs up; Wake may come
// from any thread, the destructor once that thread no longer uses the line.
class CInProcessLine {
public:
    // Registers the line under the lowest free name "sim:N".
    CInProcessLine();
    // Hangs up and gives the name back.
    ~CInProcessLine();
    CInProcessLine(const CInProcessLine&) = delete;
    CInProcessLine& operator=(const CInProcessLine&) = delete;

    [[nodiscard]] const std::string& Name() const { return m_name; }

    // What Read found.
    enum class Taken {
        Bytes,       // `count` bytes from the loader
        Nothing,     // nothing queued now
        LoaderLeft,  // the loader closed its end after it had written to it;
                     // told once, after the last byte it wrote
    };
    struct ReadResult {
        Taken taken = Taken::Nothing;
        size_t count = 0;
    };

    // Waits until Read has something to tell, there is room to Write (when
    // `wantRoom`), Wake was called or `deadline` passed (none: no limit); on
    // virtual time that is not stopped also while LoaderWaiting. False once
    // Wake has been called.
    bool Wait(std::optional<std::chrono::steady_clock::time_point> deadline, bool wantRoom);
    // Takes up to `capacity` bytes that the loader wrote; never waits.
    ReadResult Read(uint8_t* buffer, size_t capacity);
    // Queues as many of `count` bytes for the loader as there is room for and
    // returns that number (0: full); never waits. With no loader on the line,
    // or after HangUp, the bytes are lost, as on a cable with nothing plugged in.
    size_t Write(const uint8_t* data, size_t count);
    // Closes the line for good: the loader's reads and writes fail from now on
    // and the name can no longer be opened.
    void HangUp();
    // The device goes away as with a pulled cable: the loader's open port
    // fails from now on and the name opens nothing, until Replug.
    void Unplug();
    // The device is back under the same name, empty; a port opened before
    // Unplug stays dead, the loader has to open the name again.
    void Replug();
    // Ends a pending Wait, and every later one, at once.
    void Wake();
    // Ends the pending Wait, or else the next one, once (it returns true).
    void Nudge();

    // Virtual time, for a box that plays its part step by step (the fuzz
    // tests): from now on the loader's reads wait on a clock that only
    // AdvanceTime moves, and Receive measures its deadline on it, so a box
    // that stays silent for minutes costs no real time. A read with nothing
    // queued waits until bytes come, the clock passes its READ_WAIT_MS, a
    // cancel or a hang-up. The write timeout stays on the real clock. Call
    // while the loader is not in a read.
    void UseVirtualTime();
    // Virtual time that nobody moves on, for a box that answers in its own
    // time: a read with nothing queued waits until bytes come, a cancel or a
    // hang-up, and Receive's deadline never passes, so no reply is ever too
    // late for the loader however long the box or the machine takes. The
    // box's waits do not end for the loader's reads. Call before the loader
    // opens the line.
    void StopTime();
    // Moves the virtual clock on by `ms`.
    void AdvanceTime(uint32_t ms);
    // On virtual time: the loader waits in a read with nothing queued, so the
    // next thing it sees is what the box does now. Stays true until the box
    // writes or the clock passes the read's wait.
    [[nodiscard]] bool LoaderWaiting() const;

private:
    std::shared_ptr<InProcessLineCore> m_core;
    std::string m_name;
};

// CSerialPort::Open on a name with IN_PROCESS_LINE_PREFIX: opens the loader's
// end exclusively. Opened, else InUse when the loader's end is held, and
// NoSuchPort when there is no such line or it is hung up or unplugged.
PortOpenResult OpenInProcessLine(PortHandle* phPort, const std::string& name);
