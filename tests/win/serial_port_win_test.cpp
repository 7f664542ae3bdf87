// CSerialPort on a Win32 COM port, against a simulated box: the wine driver
// links COMn to cartbox-sim's pseudo-terminal. The box answers every 80 00
// with A0 00, which is how these tests make bytes arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BoxPort.h"
#include "serial/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr const char* kPortVariable = "CARTLOADER_TEST_PORT";           // a box that answers
constexpr const char* kHangUpVariable = "CARTLOADER_TEST_HANGUP_PORT";  // hangs up on 80 00
constexpr std::string_view kConnect = "\x80\x00"sv;
constexpr std::string_view kReply = "\xA0\x00"sv;

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& instance) {
    return instance.param.name;
}

std::string Text(const uint8_t* bytes, uint32_t count) {
    return {reinterpret_cast<const char*>(bytes), count};
}

std::string Replies(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += kReply;
    return text;
}

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = BoxPort(kPortVariable);
        ASSERT_FALSE(name_.empty()) << "run by the wine driver, or set " << kPortVariable
                                    << " to the COM port of a simulated box";
    }

    void TearDown() override { CSerialPort::Close(port_); }

    PortOpenResult OpenPort(const std::string& name, StopBits stopBits = StopBits::One) {
        return serial_.Open(&port_, name, LineSettings{115200, 8, Parity::None, stopBits});
    }

    // Asks the box for `count` replies of two bytes each.
    void Connect(int count = 1) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(serial_.Send(port_, reinterpret_cast<const uint8_t*>(kConnect.data()), 2),
                      IO_OK);
        }
    }

    CSerialPort serial_;
    PortHandle port_ = INVALID_PORT_HANDLE;
    std::string name_;
    uint8_t rx_[1040] = {};
};

// Receive with replies already queued before the call.

struct QueuedCase {
    const char* name;
    int replies;  // queued before the call
    uint32_t wanted;
    uint32_t timeoutMs;
    IoResult result;
    std::string got;
    std::string leftOver;  // still queued afterwards
};

void PrintTo(const QueuedCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiveQueued : public ComPortTest, public ::testing::WithParamInterface<QueuedCase> {};

TEST_P(ReceiveQueued, ReturnsWhatTheCaseExpects) {
    const QueuedCase& c = GetParam();
    ASSERT_EQ(OpenPort(name_), PortOpenResult::Opened);
    Connect(c.replies);
    ASSERT_TRUE(WaitQueued(port_, static_cast<DWORD>(2 * c.replies)));

    uint32_t count = 99;
    const auto start = Clock::now();
    EXPECT_EQ(serial_.Receive(port_, rx_, c.wanted, &count, c.timeoutMs), c.result);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(Text(rx_, count), c.got);
    if (c.result == IO_TIMEOUT) {
        // At least one read waited for bytes that never came.
        EXPECT_GE(elapsed, milliseconds(std::max<uint32_t>(c.timeoutMs, 350)));
        EXPECT_LT(elapsed, milliseconds(c.timeoutMs + 5000));
    } else {
        // Everything was there: no read waited its 400 ms (the margin is for a
        // busy machine, where wine's round trips take their time).
        EXPECT_LT(elapsed, milliseconds(380));
    }
    if (!c.leftOver.empty()) {
        const auto size = static_cast<uint32_t>(c.leftOver.size());
        EXPECT_EQ(serial_.Receive(port_, rx_, size, &count, 1000), IO_OK);
        EXPECT_EQ(Text(rx_, count), c.leftOver);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveQueued,
    ::testing::Values(QueuedCase{"WholeReply", 1, 2, 500, IO_OK, Replies(1), ""},
                      QueuedCase{"SeveralReplies", 3, 6, 500, IO_OK, Replies(3), ""},
                      QueuedCase{"ExtraBytesStayQueued", 2, 3, 500, IO_OK, "\xA0\x00\xA0"s,
                                 "\x00"s},
                      QueuedCase{"WantedZero", 1, 0, 500, IO_OK, "", Replies(1)},
                      QueuedCase{"TimeoutZeroQueued", 1, 2, 0, IO_OK, Replies(1), ""},
                      QueuedCase{"TimeoutZeroNothing", 0, 2, 0, IO_TIMEOUT, "", ""},
                      QueuedCase{"TimeoutPartial", 1, 10, 500, IO_TIMEOUT, Replies(1), ""},
                      QueuedCase{"TimeoutNothing", 0, 2, 400, IO_TIMEOUT, "", ""}),
    CaseName<QueuedCase>);

// Receive while the box is still answering: replies asked for at given times
// after the call starts.

struct TrickleCase {
    const char* name;
    int queued;                // replies queued before the call
    std::vector<int> askAtMs;  // further replies, asked for at these times
    uint32_t timeoutMs;
    IoResult result;
    int replies;  // received
};

void PrintTo(const TrickleCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiveTrickle : public ComPortTest, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(ReceiveTrickle, ReturnsWhatTheCaseExpects) {
    const TrickleCase& c = GetParam();
    ASSERT_EQ(OpenPort(name_), PortOpenResult::Opened);
    Connect(c.queued);
    ASSERT_TRUE(WaitQueued(port_, static_cast<DWORD>(2 * c.queued)));
    const auto wanted = static_cast<uint32_t>(2 * (c.queued + static_cast<int>(c.askAtMs.size())));
    const auto start = Clock::now();
    uint32_t count = 0;
    {
        // Sends while the other thread receives: the port reads and writes at once.
        std::jthread box([&] {
            for (const int at : c.askAtMs) {
                std::this_thread::sleep_until(start + milliseconds(at));
                Connect();
            }
        });
        EXPECT_EQ(serial_.Receive(port_, rx_, wanted, &count, c.timeoutMs), c.result);
    }
    EXPECT_EQ(Text(rx_, count), Replies(c.replies));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveTrickle,
    ::testing::Values(TrickleCase{"InPieces", 0, {0, 60, 120, 180}, 3000, IO_OK, 4},
                      // The first read takes the queued reply at once; the
                      // next one waits up to 400 ms and is still waiting when
                      // the rest arrives after the deadline: the request is
                      // complete, so IO_OK. The schedule leaves 150 ms for the
                      // first read and about 200 ms for a late reply.
                      TrickleCase{"CompletesAfterDeadline", 1, {200}, 150, IO_OK, 2}),
    CaseName<TrickleCase>);

TEST_F(ComPortTest, ResetDropsStaleBytes) {
    ASSERT_EQ(OpenPort(name_), PortOpenResult::Opened);
    Connect(2);
    ASSERT_TRUE(WaitQueued(port_, 4));
    serial_.Reset(port_);
    Connect();
    uint32_t count = 0;
    EXPECT_EQ(serial_.Receive(port_, rx_, 4, &count, 1000), IO_TIMEOUT);
    EXPECT_EQ(Text(rx_, count), Replies(1));
}

TEST_F(ComPortTest, CancelEndsAPendingReadAtOnceUntilCleared) {
    ASSERT_EQ(OpenPort(name_), PortOpenResult::Opened);
    uint32_t count = 99;
    const auto start = Clock::now();
    {
        std::jthread canceller([&] {
            std::this_thread::sleep_for(milliseconds(100));
            CSerialPort::CancelWait(port_);
        });
        EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_CANCELLED);
    }
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    EXPECT_EQ(count, 0U);

    // In force until cleared: nothing waits, and no frame starts.
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_CANCELLED);
    EXPECT_EQ(serial_.Send(port_, reinterpret_cast<const uint8_t*>(kConnect.data()), 2),
              IO_CANCELLED);

    CSerialPort::ClearCancel(port_);
    Connect();
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 1000), IO_OK);
    EXPECT_EQ(Text(rx_, count), Replies(1));
}

TEST_F(ComPortTest, BackToBackFramesAllArrive) {
    // Each Send returns once its frame has left; none may be dropped on the
    // way, also when the box has not read the one before yet.
    constexpr int kFrames = 300;
    ASSERT_EQ(OpenPort(name_), PortOpenResult::Opened);
    std::string got;
    uint32_t count = 0;
    {
        std::jthread reader([&] {
            std::vector<uint8_t> replies(2 * kFrames);
            EXPECT_EQ(serial_.Receive(port_, replies.data(), 2 * kFrames, &count, 20000), IO_OK);
            got.assign(replies.begin(), replies.begin() + count);
        });
        Connect(kFrames);
    }
    EXPECT_EQ(got, Replies(kFrames));
}

TEST_F(ComPortTest, PortThatVanishesFailsWithoutWaiting) {
    const std::string hangUp = BoxPort(kHangUpVariable);
    ASSERT_FALSE(hangUp.empty()) << "set " << kHangUpVariable;
    ASSERT_EQ(OpenPort(hangUp), PortOpenResult::Opened);
    Connect();  // the box hangs up instead of answering
    uint32_t count = 99;
    const auto start = Clock::now();
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 30000), IO_FAILED);
    EXPECT_LT(Clock::now() - start, milliseconds(10000));
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(serial_.Send(port_, reinterpret_cast<const uint8_t*>(kConnect.data()), 2), IO_FAILED);
}

// Windows keeps a port's settings until it restarts: a terminal program that
// ran before may have left DSR and DTR handshakes, XON/XOFF, abort on error
// and NUL stripping on. Open starts from a known state all the same.
TEST_F(ComPortTest, PortLeftInAnyStateStillCarriesTheExchanges) {
    const std::wstring device = L"\\\\.\\" + std::wstring(name_.begin(), name_.end());
    const HANDLE before = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(before, INVALID_HANDLE_VALUE);
    DCB left{};
    left.DCBlength = sizeof left;
    ASSERT_TRUE(GetCommState(before, &left));
    left.fOutxDsrFlow = TRUE;
    left.fDsrSensitivity = TRUE;
    left.fDtrControl = DTR_CONTROL_HANDSHAKE;
    left.fRtsControl = RTS_CONTROL_HANDSHAKE;
    left.fOutxCtsFlow = TRUE;
    left.fOutX = TRUE;
    left.fInX = TRUE;
    left.fAbortOnError = TRUE;
    left.fNull = TRUE;
    left.fTXContinueOnXoff = FALSE;
    (void)SetCommState(before, &left);
    CloseHandle(before);

    ASSERT_EQ(OpenPort(name_), PortOpenResult::Opened);
    DCB now{};
    now.DCBlength = sizeof now;
    ASSERT_TRUE(GetCommState(Win32Handle(port_), &now));
    EXPECT_FALSE(now.fOutxDsrFlow);
    EXPECT_FALSE(now.fOutxCtsFlow);
    EXPECT_FALSE(now.fOutX);
    EXPECT_FALSE(now.fInX);
    EXPECT_FALSE(now.fAbortOnError);
    EXPECT_FALSE(now.fNull);
    // Frames go out and replies come back whole, their 0x00 included, which
    // NUL stripping would drop.
    uint32_t count = 0;
    for (int i = 0; i < 20; ++i) {
        Connect();
        ASSERT_EQ(serial_.Receive(port_, rx_, 2, &count, 2000), IO_OK) << i;
        EXPECT_EQ(Text(rx_, count), Replies(1));
    }
}

TEST_F(ComPortTest, NoPortFails) {
    uint32_t count = 99;
    EXPECT_EQ(serial_.Receive(INVALID_PORT_HANDLE, rx_, 2, &count, 100), IO_FAILED);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(serial_.Send(INVALID_PORT_HANDLE, rx_, 2), IO_FAILED);
    serial_.Reset(INVALID_PORT_HANDLE);
    CSerialPort::CancelWait(INVALID_PORT_HANDLE);
    CSerialPort::ClearCancel(INVALID_PORT_HANDLE);
    CSerialPort::Close(INVALID_PORT_HANDLE);
}

TEST_F(ComPortTest, PortThatDoesNotExistDoesNotOpen) {
    for (const char* missing : {"COM200", "\\\\.\\COM199"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(OpenPort(missing), PortOpenResult::NoSuchPort);
        EXPECT_EQ(port_, INVALID_PORT_HANDLE);
    }
}

// What the port reports after Open. A pseudo-terminal keeps no parity bit,
// so the parities are left to comm_state_win_test.cpp.

struct LineCase {
    const char* name;
    StopBits stopBits;
    BYTE reportedStopBits;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineSettings : public ComPortTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineSettings, ReportedByThePort) {
    const LineCase& c = GetParam();
    ASSERT_EQ(OpenPort(name_, c.stopBits), PortOpenResult::Opened);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(Win32Handle(port_), &dcb));
    EXPECT_EQ(dcb.BaudRate, 115200U);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, c.reportedStopBits);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);

    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(GetCommTimeouts(Win32Handle(port_), &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0U);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 400U);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 50U);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 400U);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSettings,
                         ::testing::Values(LineCase{"OneStopBit", StopBits::One, ONESTOPBIT},
                                           LineCase{"TwoStopBits", StopBits::Two, TWOSTOPBITS}),
                         CaseName<LineCase>);

}  // namespace
