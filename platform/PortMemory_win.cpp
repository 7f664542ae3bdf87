// The remembered ports in the registry: HKCU\Software\cartloader, the string
// values "com1" and "com2"; the station window's checked ports in the
// multi-string value "station ports".
#include <windows.h>

#include <string>
#include <vector>

#include "app/DialogView.h"
#include "text/WideText.h"
#include "platform/PortMemory.h"

namespace {

// Shared by both port memories. Loading only opens the key, so before the first save it finds
// nothing; saving creates the key when needed.
constexpr const wchar_t* kKey = L"Software\\cartloader";

const wchar_t* ValueName(int button) {
    return button == IDC_COM2 ? L"com2" : L"com1";
}

// Offers the query 1022 of the buffer's 1024 bytes, so the last wchar_t stays zero even if the
// stored string lacks its terminator. A missing value, a longer one or one of another type gives
// an empty name.
std::string ReadValue(HKEY key, int button) {
    wchar_t value[512] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, ValueName(button), nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return Utf8FromWide(value);  // the buffer keeps a terminating zero
}

}  // namespace

// Without the key both names are empty; with it, each value is read on its own, so one may be
// missing.
RememberedPorts LoadRememberedPorts() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    RememberedPorts ports{ReadValue(key, IDC_COM1), ReadValue(key, IDC_COM2)};
    RegCloseKey(key);
    return ports;
}

// A failure is silent: the port is then simply not remembered.
void RememberPort(int button, const std::string& name) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    const std::wstring value = WideFromUtf8(name);
    // The size is in bytes and includes the terminator: "COM3" takes (4 + 1) * 2 = 10.
    RegSetValueExW(key, ValueName(button), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::vector<std::string> LoadStationPorts() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::vector<wchar_t> value(8192, L'\0');
    // Holds back two of the 8192 characters, which stay zero and so end the list for the loop
    // below. A value that does not fit fails the query and gives no ports.
    DWORD size = static_cast<DWORD>((value.size() - 2) * sizeof(wchar_t));
    DWORD type = 0;
    const LONG read = RegQueryValueExW(key, L"station ports", nullptr, &type,
                                       reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    std::vector<std::string> ports;
    if (read != ERROR_SUCCESS || type != REG_MULTI_SZ) return ports;
    // The buffer ends in two zeros whatever the value held.
    for (const wchar_t* at = value.data(); *at != L'\0'; at += wcslen(at) + 1) {
        ports.push_back(Utf8FromWide(at));
    }
    return ports;
}

// Writes each name with its own zero, then one more to end the list: "COM3" and "COM4" make 11
// characters, 22 bytes. An empty list is a lone zero and loads as no ports. Names must not be
// empty, as an empty one reads back as the end.
void RememberStationPorts(const std::vector<std::string>& ports) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    std::wstring value;
    for (const std::string& port : ports) {
        value += WideFromUtf8(port);
        value.push_back(L'\0');
    }
    value.push_back(L'\0');
    RegSetValueExW(key, L"station ports", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()),
                   static_cast<DWORD>(value.size() * sizeof(wchar_t)));
    RegCloseKey(key);
}
