// The serial port on Win32: a COM port through kernel32.
//
// The port is opened for overlapped I/O rather than synchronous I/O: a
// pending synchronous ReadFile cannot be ended from another thread on every
// system (CancelSynchronousIo does not reach it under wine), and the
// operator's cancel must end a wait for a reply at once. So every read is an
// overlapped ReadFile waited on together with a manual-reset stop event; on a
// stop the read is cancelled with CancelIoEx and collected with
// GetOverlappedResult before its buffer goes away. The read behaviour that
// the timeouts ask for is kept on top of that, whatever the driver makes of
// them (wine lets an overlapped read wait for all its bytes): bytes already
// queued come back at once, otherwise the read waits at most READ_WAIT_MS for
// the first one and takes what came with it.
//
// Writes are not cancelled: a frame that has started goes out whole (or meets
// its write timeout), so the abort frame after a cancel never follows half a
// frame. Nor is the output queue purged before each write: Send returns only
// once a frame has left, so there is nothing to drop but a frame the far end
// has not taken yet (a pseudo-terminal behind a COM port, as under wine,
// would lose it).

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "serial/ComPort_win.h"
#include "serial/CommState_win.h"

namespace {

const char* const TEXT_OPEN_FAILED = "设置串口部分，串口打开失败";
const char* const TEXT_GET_STATE_FAILED = "GetCommState Failed";
const char* const TEXT_SET_STATE_FAILED = "串口已打开，设置失败";

constexpr DWORD QUEUE_SIZE = 2048;
constexpr std::string_view DEVICE_PREFIX = "\\\\.\\";

void Show(const MessageBoxFn& messageBox, const char* text) {
    if (messageBox) messageBox(text);
}

HANDLE NewEvent() {
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset, as OVERLAPPED needs
}

void CloseIfOpen(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

// An I/O that ended at the driver's timeout, or that we cancelled ourselves
// at the end of a wait, has still done its part: a short or empty transfer.
// Drivers differ in how they report the timeout (wine: ERROR_TIMEOUT; some
// USB adapters: ERROR_SEM_TIMEOUT; Windows' own: success with fewer bytes).
bool EndedShort(DWORD error) {
    return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT ||
           error == ERROR_OPERATION_ABORTED;
}

// "COMn" with n from 1 to 255, in any case: the canonical "COMn".
bool ComName(std::string_view name, std::string* canonical) {
    if (name.size() < 4 || name.size() > 6) return false;
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
    }
    const std::string_view digits = name.substr(3);
    if (digits[0] == '0') return false;
    unsigned number = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return false;
        number = number * 10 + static_cast<unsigned>(digit - '0');
    }
    if (number > 255) return false;
    *canonical = "COM" + std::string(digits);
    return true;
}

}  // namespace

// The performance counter, not GetTickCount: the tick count moves in steps
// of up to 16 ms (and under wine only when its server gets to update it), so a
// deadline measured on it could end that much early.
uint32_t TickMs() {
    static const int64_t perSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<int64_t>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const auto count = static_cast<int64_t>(now.QuadPart);
    // In two steps, so that count * 1000 cannot overflow.
    return static_cast<uint32_t>(count / perSecond * 1000 + count % perSecond * 1000 / perSecond);
}

std::string DevicePathFor(const std::string& portName) {
    std::string com;
    if (ComName(portName, &com)) return std::string(DEVICE_PREFIX) + com;
    return portName;
}

bool NormalisePortName(std::string& name) {
    std::string_view rest = name;
    const bool device = rest.starts_with(DEVICE_PREFIX);
    if (device) rest.remove_prefix(DEVICE_PREFIX.size());
    std::string com;
    if (!ComName(rest, &com)) return false;
    name = device ? std::string(DEVICE_PREFIX) + com : com;
    return true;
}

int OpenDevice(PortHandle* phPort, const std::string& portName, uint32_t baudRate, uint8_t dataBits,
               const char* parity, const char* stopBits, const MessageBoxFn& messageBox) {
    *phPort = INVALID_PORT_HANDLE;
    // The device name is ASCII ("\\.\COMn", so that COM10 and above open too).
    const std::string path = DevicePathFor(portName);
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Show(messageBox, TEXT_OPEN_FAILED);
        return 0;
    }
    auto* port = new CComPort(handle);
    if (!port->Ready()) {
        delete port;  // NOLINT(cppcoreguidelines-owning-memory): never handed out
        Show(messageBox, TEXT_OPEN_FAILED);
        return 0;
    }
    *phPort = port;

    (void)SetupComm(handle, QUEUE_SIZE, QUEUE_SIZE);
    COMMTIMEOUTS timeouts = PortTimeouts();
    (void)SetCommTimeouts(handle, &timeouts);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        Show(messageBox, TEXT_GET_STATE_FAILED);
        return 0;
    }
    ApplyLineSettings(&dcb, baudRate, dataBits, parity, stopBits);
    if (!SetCommState(handle, &dcb)) {
        Show(messageBox, TEXT_SET_STATE_FAILED);
        return 0;
    }
    (void)PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return 1;
}

CComPort::CComPort(HANDLE port)
    : m_port(port), m_stop(NewEvent()), m_readDone(NewEvent()), m_writeDone(NewEvent()) {}

CComPort::~CComPort() {
    CloseIfOpen(m_port);
    CloseIfOpen(m_stop);
    CloseIfOpen(m_readDone);
    CloseIfOpen(m_writeDone);
}

bool CComPort::Ready() const {
    return m_stop != nullptr && m_readDone != nullptr && m_writeDone != nullptr;
}

bool CComPort::CancelInForce() const {
    return WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0;
}

bool CComPort::Queued(DWORD* queued) const {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(m_port, &errors, &status)) return false;  // e.g. the adapter was pulled
    *queued = status.cbInQue;
    return true;
}

int CComPort::Read(uint8_t* buffer, DWORD count, DWORD waitMs, DWORD* got) {
    *got = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_readDone;
    if (!ReadFile(m_port, buffer, count, nullptr, &overlapped)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return EndedShort(error) ? IO_OK : IO_FAILED;
    }
    const HANDLE waits[2] = {m_readDone, m_stop};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, waitMs);
    if (woken != WAIT_OBJECT_0) (void)CancelIoEx(m_port, &overlapped);
    // Collected in every case: the driver writes into `buffer` until then.
    if (!GetOverlappedResult(m_port, &overlapped, got, TRUE) && !EndedShort(GetLastError())) {
        return IO_FAILED;
    }
    if (woken == WAIT_OBJECT_0 + 1) return IO_CANCELLED;
    if (woken == WAIT_FAILED) return IO_FAILED;
    return IO_OK;
}

int CComPort::ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) {
    *got = 0;
    if (CancelInForce()) return IO_CANCELLED;
    DWORD queued = 0;
    if (!Queued(&queued)) return IO_FAILED;
    DWORD first = 0;
    if (queued > 0) {
        // Already there: the read does not wait.
        const int result = Read(buffer, std::min<DWORD>(queued, outstanding), READ_WAIT_MS, &first);
        *got = first;
        return result;
    }
    // Nothing queued: wait for one byte, then take what came with it.
    const int result = Read(buffer, 1, READ_WAIT_MS, &first);
    *got = first;
    if (result != IO_OK || first == 0 || outstanding == 1) return result;
    if (!Queued(&queued)) return IO_FAILED;
    if (queued == 0) return IO_OK;
    DWORD more = 0;
    const int rest =
        Read(buffer + 1, std::min<DWORD>(queued, outstanding - 1), READ_WAIT_MS, &more);
    *got += more;
    return rest;
}

int CComPort::Write(const uint8_t* data, uint32_t count) {
    if (CancelInForce()) return IO_CANCELLED;  // not started: nothing is cut
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_writeDone;
    if (!WriteFile(m_port, data, count, nullptr, &overlapped)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return IO_FAILED;
        // The driver gives up at the write timeout; this wait is only a
        // guard against a driver that does not.
        const DWORD limit = WRITE_MS_PER_BYTE * count + WRITE_MS_CONSTANT;
        if (WaitForSingleObject(m_writeDone, 2 * limit) != WAIT_OBJECT_0) {
            (void)CancelIoEx(m_port, &overlapped);
        }
        DWORD written = 0;
        if (!GetOverlappedResult(m_port, &overlapped, &written, TRUE) &&
            !EndedShort(GetLastError())) {
            return IO_FAILED;
        }
        // A write that gave up at its timeout counts as sent, as a
        // synchronous write would.
    }
    (void)FlushFileBuffers(m_port);  // returns once the bytes have been transmitted
    return IO_OK;
}

void CComPort::Reset() {
    DWORD errors = 0;
    COMSTAT status{};
    (void)ClearCommError(m_port, &errors, &status);
    // Stale input only: what Send wrote has left already, and is not taken back.
    (void)PurgeComm(m_port, PURGE_RXCLEAR | PURGE_RXABORT);
}

void CComPort::CancelWait() {
    (void)SetEvent(m_stop);
}

void CComPort::ClearCancel() {
    (void)ResetEvent(m_stop);
}
