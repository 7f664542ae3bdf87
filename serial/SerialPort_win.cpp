// The serial port on Win32: the names of COM ports, and opening and
// configuring one. The port's reads and writes are CComPort's
// (ComPort_win.cpp).

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "serial/NetworkPort.h"
#include "serial/ComPort_win.h"
#include "serial/CommState_win.h"

namespace {

// Why a COM port did not open, from the system's error. Windows lets one
// program at a time open a port and answers "access denied" to the next one.
PortOpenResult OpenErrorReason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return PortOpenResult::NoSuchPort;
        case ERROR_SHARING_VIOLATION:
        case ERROR_ACCESS_DENIED:
            return PortOpenResult::InUse;
        default:
            return PortOpenResult::NotOpened;
    }
}

constexpr DWORD QUEUE_SIZE = 2048;
constexpr std::string_view DEVICE_PREFIX = "\\\\.\\";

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
    if (IsNetworkPortName(name)) return NormaliseNetworkPortName(name);
    std::string_view rest = name;
    const bool device = rest.starts_with(DEVICE_PREFIX);
    if (device) rest.remove_prefix(DEVICE_PREFIX.size());
    std::string com;
    if (!ComName(rest, &com)) return false;
    name = device ? std::string(DEVICE_PREFIX) + com : com;
    return true;
}

PortOpenResult OpenDevice(PortHandle* phPort, const std::string& portName,
                          const LineSettings& line) {
    *phPort = INVALID_PORT_HANDLE;
    // The device name is ASCII ("\\.\COMn", so that COM10 and above open too).
    const std::string path = DevicePathFor(portName);
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenErrorReason(GetLastError());
    auto* port = new CComPort(handle);
    if (!port->Ready()) {
        delete port;  // NOLINT(cppcoreguidelines-owning-memory): never handed out
        return PortOpenResult::NotOpened;
    }
    *phPort = port;

    (void)SetupComm(handle, QUEUE_SIZE, QUEUE_SIZE);
    COMMTIMEOUTS timeouts = PortTimeouts();
    (void)SetCommTimeouts(handle, &timeouts);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) return PortOpenResult::StateNotRead;
    ApplyLineSettings(&dcb, line);
    if (!SetCommState(handle, &dcb)) return PortOpenResult::SettingsRefused;
    // A line error left from before would otherwise hold up the first read.
    DWORD errors = 0;
    COMSTAT status{};
    (void)ClearCommError(handle, &errors, &status);
    (void)PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return PortOpenResult::Opened;
}
