// CSerialPort on an in-process line: the port is opened by the line's name,
// the test plays the box on the line's other end. The line must keep the
// timing rules of a real port.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/InProcessLine.h"
#include "protocol/Frames.h"
#include "serial/SerialPort.h"
#include "support/BackToBackFrames.h"

namespace in_process_link_test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;
using namespace std::string_view_literals;

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& instance) {
    return instance.param.name;
}

std::string Text(const uint8_t* bytes, uint32_t count) {
    return {reinterpret_cast<const char*>(bytes), count};
}

class InProcessLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OpenPort(&port_), PortOpenResult::Opened) << line_->Name(); }
    void TearDown() override { CSerialPort::Close(port_); }

    PortOpenResult OpenPort(PortHandle* port, const std::string& name) {
        return serial_.Open(port, name, BOX_LINE);
    }
    PortOpenResult OpenPort(PortHandle* port) { return OpenPort(port, line_->Name()); }

    // The box sends; everything fits into the line's queue.
    void Feed(std::string_view bytes) const {
        ASSERT_EQ(line_->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  bytes.size());
    }

    // What the box got, up to `count` bytes; stops early when nothing comes
    // for `quiet`, or when the loader leaves.
    [[nodiscard]] std::string Drain(size_t count, milliseconds quiet = 10s) const {
        std::string got;
        std::array<uint8_t, 1024> chunk{};
        auto deadline = Clock::now() + quiet;
        while (got.size() < count) {
            const auto read = line_->Read(chunk.data(), std::min(chunk.size(), count - got.size()));
            if (read.taken == CInProcessLine::Taken::LoaderLeft) break;
            if (read.taken == CInProcessLine::Taken::Bytes) {
                got.append(reinterpret_cast<const char*>(chunk.data()), read.count);
                deadline = Clock::now() + quiet;
                continue;
            }
            if (Clock::now() >= deadline || !line_->Wait(deadline, false)) break;
        }
        return got;
    }

    // On virtual time: waits until the loader waits in a read with nothing
    // queued; false when it does not within 30 s.
    [[nodiscard]] bool WaitForRead() const {
        const auto deadline = Clock::now() + 30s;
        while (!line_->LoaderWaiting()) {
            if (Clock::now() >= deadline || !line_->Wait(deadline, false)) return false;
        }
        return true;
    }

    std::unique_ptr<CInProcessLine> line_ = std::make_unique<CInProcessLine>();
    CSerialPort serial_;
    PortHandle port_ = INVALID_PORT_HANDLE;
    uint8_t rx_[1040] = {};
};

// Receive with bytes the box queued before the call.

struct ReceiveCase {
    const char* name;
    std::string_view queued;
    uint32_t wanted;
    uint32_t timeoutMs;
    IoResult result;
    std::string_view got;
    std::string_view leftOver;  // still queued afterwards
    int atLeastMs;              // the call takes at least this long
};

void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiveQueuedInProcess : public InProcessLinkTest,
                               public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveQueuedInProcess, ReturnsWhatTheCaseExpects) {
    const ReceiveCase& c = GetParam();
    Feed(c.queued);
    uint32_t count = 99;
    const auto start = Clock::now();
    EXPECT_EQ(serial_.Receive(port_, rx_, c.wanted, &count, c.timeoutMs), c.result);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(Text(rx_, count), c.got);
    EXPECT_GE(elapsed, milliseconds(c.atLeastMs));
    if (c.result == IO_TIMEOUT) {
        EXPECT_GT(elapsed, milliseconds(c.timeoutMs));
        EXPECT_LT(elapsed, milliseconds(c.timeoutMs + 5000));
    }
    if (!c.leftOver.empty()) {
        const auto size = static_cast<uint32_t>(c.leftOver.size());
        EXPECT_EQ(serial_.Receive(port_, rx_, size, &count, 1000), IO_OK);
        EXPECT_EQ(Text(rx_, count), c.leftOver);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveQueuedInProcess,
    ::testing::Values(
        ReceiveCase{"WholeReply", "\xA0\x01"sv, 2, 500, IO_OK, "\xA0\x01"sv, ""sv, 0},
        ReceiveCase{"RawBytes", "\x00\r\n\x11\x13\x03\x7f\xff"sv, 8, 500, IO_OK,
                    "\x00\r\n\x11\x13\x03\x7f\xff"sv, ""sv, 0},
        ReceiveCase{"ExtraBytesStayQueued", "abcdef"sv, 4, 500, IO_OK, "abcd"sv, "ef"sv, 0},
        ReceiveCase{"WantedZero", "xy"sv, 0, 500, IO_OK, ""sv, "xy"sv, 0},
        ReceiveCase{"TimeoutZeroQueued", "abcd"sv, 4, 0, IO_OK, "abcd"sv, ""sv, 0},
        // One read, which finds nothing and waits its 400 ms.
        ReceiveCase{"TimeoutZeroNothing", ""sv, 2, 0, IO_TIMEOUT, ""sv, ""sv, 350},
        ReceiveCase{"TimeoutPartial", "abc"sv, 10, 500, IO_TIMEOUT, "abc"sv, ""sv, 500},
        ReceiveCase{"TimeoutNothing", ""sv, 2, 400, IO_TIMEOUT, ""sv, ""sv, 400}),
    CaseName<ReceiveCase>);

TEST_F(InProcessLinkTest, QueuedBytesComeBackWithoutWaiting) {
    // Ten reads of queued bytes; a read that waited its 400 ms each time
    // would take four seconds.
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        Feed("\xA8\x00"sv);
        uint32_t count = 0;
        ASSERT_EQ(serial_.Receive(port_, rx_, 2, &count, 5000), IO_OK);
    }
    EXPECT_LT(Clock::now() - start, 2000ms);
}

// Receive while the box is still sending: pieces at given times after the
// call starts, on the line's virtual time, so that each comes exactly when the
// case says on the loader's clock, however the threads are scheduled.

struct Piece {
    uint32_t atMs;
    std::string_view bytes;
};

struct TrickleCase {
    const char* name;
    std::string_view queued;  // waiting before the call
    std::vector<Piece> pieces;
    uint32_t timeoutMs;
    IoResult result;
    std::string_view got;
};

void PrintTo(const TrickleCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiveTrickleInProcess : public InProcessLinkTest,
                                public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(ReceiveTrickleInProcess, ReturnsWhatTheCaseExpects) {
    const TrickleCase& c = GetParam();
    line_->UseVirtualTime();
    Feed(c.queued);
    uint32_t count = 0;
    std::atomic<int> result{-1};
    {
        std::jthread loader([&] {
            result = serial_.Receive(port_, rx_, static_cast<uint32_t>(c.got.size()), &count,
                                     c.timeoutMs);
        });
        uint32_t nowMs = 0;
        for (const Piece& piece : c.pieces) {
            // Each piece comes while the loader waits for it.
            ASSERT_TRUE(WaitForRead()) << "at " << piece.atMs << " ms";
            line_->AdvanceTime(piece.atMs - nowMs);
            nowMs = piece.atMs;
            Feed(piece.bytes);
        }
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Text(rx_, count), c.got);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveTrickleInProcess,
    ::testing::Values(TrickleCase{"InPieces",
                                  ""sv,
                                  {{0, "xy"sv}, {60, "z"sv}, {120, "ab"sv}, {180, "cd"sv}},
                                  3000,
                                  IO_OK,
                                  "xyzabcd"sv},
                      // The first read takes the queued "a" at once; the next one waits up
                      // to 400 ms and is still waiting when the rest arrives, 200 ms in,
                      // after the deadline: the request is complete, so IO_OK.
                      TrickleCase{
                          "CompletesAfterDeadline", "a"sv, {{200, "bcd"sv}}, 150, IO_OK, "abcd"sv}),
    CaseName<TrickleCase>);

// A cancel ends a pending call at once and stays in force until cleared.

struct CancelCase {
    const char* name;
    bool fillLineFirst;  // the loader's frames have filled the line: a write waits for room
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelInProcess : public InProcessLinkTest,
                        public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelInProcess, EndsThePendingCallUntilCleared) {
    const CancelCase& c = GetParam();
    const std::vector<uint8_t> frames(4096, 0x88);
    if (c.fillLineFirst) {
        ASSERT_EQ(serial_.Send(port_, frames.data(), 4096), IO_OK);
    }
    const uint8_t frame[516] = {0x88, 0x20};
    uint32_t count = 99;
    const auto start = Clock::now();
    {
        std::jthread canceller([&] {
            std::this_thread::sleep_for(100ms);
            CSerialPort::CancelWait(port_);
        });
        if (c.fillLineFirst) {
            // Would wait 50 * 516 + 400 ms for room.
            EXPECT_EQ(serial_.Send(port_, frame, sizeof frame), IO_CANCELLED);
        } else {
            EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_CANCELLED);
            EXPECT_EQ(count, 0U);
        }
    }
    EXPECT_LT(Clock::now() - start, 2000ms);

    // In force until cleared, also for a reply that is already there.
    Feed("ok"sv);
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_CANCELLED);
    EXPECT_EQ(serial_.Send(port_, frame, 2), IO_CANCELLED);

    CSerialPort::ClearCancel(port_);
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 1000), IO_OK);
    EXPECT_EQ(Text(rx_, count), "ok");
    if (c.fillLineFirst) {
        EXPECT_EQ(Drain(4096).size(), 4096U);  // the box takes up the queue
    }
    EXPECT_EQ(serial_.Send(port_, frame, 2), IO_OK);
    EXPECT_EQ(Drain(2), std::string("\x88\x20", 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelInProcess,
                         ::testing::Values(CancelCase{"PendingRead", false},
                                           CancelCase{"PendingWrite", true}),
                         CaseName<CancelCase>);

// The box hanging up: every read and write fails, never a timeout.

enum class HangUpWhen { Before, DuringRead, BoxGone, WithReplyQueued };

struct HangUpCase {
    const char* name;
    HangUpWhen when;
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
    *os << c.name;
}

class HangUpInProcess : public InProcessLinkTest,
                        public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpInProcess, ReadsAndWritesFail) {
    const HangUpCase& c = GetParam();
    uint32_t count = 99;
    const auto start = Clock::now();
    switch (c.when) {
        case HangUpWhen::Before:
            line_->HangUp();
            break;
        case HangUpWhen::WithReplyQueued:
            Feed("\xA0\x00"sv);
            line_->HangUp();
            break;
        case HangUpWhen::BoxGone:
            line_.reset();
            break;
        case HangUpWhen::DuringRead: {
            std::jthread box([&] {
                std::this_thread::sleep_for(100ms);
                line_->HangUp();
            });
            EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_FAILED);
            break;
        }
    }
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_FAILED);
    EXPECT_EQ(count, 0U);
    const uint8_t frame[2] = {0x80, 0x00};
    EXPECT_EQ(serial_.Send(port_, frame, 2), IO_FAILED);
    EXPECT_LT(Clock::now() - start, 2000ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, HangUpInProcess,
                         ::testing::Values(HangUpCase{"Before", HangUpWhen::Before},
                                           HangUpCase{"DuringRead", HangUpWhen::DuringRead},
                                           HangUpCase{"BoxGone", HangUpWhen::BoxGone},
                                           HangUpCase{"WithReplyQueued",
                                                      HangUpWhen::WithReplyQueued}),
                         CaseName<HangUpCase>);

// Opening is exclusive, and only lines that exist open.

enum class OpenWhen { Held, NoSuchLine, HungUp, BoxGone };

struct OpenFailCase {
    const char* name;
    OpenWhen when;
    PortOpenResult result;
};

void PrintTo(const OpenFailCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenFailsInProcess : public InProcessLinkTest,
                           public ::testing::WithParamInterface<OpenFailCase> {};

TEST_P(OpenFailsInProcess, FailsAsADeviceThatDoesNotOpen) {
    const OpenFailCase& c = GetParam();
    std::string name = line_->Name();
    switch (c.when) {
        case OpenWhen::Held:
            break;
        case OpenWhen::NoSuchLine:
            name = "sim:999";
            break;
        case OpenWhen::HungUp:
            CSerialPort::Close(port_);
            port_ = INVALID_PORT_HANDLE;
            line_->HangUp();
            break;
        case OpenWhen::BoxGone:
            CSerialPort::Close(port_);
            port_ = INVALID_PORT_HANDLE;
            line_.reset();
            break;
    }
    PortHandle second = INVALID_PORT_HANDLE;
    const PortOpenResult result = OpenPort(&second, name);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(DeviceNotOpened(result));
    EXPECT_EQ(second, INVALID_PORT_HANDLE);
    CSerialPort::Close(second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailsInProcess,
    ::testing::Values(OpenFailCase{"Held", OpenWhen::Held, PortOpenResult::InUse},
                      OpenFailCase{"NoSuchLine", OpenWhen::NoSuchLine, PortOpenResult::NoSuchPort},
                      OpenFailCase{"HungUp", OpenWhen::HungUp, PortOpenResult::NoSuchPort},
                      OpenFailCase{"BoxGone", OpenWhen::BoxGone, PortOpenResult::NoSuchPort}),
    CaseName<OpenFailCase>);

TEST_F(InProcessLinkTest, OpensAgainOnceClosed) {
    CSerialPort::Close(port_);
    port_ = INVALID_PORT_HANDLE;
    ASSERT_EQ(OpenPort(&port_), PortOpenResult::Opened);
    Feed("\xA0\x00"sv);
    uint32_t count = 0;
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 1000), IO_OK);
}

TEST_F(InProcessLinkTest, EachLineHasItsOwnNameWhileItLives) {
    auto second = std::make_unique<CInProcessLine>();
    EXPECT_NE(second->Name(), line_->Name());
    EXPECT_TRUE(second->Name().starts_with(IN_PROCESS_LINE_PREFIX));
    PortHandle other = INVALID_PORT_HANDLE;
    ASSERT_EQ(OpenPort(&other, second->Name()), PortOpenResult::Opened);
    const uint8_t frame[2] = {0x81, 0x00};
    EXPECT_EQ(serial_.Send(other, frame, 2), IO_OK);
    EXPECT_EQ(Drain(2, 200ms), "");  // nothing on the first line
    CSerialPort::Close(other);

    const std::string name = second->Name();
    second.reset();
    const CInProcessLine third;
    EXPECT_EQ(third.Name(), name);  // a name is free again once its line is gone
}

TEST_F(InProcessLinkTest, ResetDropsStaleBytes) {
    Feed("stale"sv);
    serial_.Reset(port_);
    Feed("\xA0\x01"sv);
    uint32_t count = 0;
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 1000), IO_OK);
    EXPECT_EQ(Text(rx_, count), "\xA0\x01");
}

TEST_F(InProcessLinkTest, BackToBackFramesAllArriveInOrder) {
    ExpectBackToBackFramesInOrder(serial_, port_, [this](size_t count) { return Drain(count); });
}

TEST_F(InProcessLinkTest, WriteGivesUpAfterItsTimeoutWhenTheBoxDoesNotRead) {
    const std::vector<uint8_t> filler(4096, 0x55);
    ASSERT_EQ(serial_.Send(port_, filler.data(), 4096), IO_OK);
    const uint8_t frame[10] = {0x80};
    const auto start = Clock::now();
    EXPECT_EQ(serial_.Send(port_, frame, 10), IO_OK);  // as a driver's write timeout would
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 850ms);  // 50 * 10 + 400 ms
    EXPECT_LT(elapsed, 5000ms);
    EXPECT_EQ(Drain(4096), std::string(4096, '\x55'));
    EXPECT_EQ(Drain(1, 200ms), "");  // the frame that did not fit is not sent later
}

TEST_F(InProcessLinkTest, TheBoxSeesTheLoaderComeAndGo) {
    // A loader that never spoke leaves unnoticed, as on a pseudo-terminal.
    CSerialPort::Close(port_);
    port_ = INVALID_PORT_HANDLE;
    EXPECT_EQ(line_->Read(rx_, sizeof rx_).taken, CInProcessLine::Taken::Nothing);

    // Replies with nobody on the line are lost.
    Feed("lost"sv);
    ASSERT_EQ(OpenPort(&port_), PortOpenResult::Opened);
    const uint8_t frame[2] = {0x8F, 0x01};
    ASSERT_EQ(serial_.Send(port_, frame, 2), IO_OK);
    uint32_t count = 0;
    EXPECT_EQ(serial_.Receive(port_, rx_, 1, &count, 0), IO_TIMEOUT);

    // Its last frame comes before the news of its leaving; the reply it did
    // not read is not for the next loader.
    Feed("unread"sv);
    CSerialPort::Close(port_);
    port_ = INVALID_PORT_HANDLE;
    ASSERT_TRUE(line_->Wait(Clock::now() + 5s, false));
    EXPECT_EQ(Drain(2), std::string("\x8F\x01", 2));
    EXPECT_EQ(line_->Read(rx_, sizeof rx_).taken, CInProcessLine::Taken::LoaderLeft);
    EXPECT_EQ(line_->Read(rx_, sizeof rx_).taken, CInProcessLine::Taken::Nothing);

    ASSERT_EQ(OpenPort(&port_), PortOpenResult::Opened);
    EXPECT_EQ(serial_.Receive(port_, rx_, 1, &count, 0), IO_TIMEOUT);
}

// On virtual time a read waits until the box writes or moves the clock past
// the read's 400 ms, and Receive measures its deadline on that clock: a box
// that stays silent for three minutes costs no real time.
TEST_F(InProcessLinkTest, VirtualTimeRunsReadsAndDeadlinesOnTheBoxsClock) {
    line_->UseVirtualTime();
    uint32_t received = 0;
    std::atomic<int> result{-1};
    const auto start = Clock::now();
    std::thread loader([&] { result = serial_.Receive(port_, rx_, 2, &received, 180000); });

    ASSERT_TRUE(WaitForRead());
    Feed("A");
    ASSERT_TRUE(WaitForRead());  // has the first byte, waits for the second
    line_->AdvanceTime(399);
    EXPECT_TRUE(line_->LoaderWaiting()) << "the read's 400 ms have not passed";
    line_->AdvanceTime(1);
    ASSERT_TRUE(WaitForRead());  // an empty read, then the next one: 400 ms < 180 s
    EXPECT_EQ(result, -1);
    line_->AdvanceTime(180000);  // silent for three minutes
    loader.join();

    EXPECT_EQ(result, IO_TIMEOUT);
    EXPECT_EQ(Text(rx_, received), "A");
    EXPECT_FALSE(line_->LoaderWaiting());
    EXPECT_LT(Clock::now() - start, 60s);
}

}  // namespace

}  // namespace in_process_link_test
