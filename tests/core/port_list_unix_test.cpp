// The Linux device list read from a stand-in /dev and /sys: which devices
// are listed, their by-id names, the console and Bluetooth marks, the FTDI
// latency timer, and which of them a search for boxes asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/PortWords.h"
#include "protocol/PortDiscovery.h"
#include "serial/PortList.h"
#include "support/LoaderFixture.h"

namespace port_list_unix_test {

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(PortListTest, StandInTreeShowsMarksAndLatency) {
    TempDir root;
    const fs::path dev = root.Path("dev");
    const fs::path sys = root.Path("sys");
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyACM0", "rfcomm0", "tty0",
                             "ttyUSBx", "null"}) {
        Put(dev / name, "");
    }
    Put(sys / "class/tty/ttyS0/type", "4\n");
    Put(sys / "class/tty/ttyS1/type", "4\n");
    Put(sys / "class/tty/ttyS2/type", "0\n");  // only reserved by the kernel
    Put(sys / "class/tty/console/active", "tty0 ttyS0\n");
    Put(sys / "class/tty/ttyUSB0/device/latency_timer", "16\n");
    fs::create_directories(dev / "serial/by-id");
    fs::create_symlink("../../ttyUSB0", dev / "serial/by-id/usb-FTDI_FT232R_A1-if00-port0");

    const std::vector<SerialDevice> devices =
        ListSerialDevices(DeviceTree{dev.string(), sys.string()});
    std::vector<std::string> lines;
    for (const SerialDevice& device : devices) lines.push_back(DeviceLine(device));
    const std::string d = dev.string() + "/";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         d + "rfcomm0  (Bluetooth, not searched)",
                         d + "ttyACM0",
                         d + "ttyS0  (console, not searched)",
                         d + "ttyS1",
                         d + "ttyUSB0  " + d + "serial/by-id/usb-FTDI_FT232R_A1-if00-port0"
                                                "  (latency timer 16 ms)",
                     }));
    EXPECT_EQ(SearchablePorts(devices),
              (std::vector<std::string>{d + "ttyACM0", d + "ttyS1", d + "ttyUSB0"}));
}

}  // namespace

}  // namespace port_list_unix_test
