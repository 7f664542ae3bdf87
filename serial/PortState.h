// An open port as the port layer holds it. Each kind of line implements these
// primitives: a tty (SerialPort_unix.cpp), a COM port (SerialPort_win.cpp), a
// line to a simulated box inside this process. CSerialPort builds the loader's
// send, receive-before-a-deadline and reset on top of them.
#pragma once

#include <cstdint>

#include "serial/SerialPort.h"

// Longest wait of a single read when nothing is queued.
inline constexpr uint32_t READ_WAIT_MS = 400;
// A write gives up after WRITE_MS_PER_BYTE * count + WRITE_MS_CONSTANT.
inline constexpr uint32_t WRITE_MS_PER_BYTE = 50;
inline constexpr uint32_t WRITE_MS_CONSTANT = 400;


struct SerialPortState {
    SerialPortState() = default;
    virtual ~SerialPortState() = default;  // releases the line
    SerialPortState(const SerialPortState&) = delete;
    SerialPortState& operator=(const SerialPortState&) = delete;

    // One read: bytes already queued (up to `outstanding`) come back at once;
    // otherwise waits at most READ_WAIT_MS for some to arrive. Getting nothing
    // is IO_OK with *got 0. A hang-up is IO_FAILED; a cancel in force is
    // IO_CANCELLED.
    virtual IoResult ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) = 0;
    // Writes all `count` bytes and waits until they have left, giving up
    // (still IO_OK) after the write timeout. IO_FAILED when the write fails or
    // the line hung up.
    virtual IoResult Write(const uint8_t* data, uint32_t count) = 0;
    // Discards the bytes that the driver still holds to send: what is left of
    // a write that gave up. The driver's own count says whether there are
    // any; bytes that have left are never taken back. (A pseudo-terminal, and
    // a COM port that wine puts on one, counts none: what was written is
    // already at the other end, which has not necessarily read it yet, and a
    // discard there would take back the frame just sent.)
    virtual void DiscardOutput() = 0;
    // Clears the line's error state and discards both queues: stale input,
    // and the output as DiscardOutput does.
    virtual void Reset() = 0;
    // From any thread: a pending or later ReadOnce or Write returns
    // IO_CANCELLED at once, until ClearCancel.
    virtual void CancelWait() = 0;
    virtual void ClearCancel() = 0;
    // Milliseconds of the clock that Receive's deadline is measured on: TickMs
    // for a device; a line may keep a clock of its own (InProcessLine.h).
    virtual uint32_t NowMs() = 0;
};

// Milliseconds of a monotonic clock, wrapping like a 32-bit tick counter.
uint32_t TickMs();

// The platform's port: opens the device that `portName` stands for and sets
// it to `line`, as CSerialPort::Open describes.
PortOpenResult OpenDevice(PortHandle* phPort, const std::string& portName,
                          const LineSettings& line);
