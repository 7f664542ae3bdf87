// The port listing on Windows, against devices of the ports class that the
// test registers itself (the way a driver's installation does): the friendly
// name, an FTDI adapter's latency timer from its Device Parameters, and a
// Bluetooth port (enumerated by BTHENUM) marked and left out of searches.
#include <windows.h>
// After <windows.h>, which they need.
#include <devguid.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/PortWords.h"
#include "serial/PortList.h"

namespace port_list_win_test {

namespace {

// Registers a device of the ports class with the system for as long as the object lives, with the
// properties and registry values that the listing reads. Each step needs the one before it, so the
// constructor stops at the first failure; check Made() before use.
class StandInPort {
public:
    StandInPort(const wchar_t* instanceId, const wchar_t* com, const wchar_t* friendly,
                std::optional<DWORD> latencyMs) {
        m_set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
        // The Setup API refuses a SP_DEVINFO_DATA whose cbSize is not set.
        m_device.cbSize = sizeof m_device;
        if (m_set == INVALID_HANDLE_VALUE) return;
        // Has to come before the creation, which fails if a device with this instance id is
        // already registered.
        RemoveLeftOver(instanceId);
        // Creating adds the device only to the set in memory; registering it makes it known to the
        // system.
        m_made = SetupDiCreateDeviceInfoW(m_set, instanceId, &GUID_DEVCLASS_PORTS, nullptr, nullptr, 0,
                                          &m_device) &&
                 SetupDiRegisterDeviceInfo(m_set, &m_device, 0, nullptr, nullptr, nullptr);
        if (!m_made) return;
        // The length is in bytes and includes the closing null.
        SetupDiSetDeviceRegistryPropertyW(m_set, &m_device, SPDRP_FRIENDLYNAME,
                                          reinterpret_cast<const BYTE*>(friendly),
                                          static_cast<DWORD>((wcslen(friendly) + 1) * sizeof(wchar_t)));
        // DIREG_DEV selects the device's hardware key, its Device Parameters, where the port name
        // and the latency timer are kept.
        const HKEY key =
            SetupDiCreateDevRegKeyW(m_set, &m_device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        m_made = key != INVALID_HANDLE_VALUE;
        if (!m_made) return;
        RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(com),
                       static_cast<DWORD>((wcslen(com) + 1) * sizeof(wchar_t)));
        // Without a value nothing is written, so the listing must report no timer rather than
        // zero.
        if (latencyMs) {
            RegSetValueExW(key, L"LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*latencyMs),
                           sizeof(DWORD));
        }
        RegCloseKey(key);
    }
    ~StandInPort() {
        // The device is removed while its set still exists, since the call needs both.
        if (m_made) SetupDiRemoveDevice(m_set, &m_device);
        if (m_set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_set);
    }
    // A copy would remove the same device and destroy the same set twice.
    StandInPort(const StandInPort&) = delete;
    StandInPort& operator=(const StandInPort&) = delete;

    bool Made() const { return m_made; }

private:
    // What a run that did not get to its end left registered.
    void RemoveLeftOver(const wchar_t* instanceId) {
        SP_DEVINFO_DATA old{};
        old.cbSize = sizeof old;
        if (SetupDiOpenDeviceInfoW(m_set, instanceId, nullptr, 0, &old)) SetupDiRemoveDevice(m_set, &old);
    }

    HDEVINFO m_set = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA m_device{};
    bool m_made = false;
};

// The pointer leads into `devices` and is valid only while that vector lives unchanged. The
// comparison is exact, case included; nullptr means not listed.
const SerialDevice* Find(const std::vector<SerialDevice>& devices, const std::string& path) {
    for (const SerialDevice& device : devices) {
        if (device.path == path) return &device;
    }
    return nullptr;
}

TEST(PortListWin, FriendlyNamesLatencyTimersAndBluetooth) {
    const StandInPort ftdi(L"FTDIBUS\\VID_0403+PID_6001+A1B2C3D4A\\0000", L"COM41",
                           L"USB Serial Port (COM41)", 16);
    const StandInPort ch340(L"USB\\VID_1A86&PID_7523\\5&2F1A7B&0&1", L"COM42", L"USB-SERIAL CH340 (COM42)",
                            std::nullopt);
    const StandInPort bluetooth(L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&1C2D&0&0",
                                L"COM43", L"Standard Serial over Bluetooth link (COM43)", std::nullopt);
    // All three must be registered before the listing is taken, and they stay so until the test
    // ends.
    ASSERT_TRUE(ftdi.Made() && ch340.Made() && bluetooth.Made());

    const std::vector<SerialDevice> devices = ListSerialDevices();
    const SerialDevice* com41 = Find(devices, "COM41");
    const SerialDevice* com42 = Find(devices, "COM42");
    const SerialDevice* com43 = Find(devices, "COM43");
    ASSERT_TRUE(com41 && com42 && com43);

    EXPECT_EQ(com41->latencyTimerMs, 16U);
    EXPECT_FALSE(com41->LeftOutOfSearches());
    EXPECT_EQ(MenuLine(*com41), "COM41  USB Serial Port (COM41)  (latency timer 16 ms)");
    EXPECT_EQ(DeviceLine(*com41), "COM41  USB Serial Port (COM41)  (latency timer 16 ms)");
    // Looked up in lower case: the port's name is matched whatever its case.
    EXPECT_EQ(AdapterLatencyTimer("com41"), 16U);

    EXPECT_EQ(com42->latencyTimerMs, std::nullopt);
    EXPECT_EQ(AdapterLatencyTimer("COM42"), std::nullopt);
    EXPECT_FALSE(com42->LeftOutOfSearches());

    // This device differs from the others by its BTHENUM enumerator, which has to set the mark and
    // keep the port out of searches.
    EXPECT_TRUE(com43->bluetooth);
    EXPECT_TRUE(com43->LeftOutOfSearches());
    EXPECT_EQ(DeviceLine(*com43), "COM43  Standard Serial over Bluetooth link (COM43)  (Bluetooth, not searched)");
}

}  // namespace

}  // namespace port_list_win_test
