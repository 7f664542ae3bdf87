// Latency: the port asks a serial driver for low latency and gives the
// setting back on close; the simulated box can hold its replies back as a
// USB-serial adapter's latency timer does.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "serial/LowLatency.h"
#include "protocol/Frames.h"
#include "serial/SerialPort.h"
#include "sim/CartBox.h"

namespace low_latency_unix_test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A built-in UART of this machine, where the driver has the setting.
constexpr const char* kUart = "/dev/ttyS0";

// A descriptor of its own on the device, to look at the driver's setting
// from beside the port.
class Observer {
public:
    explicit Observer(const char* path)
        : m_fd(::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Observer() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    [[nodiscard]] int Fd() const { return m_fd; }

private:
    int m_fd;
};

TEST(LowLatencyTest, PortTurnsItOnAndGivesItBackOnClose) {
    Observer uart(kUart);
    if (uart.Fd() < 0 || LowLatencyState(uart.Fd()) < 0) {
        GTEST_SKIP() << kUart << " cannot be opened or has no low-latency setting here";
    }
    const int before = LowLatencyState(uart.Fd());
    // Start from "off", as a driver has it by default.
    if (before == 1) RestoreLatency(uart.Fd());
    if (LowLatencyState(uart.Fd()) != 0) GTEST_SKIP() << "this user may not change the setting";

    CSerialPort serial;
    PortHandle port = INVALID_PORT_HANDLE;
    if (serial.Open(&port, kUart, BOX_LINE) != PortOpenResult::Opened) {
        CSerialPort::Close(port);
        GTEST_SKIP() << kUart << " is in use";
    }
    EXPECT_EQ(LowLatencyState(uart.Fd()), 1);
    CSerialPort::Close(port);
    EXPECT_EQ(LowLatencyState(uart.Fd()), 0);

    // On already: the port leaves it on.
    ASSERT_TRUE(RequestLowLatency(uart.Fd()));
    ASSERT_EQ(serial.Open(&port, kUart, BOX_LINE), PortOpenResult::Opened);
    EXPECT_EQ(LowLatencyState(uart.Fd()), 1);
    CSerialPort::Close(port);
    EXPECT_EQ(LowLatencyState(uart.Fd()), 1);

    if (before == 0) RestoreLatency(uart.Fd());
}

TEST(LowLatencyTest, PseudoTerminalRefusesAndStillOpens) {
    sim::Options options;
    options.link = sim::Link::PseudoTerminal;
    sim::CCartBox box(options);
    ASSERT_TRUE(box.Start()) << box.Error();
    Observer pty(box.SlavePath().c_str());
    ASSERT_GE(pty.Fd(), 0);
    EXPECT_EQ(LowLatencyState(pty.Fd()), -1);
    EXPECT_FALSE(RequestLowLatency(pty.Fd()));

    CSerialPort serial;
    PortHandle port = INVALID_PORT_HANDLE;
    EXPECT_EQ(serial.Open(&port, box.SlavePath(), BOX_LINE), PortOpenResult::Opened);
    CSerialPort::Close(port);
}

// The time from the end of 80 00 until the box's answer is complete.
Clock::duration ReplyTime(uint32_t latencyMs) {
    sim::Options options;
    options.latencyMs = latencyMs;
    sim::CCartBox box(options);
    EXPECT_TRUE(box.Start()) << box.Error();
    CSerialPort serial;
    PortHandle port = INVALID_PORT_HANDLE;
    EXPECT_EQ(serial.Open(&port, box.SlavePath(), BOX_LINE), PortOpenResult::Opened);
    const uint8_t connect[2] = {0x80, 0x00};
    uint8_t reply[2] = {};
    uint32_t got = 0;
    const auto sent = Clock::now();
    serial.Send(port, connect, 2);
    EXPECT_EQ(serial.Receive(port, reply, 2, &got, 5000), IO_OK);
    const auto took = Clock::now() - sent;
    EXPECT_EQ(reply[0], 0xA0);
    CSerialPort::Close(port);
    return took;
}

TEST(LowLatencyTest, SimulatedBoxHoldsRepliesBackByItsLatency) {
    // Only the lower bound is certain on a busy machine: the answer never
    // comes before the latency has passed.
    for (const uint32_t latency : {40U, 120U}) {
        SCOPED_TRACE(latency);
        EXPECT_GE(ReplyTime(latency), std::chrono::milliseconds(latency));
    }
}

}  // namespace

}  // namespace low_latency_unix_test
