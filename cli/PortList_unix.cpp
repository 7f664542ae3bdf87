// Serial devices on Linux: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, and the
// stable names that udev gives them under /dev/serial/by-id.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include "cli/PortList.h"
#include "serial/SerialPort.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kFamilies{"ttyS", "ttyUSB", "ttyACM"};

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
bool IsReservedOnly(const std::string& name) {
    if (!name.starts_with("ttyS")) return false;
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int value = -1;
    return (type >> value) && value == 0;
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
    std::map<std::string, SerialDevice> devices;
    ForEachEntry("/dev", [&](const fs::directory_entry& entry) {
        const std::string name = entry.path().filename().string();
        if (!IsSerialName(name) || IsReservedOnly(name)) return;
        devices[entry.path().string()] = SerialDevice{entry.path().string(), {}};
    });
    ForEachEntry("/dev/serial/by-id", [&](const fs::directory_entry& entry) {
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

bool PortPresent(const std::string& portName) {
    std::error_code error;
    return fs::exists(DevicePathFor(portName), error);
}
