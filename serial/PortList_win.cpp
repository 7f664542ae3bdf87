// COM ports on Windows: the device manager's ports class (SetupAPI) for their
// friendly names, the serial devices that the drivers report in
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, and the COM names that the DOS device
// table holds (where systems without the first two, such as wine, put them).
#include <windows.h>
// After <windows.h>, which they need.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "serial/PortList.h"
#include "text/WideText.h"
#include "serial/SerialPort.h"

namespace {

// "COMn" and its number, or 0 for any other name.
unsigned ComNumber(std::string_view name) {
    std::string canonical(name);
    if (!NormalisePortName(canonical) || canonical.starts_with("\\")) return 0;
    unsigned number = 0;
    for (const char digit : std::string_view(canonical).substr(3)) {
        number = number * 10 + static_cast<unsigned>(digit - '0');
    }
    return number;
}

using PortMap = std::map<unsigned, SerialDevice>;  // by COM number

// The entry of the port `name`; null when it is not a COM port.
SerialDevice* Add(PortMap& ports, const std::string& name, const std::string& friendlyName = {}) {
    const unsigned number = ComNumber(name);
    if (number == 0) return nullptr;
    SerialDevice& device = ports[number];
    device.path = "COM" + std::to_string(number);
    if (!friendlyName.empty() && std::find(device.stableNames.begin(), device.stableNames.end(),
                                           friendlyName) == device.stableNames.end()) {
        device.stableNames.push_back(friendlyName);
    }
    return &device;
}

// A DWORD value of an open registry key.
std::optional<unsigned> RegistryNumber(HKEY key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

// Bluetooth's serial ports are enumerated by BTHENUM.
bool IsBluetooth(HDEVINFO set, SP_DEVINFO_DATA* device) {
    wchar_t id[512] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, device, id, 511, nullptr)) return false;
    return std::wstring_view(id).starts_with(L"BTHENUM\\");
}

// A string value of an open registry key; empty when there is none.
std::string RegistryText(HKEY key, const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return Utf8FromWide(value);  // the buffer keeps a terminating zero
}

void AddDeviceManagerPorts(PortMap& ports) {
    const HDEVINFO set =
        SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key =
            SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        // The device's parameters: its COM name, and an FTDI adapter's
        // latency timer.
        const std::string name = RegistryText(key, L"PortName");
        const std::optional<unsigned> latency = RegistryNumber(key, L"LatencyTimer");
        RegCloseKey(key);
        wchar_t friendly[256] = {};
        std::string friendlyName;
        if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(friendly),
                                              sizeof friendly - sizeof(wchar_t), nullptr)) {
            friendlyName = Utf8FromWide(friendly);
        }
        if (SerialDevice* port = Add(ports, name, friendlyName)) {
            port->bluetooth = IsBluetooth(set, &device);
            port->latencyTimerMs = latency;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
}

void AddSerialCommPorts(PortMap& ports) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t device[256] = {};
        DWORD length = 255;
        if (RegEnumValueW(key, i, device, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        Add(ports, RegistryText(key, device));
    }
    RegCloseKey(key);
}

void AddDosDevicePorts(PortMap& ports) {
    std::vector<wchar_t> names(size_t{1} << 16);
    const DWORD length = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
    for (size_t at = 0; at < length && names[at] != L'\0';) {
        const std::wstring_view name(names.data() + at);
        Add(ports, Utf8FromWide(name));
        at += name.size() + 1;
    }
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices(const DeviceTree&) {
    return ListSerialDevices();
}

std::vector<SerialDevice> ListSerialDevices() {
    PortMap ports;
    AddDeviceManagerPorts(ports);
    AddSerialCommPorts(ports);
    AddDosDevicePorts(ports);
    std::vector<SerialDevice> list;
    for (auto& [number, device] : ports) list.push_back(std::move(device));
    return list;
}

std::optional<unsigned> AdapterLatencyTimer(const std::string& portName) {
    std::string name = portName;
    if (!NormalisePortName(name)) return std::nullopt;
    if (name.starts_with("\\")) name = name.substr(4);
    for (const SerialDevice& device : ListSerialDevices()) {
        if (device.path == name) return device.latencyTimerMs;
    }
    return std::nullopt;
}

bool PortPresent(const std::string& portName) {
    std::string name = portName;
    if (!NormalisePortName(name)) return false;
    if (name.starts_with("\\")) name = name.substr(4);
    wchar_t target[1024] = {};
    return QueryDosDeviceW(WideFromUtf8(name).c_str(), target, 1024) != 0;
}
