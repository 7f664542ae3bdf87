// The port names an operator may type on Windows, and the devices they open.
#include <gtest/gtest.h>

#include <string>

#include "serial/SerialPort.h"

namespace port_names_win_test {

namespace {

// Checks that NormalisePortName rewrites an accepted name in place and leaves a refused one
// untouched, and that DevicePathFor turns the rewritten name into the path to open.
TEST(PortNames, ComPortsInAnyCaseUpToCom255) {
    struct Case {
        const char* typed;
        const char* canonical;
        const char* device;
    };
    const Case cases[] = {
        {"COM1", "COM1", "\\\\.\\COM1"},
        {"com3", "COM3", "\\\\.\\COM3"},
        {"Com12", "COM12", "\\\\.\\COM12"},
        {"COM255", "COM255", "\\\\.\\COM255"},
        {"\\\\.\\COM12", "\\\\.\\COM12", "\\\\.\\COM12"},
        {"\\\\.\\com7", "\\\\.\\COM7", "\\\\.\\COM7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string name = c.typed;
        ASSERT_TRUE(NormalisePortName(name));
        EXPECT_EQ(name, c.canonical);
        EXPECT_EQ(DevicePathFor(name), c.device);
    }
}

TEST(PortNames, OtherNamesAreRefused) {
    // COM0 and COM256 sit just outside the range 1 to 255; COM01 has a leading zero, and the last
    // name a trailing space.
    for (const char* typed : {"", "COM", "COM0", "COM01", "COM256", "COM1x", "COM-1", "LPT1",
                              "/dev/ttyS0", "\\\\.\\", "\\\\.\\LPT1", "\\\\?\\COM1", "COM1 "}) {
        SCOPED_TRACE(typed);
        std::string name = typed;
        EXPECT_FALSE(NormalisePortName(name));
        EXPECT_EQ(name, typed);  // left as it was
    }
}

}  // namespace

}  // namespace port_names_win_test
