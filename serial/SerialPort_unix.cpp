// The serial port on POSIX terminals (termios). An open port is the tty
// descriptor plus a self-pipe: CancelWait writes a byte into the pipe, and
// every wait polls the pipe next to the tty, so a pending call ends at once.
// A write that finds room goes out without a wait, so CancelWait also raises
// a flag that every write looks at first.

#include "serial/NetworkPort.h"
#include "serial/LowLatency.h"
#include "serial/PortState.h"
#include "serial/TtyDrain.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace {

struct TtyPort final : SerialPortState {
    TtyPort(int tty, int wakeR, int wakeW) : fd(tty), wakeRead(wakeR), wakeWrite(wakeW) {}
    ~TtyPort() override;
    IoResult ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) override;
    IoResult Write(const uint8_t* data, uint32_t count) override;
    void DiscardOutput() override;
    void Reset() override;
    void CancelWait() override;
    void ClearCancel() override;
    uint32_t NowMs() override { return TickMs(); }

    int fd = -1;                 // the tty
    uint32_t baudRate = 115200;  // as set at open, for the wait until a frame has left
    // The last write went out whole: every byte taken by the driver and sent.
    // A write that gave up or was cancelled leaves the rest of its frame in
    // the driver, which the next send or reset discards.
    bool lastWriteFinished = true;
    bool lowLatencySet = false;  // this port switched the driver's low latency on
    bool settingsSaved = false;  // `settings` holds the line settings found at open
    termios settings{};          // put back at close
    int wakeRead = -1;           // readable while a cancel is in force
    int wakeWrite = -1;          // CancelWait writes one byte here
    std::atomic<bool> cancelled{false};  // CancelWait in force, until ClearCancel
};

constexpr short FAILURE_EVENTS = POLLERR | POLLHUP | POLLNVAL;
// How long a frame that has been written may still take to leave after a cancel.
constexpr int64_t kCancelGraceMs = 250;

// Why a device did not open, from the system's error: a device that is not
// there, one this user may not open, one that another program holds (its
// exclusive use, or its lock).
PortOpenResult OpenErrorReason(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
            return PortOpenResult::NoSuchPort;
        case EACCES:
        case EPERM:
            return PortOpenResult::NoPermission;
        case EBUSY:
        case EWOULDBLOCK:
            return PortOpenResult::InUse;
        default:
            return PortOpenResult::NotOpened;
    }
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SpeedFor(uint32_t baudRate, speed_t* speed) {
    struct Rate {
        uint32_t baud;
        speed_t code;
    };
    static constexpr Rate RATES[] = {
        {1200, B1200},       {2400, B2400},       {4800, B4800},     {9600, B9600},
        {19200, B19200},     {38400, B38400},     {57600, B57600},   {115200, B115200},
        {230400, B230400},   {460800, B460800},   {500000, B500000}, {921600, B921600},
        {1000000, B1000000}, {2000000, B2000000},
    };
    for (const Rate& rate : RATES) {
        if (rate.baud == baudRate) {
            *speed = rate.code;
            return true;
        }
    }
    return false;
}

bool SizeFor(uint8_t dataBits, tcflag_t* size) {
    static constexpr tcflag_t SIZES[] = {CS5, CS6, CS7, CS8};
    if (dataBits < 5 || dataBits > 8) return false;
    *size = SIZES[dataBits - 5];
    return true;
}

// Builds the line settings from what the port reports. False when the
// caller's data bits or baud rate cannot be expressed.
bool Configure(termios* tio, const LineSettings& line) {
    tcflag_t size = 0;
    speed_t speed = 0;
    if (!SizeFor(line.dataBits, &size) || !SpeedFor(line.baudRate, &speed)) return false;

    const tcflag_t reportedParity = tio->c_cflag & (PARENB | PARODD);
    const tcflag_t reportedParityCheck = tio->c_iflag & INPCK;

    cfmakeraw(tio);  // every byte passes unchanged both ways

    tio->c_cflag &= ~(PARENB | PARODD);
    tio->c_iflag &= ~INPCK;
    switch (line.parity) {
        case Parity::None:
            break;  // no parity bit, nothing to check
        case Parity::Odd:
            tio->c_cflag |= PARENB | PARODD;
            tio->c_iflag |= INPCK;
            break;
        case Parity::Even:
            tio->c_cflag |= PARENB;
            tio->c_iflag |= INPCK;
            break;
        default:
            tio->c_cflag |= reportedParity;  // none of ours: as the port had it
            tio->c_iflag |= reportedParityCheck;
            break;
    }

    switch (line.stopBits) {
        case StopBits::One:
            tio->c_cflag &= ~CSTOPB;
            break;
        case StopBits::Two:
            tio->c_cflag |= CSTOPB;
            break;
        default:
            break;  // none of ours: as the port had it
    }

    tio->c_cflag = (tio->c_cflag & ~CSIZE) | size;
    tio->c_cflag |= CLOCAL | CREAD;
    tio->c_cflag &= ~CRTSCTS;                 // output never held back by CTS
    tio->c_iflag &= ~(IXON | IXOFF | IXANY);  // no XON/XOFF either way
    tio->c_cc[VMIN] = 0;
    tio->c_cc[VTIME] = 0;
    return cfsetispeed(tio, speed) == 0 && cfsetospeed(tio, speed) == 0;
}

bool CancelPending(const pollfd& wake) {
    return (wake.revents & POLLIN) != 0;
}

}  // namespace

uint32_t TickMs() {
    return static_cast<uint32_t>(NowMs());
}

TtyPort::~TtyPort() {
    if (fd >= 0) {
        // The port as it was: a search of every port opens consoles and
        // modems too, which must not stay raw at 115200 baud.
        if (settingsSaved) (void)tcsetattr(fd, TCSANOW, &settings);
        if (lowLatencySet) RestoreLatency(fd);  // as the port was before
        (void)ioctl(fd, TIOCNXCL);              // give up exclusive use before the last close
        (void)close(fd);                        // closing the tty also releases the lock
    }
    if (wakeRead >= 0) (void)close(wakeRead);
    if (wakeWrite >= 0) (void)close(wakeWrite);
}

IoResult TtyPort::ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) {
    *got = 0;
    const int64_t until = ::NowMs() + READ_WAIT_MS;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    for (;;) {
        const int64_t left = until - ::NowMs();
        const int ready = poll(fds, 2, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return IO_FAILED;
        }
        if (CancelPending(fds[1])) return IO_CANCELLED;
        if (ready == 0) return IO_OK;                                  // nothing arrived in time
        if ((fds[0].revents & FAILURE_EVENTS) != 0) return IO_FAILED;  // a hang-up is no "no data"
        break;
    }
    for (;;) {
        const ssize_t n = read(fd, buffer, outstanding);
        if (n > 0) {
            *got = static_cast<uint32_t>(n);
            return IO_OK;
        }
        if (n == 0) return IO_FAILED;  // readable but nothing to read: the line hung up
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IO_OK;  // nothing queued after all
        return IO_FAILED;
    }
}

std::string DevicePathFor(const std::string& portName) {
    const char* variable = nullptr;
    const char* fallback = nullptr;
    if (portName == "COM1") {
        variable = "CARTLOADER_COM1";
        fallback = "/dev/ttyS0";
    } else if (portName == "COM2") {
        variable = "CARTLOADER_COM2";
        fallback = "/dev/ttyS1";
    } else {
        return portName;
    }
    const char* configured = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe): read only
    return configured != nullptr && *configured != '\0' ? configured : fallback;
}

bool NormalisePortName(std::string& name) {
    if (IsNetworkPortName(name)) return NormaliseNetworkPortName(name);
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "COM1" || upper == "COM2") {
        name = upper;
        return true;
    }
    return name.find('/') != std::string::npos;
}

PortOpenResult OpenDevice(PortHandle* phPort, const std::string& portName,
                          const LineSettings& line) {
    *phPort = INVALID_PORT_HANDLE;

    int wake[2] = {-1, -1};
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return PortOpenResult::NotOpened;
    const std::string path = DevicePathFor(portName);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The lock is what keeps a second holder out, also one in this process
    // and also for root, whom TIOCEXCL does not stop. Taken before TIOCEXCL so
    // that a failed attempt leaves the holder's tty as it was.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const PortOpenResult reason = OpenErrorReason(errno);
        if (fd >= 0) (void)close(fd);
        (void)close(wake[0]);
        (void)close(wake[1]);
        return reason;
    }
    (void)ioctl(fd, TIOCEXCL);  // keeps other programs out; not every device knows it

    auto* port = new TtyPort(fd, wake[0], wake[1]);
    *phPort = port;
    // Replies pass on at once, not after an adapter's latency timer; a device
    // that has no such setting (a pseudo-terminal) refuses, which is no reason
    // to fail.
    port->lowLatencySet = RequestLowLatency(fd);

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return PortOpenResult::StateNotRead;
    port->settings = tio;
    port->settingsSaved = true;
    port->baudRate = line.baudRate;
    if (!Configure(&tio, line) || tcsetattr(fd, TCSANOW, &tio) != 0) {
        return PortOpenResult::SettingsRefused;
    }
    // RTS and DTR up while the port is open; a pseudo-terminal has no modem
    // lines and refuses, which is no reason to fail.
    int lines = TIOCM_RTS | TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIS, &lines);

    (void)tcflush(fd, TCIOFLUSH);
    return PortOpenResult::Opened;
}

IoResult TtyPort::Write(const uint8_t* data, uint32_t count) {
    if (cancelled.load(std::memory_order_acquire)) return IO_CANCELLED;  // nothing cut
    lastWriteFinished = false;
    const int64_t until =
        ::NowMs() + WRITE_MS_PER_BYTE * static_cast<int64_t>(count) + WRITE_MS_CONSTANT;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeRead, POLLIN, 0}};
    uint32_t sent = 0;
    while (sent < count) {
        // Straight to the driver: a queue with room takes the frame at once,
        // and only a full one is waited on (one call a frame, not two).
        const ssize_t n = write(fd, data + sent, count - sent);
        if (n > 0) {
            sent += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return IO_FAILED;
        const int64_t left = until - ::NowMs();
        if (left <= 0) return IO_OK;  // gave up, as a write timeout would
        const int ready = poll(fds, 2, left < INT_MAX ? static_cast<int>(left) : INT_MAX);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return IO_FAILED;
        }
        if (CancelPending(fds[1])) return IO_CANCELLED;
        if (ready == 0) return IO_OK;
        if ((fds[0].revents & FAILURE_EVENTS) != 0) return IO_FAILED;
    }
    // Until the bytes have left, within the same bound; a device that stops
    // taking them gives up there, and a cancel ends the wait at once.
    switch (WaitUntilSent(fd, TtyQueuedBytes, wakeRead, until, baudRate)) {
        case DrainEnd::Sent:
            lastWriteFinished = true;
            return IO_OK;
        case DrainEnd::GaveUp:
            return IO_OK;
        case DrainEnd::Cancelled:
            // A frame on a working line still goes out whole, so that the
            // box never finds the abort frame in the middle of another.
            lastWriteFinished = WaitUntilSent(fd, TtyQueuedBytes, -1, ::NowMs() + kCancelGraceMs,
                                              baudRate) == DrainEnd::Sent;
            return IO_CANCELLED;
    }
    return IO_OK;
}

void TtyPort::DiscardOutput() {
    // After a write that finished, the driver's queue was seen empty, and a
    // pseudo-terminal (which counts nothing) must not be flushed: its flush
    // reaches into the other end's input and would take back the frame just
    // written. After a write that did not finish, the rest of its frame is
    // discarded whatever the driver counts, so that it does not go out ahead
    // of the next frame.
    if (!lastWriteFinished) (void)tcflush(fd, TCOFLUSH);
    lastWriteFinished = true;
}

void TtyPort::Reset() {
    // A tty keeps no error state that would stop reads or writes, so there is
    // nothing to clear: discarding the queues drops stale bytes.
    (void)tcflush(fd, TCIFLUSH);
    DiscardOutput();
}

void TtyPort::CancelWait() {
    cancelled.store(true, std::memory_order_release);
    const uint8_t wake = 1;
    // A full pipe (EAGAIN) means a cancel is already in force.
    while (write(wakeWrite, &wake, 1) < 0 && errno == EINTR) {
    }
}

void TtyPort::ClearCancel() {
    uint8_t sink[64];
    for (;;) {
        const ssize_t n = read(wakeRead, sink, sizeof sink);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;  // empty (EAGAIN)
    }
    cancelled.store(false, std::memory_order_release);
}
