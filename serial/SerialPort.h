// The serial link: open and configure a port, send a buffer, receive an exact
// number of bytes before a deadline, reset the line. Knows nothing of frames.
#pragma once

#include <cstdint>
#include <string>

// An open port as the platform layer holds it (on POSIX: the tty descriptor and
// a wake-up descriptor; on Windows: the port's handle and a stop event; either
// lets another thread end a pending wait at once).
struct SerialPortState;
using PortHandle = SerialPortState*;
inline constexpr PortHandle INVALID_PORT_HANDLE = nullptr;

// Results of Send and Receive.
enum IoResult : int {
    IO_OK = 0,         // all bytes written, or all wanted bytes received
    IO_FAILED = 1,     // a write or read failed, the line hung up, or no port
    IO_TIMEOUT = 2,    // the deadline passed before all wanted bytes arrived
    IO_CANCELLED = 3,  // CancelWait woke the call; the caller must stop at once
};

// What an open came to: the port is open and set up, or the step that failed.
enum class PortOpenResult {
    Opened,
    NoSuchPort,       // the device is not there (an adapter unplugged, a wrong name)
    InUse,            // another program holds it
    NoPermission,     // this user may not open it
    NotOpened,        // the device did not open for another reason
    StateNotRead,     // it opened, but its line settings could not be read
    SettingsRefused,  // it opened, but refused the line settings
};

// True when the device itself did not open (as opposed to one that opened and
// then failed a setting).
constexpr bool DeviceNotOpened(PortOpenResult result) {
    return result == PortOpenResult::NoSuchPort || result == PortOpenResult::InUse ||
           result == PortOpenResult::NoPermission || result == PortOpenResult::NotOpened;
}

enum class Parity : uint8_t { None, Odd, Even };
enum class StopBits : uint8_t { One, Two };

// The line a port is set to: raw bytes at `baudRate` with `dataBits` data
// bits, `parity` and `stopBits`, no flow control. A parity or stop bits
// outside the enumerations leaves that setting as the port had it.
struct LineSettings {
    uint32_t baudRate;
    uint8_t dataBits;
    Parity parity;
    StopBits stopBits;
};

class CSerialPort {
public:
    CSerialPort() = default;
    virtual ~CSerialPort() = default;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the port named `portName` ("COM1", "COM2" or a device path, see
    // DevicePathFor) exclusively and sets it to `line`. A name "sim:N" opens
    // the line to a simulated box in this process (InProcessLine.h), which has
    // no settings to apply; "rfc2217://..." and "socket://..." a port on the
    // network (NetworkPort.h), whose far line is the box's whatever `line`
    // says. Stores the new handle in *phPort whatever the
    // outcome (an open but unconfigured handle stays there on StateNotRead and
    // SettingsRefused). Returns Opened, or the step that failed; *reason, when
    // given, says why in words where the port knows more than the step (a
    // network port: "connection refused", ...), else it is emptied.
    PortOpenResult Open(PortHandle* phPort, const std::string& portName, const LineSettings& line,
                        std::string* reason = nullptr);

    // First discards what still waits in the output queue (bytes of a write
    // that gave up), then writes all `count` bytes and waits until they have
    // been transmitted. Gives up after 50 * count + 400 ms (still IO_OK, as
    // the driver would). IO_FAILED when a write fails, the line hung up or
    // there is no port.
    IoResult Send(PortHandle hPort, const uint8_t* data, uint32_t count);

    // Reads exactly `wanted` bytes into `buffer`. Each read waits at most
    // 400 ms for bytes to arrive and returns with whatever is queued; the
    // deadline `timeoutMs` is tested only after a read that left bytes
    // outstanding. Extra bytes stay queued. *received tells how many bytes
    // were placed. A hang-up or a bad handle is IO_FAILED; CancelWait makes
    // a pending or later call return IO_CANCELLED at once.
    IoResult Receive(PortHandle hPort, uint8_t* buffer, uint32_t wanted, uint32_t* received,
                     uint32_t timeoutMs);

    // Clears the line's error state and discards both queues: the bytes that
    // came in, and what still waits to go out.
    void Reset(PortHandle hPort);

    // Releases the port (no-op on INVALID_PORT_HANDLE).
    static void Close(PortHandle hPort);

    // From any thread: wakes a pending Send or Receive on this handle, which
    // returns IO_CANCELLED; stays in force until ClearCancel.
    static void CancelWait(PortHandle hPort);
    static void ClearCancel(PortHandle hPort);
};

// The device that a port name opens. On POSIX "COM1" and "COM2" map to
// $CARTLOADER_COM1 / $CARTLOADER_COM2, by default /dev/ttyS0 and /dev/ttyS1,
// and any other name is taken as a device path. On Windows "COMn" maps to
// "\\.\COMn" (so that COM10 and above open too).
std::string DevicePathFor(const std::string& portName);

// Puts a port name that an operator typed into the form DevicePathFor takes;
// false when it names no port of this platform. POSIX: COM1 or COM2 in any
// case, or a path with a '/'. Windows: COMn or \\.\COMn in any case, n from
// 1 to 255.
bool NormalisePortName(std::string& name);
