// Serial devices on Linux: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*,
// /dev/rfcomm* (Bluetooth), the stable names that udev gives them under
// /dev/serial/by-id, and from sysfs the active console and an FTDI adapter's
// latency timer.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>

#include "serial/PortList.h"
#include "serial/SerialPort.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kFamilies{"ttyS", "ttyUSB", "ttyACM", "rfcomm"};

bool IsSerialName(std::string_view name) {
    for (const std::string_view family : kFamilies) {
        if (!name.starts_with(family) || name.size() == family.size()) continue;
        const std::string_view number = name.substr(family.size());
        if (std::all_of(number.begin(), number.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            return true;
        }
    }
    return false;
}

// A built-in port whose UART type is 0 (unknown) is only reserved by the
// kernel: there is no hardware behind it.
bool IsReservedOnly(const DeviceTree& tree, const std::string& name) {
    if (!name.starts_with("ttyS")) return false;
    std::ifstream type(tree.sys + "/class/tty/" + name + "/type");
    int value = -1;
    return (type >> value) && value == 0;
}

// The ttys that the kernel's console writes to ("tty0 ttyS0").
std::vector<std::string> ConsoleTtys(const DeviceTree& tree) {
    std::ifstream active(tree.sys + "/class/tty/console/active");
    std::vector<std::string> names;
    std::string name;
    while (active >> name) names.push_back(name);
    return names;
}

// The FTDI driver's latency timer of the tty `name`, in milliseconds.
std::optional<unsigned> LatencyTimer(const DeviceTree& tree, const std::string& name) {
    std::ifstream timer(tree.sys + "/class/tty/" + name + "/device/latency_timer");
    unsigned value = 0;
    if (timer >> value) return value;
    return std::nullopt;
}

// Calls `fn` with each entry of `folder`; none when it cannot be read.
template <typename Fn>
void ForEachEntry(const fs::path& folder, Fn fn) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        fn(*it);
    }
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices() {
    return ListSerialDevices(DeviceTree{});
}

std::vector<SerialDevice> ListSerialDevices(const DeviceTree& tree) {
    const std::vector<std::string> consoles = ConsoleTtys(tree);
    std::map<std::string, SerialDevice> devices;
    ForEachEntry(tree.dev, [&](const fs::directory_entry& entry) {
        const std::string name = entry.path().filename().string();
        if (!IsSerialName(name) || IsReservedOnly(tree, name)) return;
        SerialDevice device;
        device.path = entry.path().string();
        device.bluetooth = name.starts_with("rfcomm");
        device.console = std::find(consoles.begin(), consoles.end(), name) != consoles.end();
        device.latencyTimerMs = LatencyTimer(tree, name);
        devices[device.path] = std::move(device);
    });
    ForEachEntry(tree.dev + "/serial/by-id", [&](const fs::directory_entry& entry) {
        std::error_code error;
        const fs::path target = fs::canonical(entry.path(), error);
        if (error) return;
        const auto found = devices.find(target.string());
        if (found != devices.end()) found->second.stableNames.push_back(entry.path().string());
    });
    std::vector<SerialDevice> list;
    for (auto& [path, device] : devices) {
        std::sort(device.stableNames.begin(), device.stableNames.end());
        list.push_back(std::move(device));
    }
    return list;
}

std::optional<unsigned> AdapterLatencyTimer(const std::string& portName) {
    std::error_code error;
    const fs::path device = fs::canonical(DevicePathFor(portName), error);
    if (error) return std::nullopt;
    return LatencyTimer(DeviceTree{}, device.filename().string());
}

bool PortPresent(const std::string& portName) {
    std::error_code error;
    return fs::exists(DevicePathFor(portName), error);
}
