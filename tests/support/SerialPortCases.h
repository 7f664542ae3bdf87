// The cases every serial port backend passes, one table run against each: the
// POSIX suite on a pseudo-terminal pair (tests/core/serial_port_unix_test.cpp)
// and the Windows suite on a COM port that wine links to a simulated box
// (tests/win/serial_port_win_test.cpp). A suite says how its box end makes
// bytes arrive, hangs up, and what the port's line looks like, by defining
// MakePortPair(); it includes this header once (the header defines the tests).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/SerialPort.h"

namespace port_cases {

using namespace std::string_literals;
using namespace std::string_view_literals;

// The line of every case but the line settings' own.
inline constexpr LineSettings kLine{115200, 8, Parity::None, StopBits::One};

// What the box of the Windows suite answers to each 80 00; every backend's box
// can send it.
inline constexpr std::string_view kReply = "\xA0\x00"sv;

inline std::string Replies(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += kReply;
    return text;
}

inline std::string Text(const uint8_t* bytes, uint32_t count) {
    return {reinterpret_cast<const char*>(bytes), count};
}

// Parity and stop bits as a port shows them.
struct Line {
    Parity parity;
    StopBits stopBits;
};

}  // namespace port_cases

// A port under test and the box at its other end.
class PortPair {
public:
    PortPair() = default;
    virtual ~PortPair() { CSerialPort::Close(port); }
    PortPair(const PortPair&) = delete;
    PortPair& operator=(const PortPair&) = delete;

    // Opens the port of the box into `port`.
    virtual PortOpenResult Open(const LineSettings& line) = 0;
    // Opens into `port` a port whose box hangs up at HangUp.
    virtual PortOpenResult OpenForHangUp() = 0;
    virtual void HangUp() = 0;
    // The box sends `bytes` (from any thread, also while the port receives).
    virtual void Arrive(std::string_view bytes) = 0;
    // The box sends `bytes`, and they wait in the port's input queue before
    // this returns.
    virtual void Queue(std::string_view bytes) = 0;
    // Names of devices that are not there.
    virtual std::vector<std::string> MissingNames() const = 0;
    // A device that opens but has no line settings to read.
    virtual std::string NotASerialPort() const = 0;

    // The box's port set to `line` and to everything that a program before
    // might have left: flow control, a slow speed, ...
    virtual void LeaveLine(port_cases::Line line) = 0;
    // Expects the open port raw at 115200 baud, 8 data bits, no flow
    // control, with `line` as far as the device shows it.
    virtual void ExpectLine(port_cases::Line line) = 0;
    // After the port is closed: the device as the platform leaves it (POSIX:
    // as it was found; Windows keeps what the port set, `line`).
    virtual void ExpectLineAfterClose(port_cases::Line line) = 0;

    CSerialPort serial;
    PortHandle port = INVALID_PORT_HANDLE;
};

// Defined by each suite: its pair, or null (after a failure saying why).
std::unique_ptr<PortPair> MakePortPair();

namespace port_cases {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Names each instance of a table after its case.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& instance) {
    return instance.param.name;
}

class PortCaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        pair_ = MakePortPair();
        ASSERT_NE(pair_, nullptr);
    }

    PortOpenResult OpenPort(const LineSettings& line = kLine) { return pair_->Open(line); }
    CSerialPort& Serial() { return pair_->serial; }
    PortHandle Port() const { return pair_->port; }

    std::unique_ptr<PortPair> pair_;
    uint8_t rx_[1040] = {};
};

// Receive with the bytes already queued before the call.

struct ReceiveCase {
    const char* name;
    std::string queued;  // sent by the box before the call
    uint32_t wanted;
    uint32_t timeoutMs;
    IoResult result;
    std::string got;
    std::string leftOver;  // still queued afterwards
};

inline void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

inline const ReceiveCase kReceiveCases[] = {
    {"WholeReply", Replies(1), 2, 500, IO_OK, Replies(1), ""},
    {"SeveralReplies", Replies(3), 6, 500, IO_OK, Replies(3), ""},
    {"ExtraBytesStayQueued", Replies(2), 3, 500, IO_OK, "\xA0\x00\xA0"s, "\x00"s},
    {"WantedZero", Replies(1), 0, 500, IO_OK, "", Replies(1)},
    {"TimeoutZeroQueued", Replies(2), 4, 0, IO_OK, Replies(2), ""},
    {"TimeoutZeroNothing", "", 2, 0, IO_TIMEOUT, "", ""},
    {"TimeoutPartial", Replies(1), 10, 500, IO_TIMEOUT, Replies(1), ""},
    {"TimeoutNothing", "", 2, 400, IO_TIMEOUT, "", ""},
};

// For a box that sends any bytes (the POSIX suite's).
inline const ReceiveCase kAnyBytesReceiveCases[] = {
    {"RawBytes", "\x00\r\n\x11\x13\x03\x7f\xff"s, 8, 500, IO_OK, "\x00\r\n\x11\x13\x03\x7f\xff"s,
     ""},
};

class PortReceiveQueued : public PortCaseTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(PortReceiveQueued, ReturnsWhatTheCaseExpects) {
    const ReceiveCase& c = GetParam();
    ASSERT_EQ(OpenPort(), PortOpenResult::Opened);
    if (!c.queued.empty()) pair_->Queue(c.queued);

    uint32_t count = 99;
    const auto start = Clock::now();
    EXPECT_EQ(Serial().Receive(Port(), rx_, c.wanted, &count, c.timeoutMs), c.result);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(Text(rx_, count), c.got);
    if (c.result == IO_TIMEOUT) {
        // After more than the timeout, and at least one read waited for
        // bytes that never came.
        EXPECT_GT(elapsed, milliseconds(c.timeoutMs));
        EXPECT_GE(elapsed, milliseconds(std::max<uint32_t>(c.timeoutMs, 350)));
        EXPECT_LT(elapsed, milliseconds(c.timeoutMs + 5000));
    } else {
        // Everything was there: no read waited its 400 ms (the margin is for
        // a busy machine, where wine's round trips take their time).
        EXPECT_LT(elapsed, milliseconds(380));
    }
    if (!c.leftOver.empty()) {
        const auto size = static_cast<uint32_t>(c.leftOver.size());
        EXPECT_EQ(Serial().Receive(Port(), rx_, size, &count, 1000), IO_OK);
        EXPECT_EQ(Text(rx_, count), c.leftOver);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PortReceiveQueued, ::testing::ValuesIn(kReceiveCases),
                         CaseName<ReceiveCase>);

// Receive while the box is still sending: pieces at given times after the
// call starts.

struct Piece {
    int atMs;
    std::string bytes;
};

struct TrickleCase {
    const char* name;
    std::string queued;  // waiting in the port before the call
    std::vector<Piece> pieces;
    uint32_t timeoutMs;
    IoResult result;
    std::string got;  // as many bytes as are wanted
};

inline void PrintTo(const TrickleCase& c, std::ostream* os) {
    *os << c.name;
}

inline const TrickleCase kTrickleCases[] = {
    {"InPieces",
     "",
     {{0, Replies(1)}, {60, Replies(1)}, {120, Replies(1)}, {180, Replies(1)}},
     3000,
     IO_OK,
     Replies(4)},
    // The first read takes the queued reply at once; the next one waits up
    // to 400 ms and is still waiting when the rest arrives after the
    // deadline: the request is complete, so IO_OK. The schedule leaves
    // 150 ms for the first read and about 200 ms for a late sender.
    {"CompletesAfterDeadline", Replies(1), {{200, Replies(1)}}, 150, IO_OK, Replies(2)},
};

// For a box that sends any bytes: pieces that cut through what is wanted.
inline const TrickleCase kAnyBytesTrickleCases[] = {
    {"InUnevenPieces",
     "",
     {{0, "xy"}, {60, "z"}, {120, "ab"}, {180, "cd"}},
     3000,
     IO_OK,
     "xyzabcd"},
    {"CompletesAfterDeadlineMidReply", "a", {{200, "bcd"}}, 150, IO_OK, "abcd"},
};

class PortReceiveTrickle : public PortCaseTest,
                           public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(PortReceiveTrickle, ReturnsWhatTheCaseExpects) {
    const TrickleCase& c = GetParam();
    ASSERT_EQ(OpenPort(), PortOpenResult::Opened);
    if (!c.queued.empty()) pair_->Queue(c.queued);
    const auto start = Clock::now();
    uint32_t count = 0;
    {
        std::jthread box([&] {
            for (const Piece& piece : c.pieces) {
                std::this_thread::sleep_until(start + milliseconds(piece.atMs));
                pair_->Arrive(piece.bytes);
            }
        });
        EXPECT_EQ(
            Serial().Receive(Port(), rx_, static_cast<uint32_t>(c.got.size()), &count, c.timeoutMs),
            c.result);
    }
    EXPECT_EQ(Text(rx_, count), c.got);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortReceiveTrickle, ::testing::ValuesIn(kTrickleCases),
                         CaseName<TrickleCase>);

TEST_F(PortCaseTest, ResetDropsStaleBytes) {
    ASSERT_EQ(OpenPort(), PortOpenResult::Opened);
    pair_->Queue(Replies(2));
    Serial().Reset(Port());
    pair_->Arrive(Replies(1));
    uint32_t count = 0;
    EXPECT_EQ(Serial().Receive(Port(), rx_, 4, &count, 1000), IO_TIMEOUT);
    EXPECT_EQ(Text(rx_, count), Replies(1));
}

TEST_F(PortCaseTest, HangUpIsFailureNotTimeout) {
    ASSERT_EQ(pair_->OpenForHangUp(), PortOpenResult::Opened);
    pair_->HangUp();
    uint32_t count = 99;
    const auto start = Clock::now();
    EXPECT_EQ(Serial().Receive(Port(), rx_, 2, &count, 30000), IO_FAILED);
    EXPECT_LT(Clock::now() - start, milliseconds(10000));
    EXPECT_EQ(count, 0U);
    const uint8_t frame[2] = {0x80, 0x00};
    EXPECT_EQ(Serial().Send(Port(), frame, 2), IO_FAILED);
}

TEST_F(PortCaseTest, NoPortFails) {
    uint32_t count = 99;
    EXPECT_EQ(Serial().Receive(INVALID_PORT_HANDLE, rx_, 2, &count, 100), IO_FAILED);
    EXPECT_EQ(count, 0U);
    const uint8_t frame[2] = {0x80, 0x00};
    EXPECT_EQ(Serial().Send(INVALID_PORT_HANDLE, frame, 2), IO_FAILED);
    // The rest are quiet no-ops without a port.
    Serial().Reset(INVALID_PORT_HANDLE);
    CSerialPort::CancelWait(INVALID_PORT_HANDLE);
    CSerialPort::ClearCancel(INVALID_PORT_HANDLE);
    CSerialPort::Close(INVALID_PORT_HANDLE);
}

TEST_F(PortCaseTest, CancelWaitEndsAWaitAtOnceUntilCleared) {
    ASSERT_EQ(OpenPort(), PortOpenResult::Opened);
    uint32_t count = 99;
    const auto start = Clock::now();
    {
        std::jthread canceller([&] {
            std::this_thread::sleep_for(milliseconds(100));
            CSerialPort::CancelWait(Port());
        });
        EXPECT_EQ(Serial().Receive(Port(), rx_, 2, &count, 60000), IO_CANCELLED);
    }
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    EXPECT_EQ(count, 0U);

    // In force until cleared: nothing waits, and no frame starts.
    EXPECT_EQ(Serial().Receive(Port(), rx_, 2, &count, 60000), IO_CANCELLED);
    const uint8_t frame[2] = {0x80, 0x00};
    EXPECT_EQ(Serial().Send(Port(), frame, 2), IO_CANCELLED);

    CSerialPort::ClearCancel(Port());
    pair_->Arrive(Replies(1));
    EXPECT_EQ(Serial().Receive(Port(), rx_, 2, &count, 1000), IO_OK);
    EXPECT_EQ(Text(rx_, count), Replies(1));
}

// Open failures.

TEST_F(PortCaseTest, DeviceThatIsNotThereDoesNotOpen) {
    for (const std::string& missing : pair_->MissingNames()) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(Serial().Open(&pair_->port, missing, kLine), PortOpenResult::NoSuchPort);
        EXPECT_EQ(Port(), INVALID_PORT_HANDLE);
    }
}

TEST_F(PortCaseTest, DeviceThatIsNoSerialPortOpensButIsNotSetUp) {
    EXPECT_EQ(Serial().Open(&pair_->port, pair_->NotASerialPort(), kLine),
              PortOpenResult::StateNotRead);
    EXPECT_NE(Port(), INVALID_PORT_HANDLE);  // open but not configured: the caller closes it
}

// Line settings: the port as a program before left it, the line the open
// sets, and the device once the port is closed.

struct LineCase {
    const char* name;
    Line before;  // as the port was left
    Parity parity;
    StopBits stopBits;
    Line after;  // as the open port shows it
};

inline void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

inline const LineCase kLineCases[] = {
    {"None1",
     {Parity::Odd, StopBits::Two},
     Parity::None,
     StopBits::One,
     {Parity::None, StopBits::One}},
    {"None2",
     {Parity::Odd, StopBits::One},
     Parity::None,
     StopBits::Two,
     {Parity::None, StopBits::Two}},
    {"Odd2",
     {Parity::None, StopBits::One},
     Parity::Odd,
     StopBits::Two,
     {Parity::Odd, StopBits::Two}},
    {"Even1",
     {Parity::Odd, StopBits::Two},
     Parity::Even,
     StopBits::One,
     {Parity::Even, StopBits::One}},
    // None of ours (there is none for 1.5 stop bits either): as the port had it.
    {"NoneOfOursKeepThePorts",
     {Parity::Odd, StopBits::Two},
     static_cast<Parity>(3),
     static_cast<StopBits>(2),
     {Parity::Odd, StopBits::Two}},
};

class PortLineSettings : public PortCaseTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PortLineSettings, RawNoFlowControl115200) {
    const LineCase& c = GetParam();
    pair_->LeaveLine(c.before);
    ASSERT_EQ(OpenPort(LineSettings{115200, 8, c.parity, c.stopBits}), PortOpenResult::Opened);
    pair_->ExpectLine(c.after);
    CSerialPort::Close(Port());
    pair_->port = INVALID_PORT_HANDLE;
    pair_->ExpectLineAfterClose(c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortLineSettings, ::testing::ValuesIn(kLineCases),
                         CaseName<LineCase>);

}  // namespace port_cases
