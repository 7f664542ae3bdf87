// Waiting costs no processor time, on either line: the box before a loader
// comes, the box and the loader's port while a reply does not come, and the
// box after the loader has gone.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/Frames.h"
#include "serial/SerialPort.h"
#include "sim/CartBox.h"
#include "support/BoxLinks.h"
#include "support/ProcessCpuTime_unix.h"

namespace box_idle_unix_test {

namespace {

using namespace std::chrono_literals;

// Processor time this process takes while `wait` runs.
template <class Wait>
std::chrono::microseconds CpuWhile(Wait wait) {
    const auto before = ProcessCpuTime();
    wait();
    return ProcessCpuTime() - before;
}

class BoxIdleTest : public ::testing::TestWithParam<sim::Link> {};

TEST_P(BoxIdleTest, WaitingTakesNoProcessorTime) {
    sim::Options options;
    options.link = GetParam();
    options.faults.push_back({sim::Stage::Connect, sim::FaultKind::NoReply, -1});
    sim::CCartBox box(options);
    ASSERT_TRUE(box.Start()) << box.Error();
    EXPECT_LT(CpuWhile([] { std::this_thread::sleep_for(500ms); }), 200ms);  // no loader yet

    CSerialPort serial;
    PortHandle port = INVALID_PORT_HANDLE;
    ASSERT_EQ(serial.Open(&port, box.SlavePath(), BOX_LINE), PortOpenResult::Opened);
    const uint8_t connect[2] = {0x80, 0x00};
    ASSERT_EQ(serial.Send(port, connect, 2), IO_OK);
    uint8_t reply[2] = {};
    uint32_t count = 0;
    EXPECT_LT(
        CpuWhile([&] { EXPECT_EQ(serial.Receive(port, reply, 2, &count, 1000), IO_TIMEOUT); }),
        400ms);  // the port's reads and the box wait, nobody polls
    CSerialPort::Close(port);

    ASSERT_TRUE(box.WaitPeerClosed(5s));
    EXPECT_LT(CpuWhile([] { std::this_thread::sleep_for(500ms); }), 200ms);  // the loader has gone
}

INSTANTIATE_TEST_SUITE_P(Links, BoxIdleTest, ::testing::ValuesIn(BoxLinks()), BoxLinkName);

}  // namespace

}  // namespace box_idle_unix_test
