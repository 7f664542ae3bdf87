// The loader window's port menu speaks the window's language: each device's
// names, then its marks in the words of core/Texts.h.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/PortMenuText.h"
#include "core/Texts.h"

namespace port_menu_text_test {

namespace {

// Sets the path and names only; the latency timer and the marks keep the defaults of SerialDevice,
// so a case sets just the one it is about.
SerialDevice Device(const char* path, std::vector<std::string> names = {}) {
    SerialDevice device;
    device.path = path;
    device.stableNames = std::move(names);
    return device;
}

TEST(PortMenuTextTest, NamesThenTheMarksInTheWindowsWords) {
    struct Case {
        const char* name;
        SerialDevice device;
        std::string expected;
    };
    // The marks go on before the table is built, since each Case holds its own copy of the device.
    SerialDevice ftdi = Device("/dev/ttyUSB0", {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"});
    ftdi.latencyTimerMs = 16;
    SerialDevice bluetooth = Device("/dev/rfcomm0");
    bluetooth.bluetooth = true;
    SerialDevice console = Device("/dev/ttyS0");
    console.console = true;
    // Folders are dropped from path and names alike: /dev/ttyUSB0 with its by-id link gives
    // "ttyUSB0  usb-FTDI_FT232R_A1-if00-port0", while COM5, without a folder, stays whole.
    const Case cases[] = {
        {"plain", Device("/dev/ttyACM0"), "ttyACM0"},
        {"latency timer", ftdi,
         std::string("ttyUSB0  usb-FTDI_FT232R_A1-if00-port0  （") + text::kLatencyTimer + "16" + text::kMilliseconds + "）"},
        {"bluetooth", bluetooth, std::string("rfcomm0  ") + text::kBluetoothMark},
        {"console", console, std::string("ttyS0  ") + text::kConsoleMark},
        {"windows name", Device("COM5", {"USB Serial Port (COM5)"}), "COM5  USB Serial Port (COM5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = PortMenuText(c.device);
        EXPECT_EQ(line, c.expected);
        // The expected lines use the same text constants as the menu, so the comparison above
        // would still pass if those turned English; these two checks would not.
        EXPECT_EQ(line.find("not searched"), std::string::npos);
        EXPECT_EQ(line.find("latency"), std::string::npos);
    }
}

}  // namespace

}  // namespace port_menu_text_test
