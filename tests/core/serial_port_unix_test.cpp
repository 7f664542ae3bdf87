// CSerialPort over a real pseudo-terminal pair: the port is opened on the
// slave side, the test plays the box on the master side.

#include "serial/SerialPort.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/BackToBackFrames.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The line of every test but the line settings' own.
constexpr LineSettings kLine{115200, 8, Parity::None, StopBits::One};

// Names each instance of a table after its case.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& instance) {
    return instance.param.name;
}

std::string Text(const uint8_t* bytes, uint32_t count) {
    return {reinterpret_cast<const char*>(bytes), count};
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        termios raw{};
        ASSERT_EQ(tcgetattr(master_, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(master_, TCSANOW, &raw), 0);
        char name[256] = {};
        ASSERT_EQ(ttyname_r(slave_, name, sizeof name), 0);
        slavePath_ = name;
    }

    void TearDown() override {
        CSerialPort::Close(port_);
        CloseMaster();
        if (slave_ >= 0) close(slave_);
    }

    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    PortOpenResult OpenPort(const std::string& name, Parity parity = Parity::None,
                            StopBits stopBits = StopBits::One) {
        return serial_.Open(&port_, name, LineSettings{115200, 8, parity, stopBits});
    }

    // The box sends.
    void Feed(std::string_view bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The box sends, and the bytes wait in the port's input queue before this
    // returns (a pseudo-terminal hands them over a moment after the write).
    void FeedQueued(std::string_view bytes) const {
        Feed(bytes);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int queued = 0;
        while (ioctl(slave_, FIONREAD, &queued) == 0 && queued < static_cast<int>(bytes.size()) &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        ASSERT_EQ(queued, static_cast<int>(bytes.size()));
    }

    // What the box got, up to `count` bytes; stops early when nothing comes for 10 s.
    [[nodiscard]] std::string Drain(size_t count) const {
        std::string got;
        char chunk[4096];
        while (got.size() < count) {
            pollfd pfd{master_, POLLIN, 0};
            if (poll(&pfd, 1, 10000) <= 0) break;
            const ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0) break;
            got.append(chunk, static_cast<size_t>(n));
        }
        return got;
    }

    CSerialPort serial_;
    PortHandle port_ = INVALID_PORT_HANDLE;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    uint8_t rx_[1040] = {};
};

// Receive with bytes already sent by the box before the call.

struct ReceiveCase {
    const char* name;
    std::string_view queued;  // sent by the box before the call
    uint32_t wanted;
    uint32_t timeoutMs;
    IoResult result;
    std::string_view got;
    std::string_view leftOver;  // still queued afterwards
};

void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiveQueued : public SerialPortTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveQueued, ReturnsWhatTheCaseExpects) {
    const ReceiveCase& c = GetParam();
    ASSERT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
    if (!c.queued.empty()) FeedQueued(c.queued);

    uint32_t count = 99;
    const auto start = Clock::now();
    EXPECT_EQ(serial_.Receive(port_, rx_, c.wanted, &count, c.timeoutMs), c.result);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(Text(rx_, count), c.got);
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

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveQueued,
    ::testing::Values(ReceiveCase{"WholeReply", "\xA0\x01"sv, 2, 500, IO_OK, "\xA0\x01"sv, ""sv},
                      ReceiveCase{"RawBytes", "\x00\r\n\x11\x13\x03\x7f\xff"sv, 8, 500, IO_OK,
                                  "\x00\r\n\x11\x13\x03\x7f\xff"sv, ""sv},
                      ReceiveCase{"ExtraBytesStayQueued", "abcdef"sv, 4, 500, IO_OK, "abcd"sv,
                                  "ef"sv},
                      ReceiveCase{"WantedZero", "xy"sv, 0, 500, IO_OK, ""sv, "xy"sv},
                      ReceiveCase{"TimeoutZeroQueued", "abcd"sv, 4, 0, IO_OK, "abcd"sv, ""sv},
                      ReceiveCase{"TimeoutZeroNothing", ""sv, 2, 0, IO_TIMEOUT, ""sv, ""sv},
                      ReceiveCase{"TimeoutPartial", "abc"sv, 10, 500, IO_TIMEOUT, "abc"sv, ""sv},
                      ReceiveCase{"TimeoutNothing", ""sv, 2, 400, IO_TIMEOUT, ""sv, ""sv}),
    CaseName<ReceiveCase>);

// Receive while the box is still sending: pieces at given times after the call starts.

struct Piece {
    int atMs;
    std::string_view bytes;
};

struct TrickleCase {
    const char* name;
    std::string_view queued;  // waiting in the port before the call
    std::vector<Piece> pieces;
    uint32_t timeoutMs;
    IoResult result;
    std::string_view got;
};

void PrintTo(const TrickleCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiveTrickle : public SerialPortTest, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(ReceiveTrickle, ReturnsWhatTheCaseExpects) {
    const TrickleCase& c = GetParam();
    ASSERT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
    const auto start = Clock::now();
    if (!c.queued.empty()) FeedQueued(c.queued);
    std::jthread box([&] {
        for (const Piece& piece : c.pieces) {
            std::this_thread::sleep_until(start + milliseconds(piece.atMs));
            Feed(piece.bytes);
        }
    });
    uint32_t count = 0;
    EXPECT_EQ(serial_.Receive(port_, rx_, static_cast<uint32_t>(c.got.size()), &count, c.timeoutMs),
              c.result);
    EXPECT_EQ(Text(rx_, count), c.got);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveTrickle,
    ::testing::Values(
        TrickleCase{"InPieces",
                    ""sv,
                    {{0, "xy"sv}, {60, "z"sv}, {120, "ab"sv}, {180, "cd"sv}},
                    3000,
                    IO_OK,
                    "xyzabcd"sv},
        // The first read takes the queued "a" at once; the next one waits up
        // to 400 ms and is still waiting when the rest arrives after the
        // deadline: the request is complete, so IO_OK. The schedule leaves
        // 150 ms for the first read and 200 ms for a late sender.
        TrickleCase{"CompletesAfterDeadline", "a"sv, {{200, "bcd"sv}}, 150, IO_OK, "abcd"sv}),
    CaseName<TrickleCase>);

TEST_F(SerialPortTest, ResetDropsStaleBytes) {
    ASSERT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
    FeedQueued("stale");
    serial_.Reset(port_);
    Feed("\xA0\x01");
    uint32_t count = 0;
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 1000), IO_OK);
    EXPECT_EQ(Text(rx_, count), "\xA0\x01");
}

// A transfer that ends with the abort frame and the next one that starts at
// once: the next one's Reset must not take the abort frame back. A
// pseudo-terminal passes written bytes on a moment after the write returns.
TEST_F(SerialPortTest, ResetKeepsTheFrameSentBefore) {
    ASSERT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
    constexpr size_t kRounds = 200;
    const uint8_t abort[2] = {0x8F, 0x01};
    std::string expected;
    for (size_t i = 0; i < kRounds; ++i) {
        ASSERT_EQ(serial_.Send(port_, abort, 2), IO_OK);
        serial_.Reset(port_);
        expected += "\x8F\x01";
    }
    EXPECT_EQ(Drain(expected.size()), expected);
}

TEST_F(SerialPortTest, HangUpIsFailureNotTimeout) {
    ASSERT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
    CloseMaster();
    uint32_t count = 99;
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 5000), IO_FAILED);
    EXPECT_EQ(count, 0U);
    const uint8_t frame[2] = {0x80, 0x00};
    EXPECT_EQ(serial_.Send(port_, frame, 2), IO_FAILED);
}

TEST_F(SerialPortTest, NoPortFails) {
    uint32_t count = 99;
    EXPECT_EQ(serial_.Receive(INVALID_PORT_HANDLE, rx_, 2, &count, 100), IO_FAILED);
    EXPECT_EQ(count, 0U);
    const uint8_t frame[2] = {0x80, 0x00};
    EXPECT_EQ(serial_.Send(INVALID_PORT_HANDLE, frame, 2), IO_FAILED);
    // The rest are quiet no-ops without a port.
    serial_.Reset(INVALID_PORT_HANDLE);
    CSerialPort::CancelWait(INVALID_PORT_HANDLE);
    CSerialPort::ClearCancel(INVALID_PORT_HANDLE);
    CSerialPort::Close(INVALID_PORT_HANDLE);
}

// Open failures.

struct OpenFailCase {
    const char* name;
    const char* path;
    bool handleKept;  // open but not configured
    PortOpenResult result;
};

void PrintTo(const OpenFailCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenFails : public SerialPortTest, public ::testing::WithParamInterface<OpenFailCase> {};

TEST_P(OpenFails, SaysWhichStepFailed) {
    const OpenFailCase& c = GetParam();
    EXPECT_EQ(serial_.Open(&port_, c.path, kLine), c.result);
    EXPECT_EQ(port_ != INVALID_PORT_HANDLE, c.handleKept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFails,
    ::testing::Values(OpenFailCase{"Missing", "/nonexistent/ttyCART", false,
                                   PortOpenResult::NoSuchPort},
                      OpenFailCase{"NotATerminal", "/dev/null", true, PortOpenResult::StateNotRead}),
    CaseName<OpenFailCase>);

TEST_F(SerialPortTest, PortHeldElsewhereCannotBeOpenedUntilClosed) {
    PortHandle first = INVALID_PORT_HANDLE;
    ASSERT_EQ(serial_.Open(&first, slavePath_, kLine), PortOpenResult::Opened);

    EXPECT_EQ(serial_.Open(&port_, slavePath_, kLine), PortOpenResult::InUse);
    EXPECT_EQ(port_, INVALID_PORT_HANDLE);

    CSerialPort::Close(first);
    EXPECT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
}

// Line settings. A pseudo-terminal always reports CS8 without PARENB, so the
// parity shows only in PARODD; everything else is what Open set.

struct LineCase {
    const char* name;
    Parity parity;
    StopBits stopBits;
    tcflag_t before;  // PARODD / CSTOPB as the port had them
    tcflag_t after;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineSettings : public SerialPortTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineSettings, RawNoFlowControl115200) {
    const LineCase& c = GetParam();
    termios tio{};
    ASSERT_EQ(tcgetattr(slave_, &tio), 0);
    tio.c_iflag |= ICRNL | IXON | IXOFF | IXANY;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ISIG;
    tio.c_cflag = (tio.c_cflag & ~(CLOCAL | PARODD | CSTOPB)) | CRTSCTS | c.before;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 5;
    ASSERT_EQ(cfsetispeed(&tio, B9600), 0);
    ASSERT_EQ(cfsetospeed(&tio, B9600), 0);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &tio), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave_, &before), 0);

    ASSERT_EQ(OpenPort(slavePath_, c.parity, c.stopBits), PortOpenResult::Opened);

    ASSERT_EQ(tcgetattr(slave_, &tio), 0);
    EXPECT_EQ(tio.c_cflag & (PARODD | CSTOPB), c.after);
    EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF | IXANY), 0U);
    EXPECT_EQ(tio.c_oflag & OPOST, 0U);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0U);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0U);
    EXPECT_EQ(tio.c_cflag & CLOCAL, static_cast<tcflag_t>(CLOCAL));
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));

    // Closed, the port is as it was: a console or a modem that the search of
    // --port auto asked keeps its settings.
    CSerialPort::Close(port_);
    port_ = INVALID_PORT_HANDLE;
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSettings,
                         ::testing::Values(
                             LineCase{"None1", Parity::None, StopBits::One, PARODD | CSTOPB, 0},
                             LineCase{"Odd2", Parity::Odd, StopBits::Two, 0, PARODD | CSTOPB},
                             LineCase{"Even1", Parity::Even, StopBits::One, PARODD | CSTOPB, 0},
                             // None of ours (there is none for 1.5 stop bits either).
                             LineCase{"NoneOfOursKeepThePorts", static_cast<Parity>(3),
                                      static_cast<StopBits>(2), PARODD | CSTOPB, PARODD | CSTOPB}),
                         CaseName<LineCase>);

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;  // NOLINT(concurrency-mt-unsafe)
        setenv(name, value, 1);                               // NOLINT(concurrency-mt-unsafe)
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        } else {
            unsetenv(name_);  // NOLINT(concurrency-mt-unsafe)
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(SerialPortTest, PortNamesMapToDevices) {
    {
        ScopedEnv com1("CARTLOADER_COM1", slavePath_.c_str());
        EXPECT_EQ(DevicePathFor("COM1"), slavePath_);
        ASSERT_EQ(OpenPort("COM1"), PortOpenResult::Opened);
        const uint8_t frame[2] = {0x80, 0x00};
        EXPECT_EQ(serial_.Send(port_, frame, 2), IO_OK);
        EXPECT_EQ(Drain(2), std::string("\x80\x00", 2));
    }
    ScopedEnv noCom1("CARTLOADER_COM1", "");
    ScopedEnv noCom2("CARTLOADER_COM2", "");
    EXPECT_EQ(DevicePathFor("COM1"), "/dev/ttyS0");
    EXPECT_EQ(DevicePathFor("COM2"), "/dev/ttyS1");
    EXPECT_EQ(DevicePathFor("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST_F(SerialPortTest, CancelWaitEndsAWaitAtOnceUntilCleared) {
    ASSERT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
    uint32_t count = 99;
    const auto start = Clock::now();
    {
        std::jthread canceller([&] {
            std::this_thread::sleep_for(milliseconds(100));
            CSerialPort::CancelWait(port_);
        });
        EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_CANCELLED);
    }
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
    EXPECT_EQ(count, 0U);

    // In force until cleared.
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_CANCELLED);
    const uint8_t frame[2] = {0x80, 0x00};
    EXPECT_EQ(serial_.Send(port_, frame, 2), IO_CANCELLED);

    CSerialPort::ClearCancel(port_);
    Feed("ok");
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 1000), IO_OK);
    EXPECT_EQ(Text(rx_, count), "ok");
}

TEST_F(SerialPortTest, BackToBackFramesAllArriveInOrder) {
    ASSERT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
    ExpectBackToBackFramesInOrder(serial_, port_, [this](size_t count) { return Drain(count); });
}

}  // namespace

namespace {

// True while thread `tid` of this process waits in poll(): the port's write
// waits there only when the line takes no more.
bool WaitsInPoll(pid_t tid) {
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(syscall >> number) && (number == SYS_poll || number == SYS_ppoll);
}

}  // namespace

// The box stops taking bytes, a block's write waits for room, and the
// operator's cancel cuts it; the transfer then ends with 8F 01. What the port
// still held of the cut block (and of the blocks before it) is discarded, so
// that 8F 01 comes right after what the box had already taken in, and not
// after the rest of a block. (A pseudo-terminal counts nothing in its output
// queue; a port that remembered only the count would let it all go out.)
TEST_F(SerialPortTest, AbortAfterABlockCutByACancelFollowsWhatTheBoxHad) {
    ASSERT_EQ(OpenPort(slavePath_), PortOpenResult::Opened);
    std::vector<uint8_t> block(516);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
    block[0] = 0x88;
    block[1] = 0x20;
    IoResult result = IO_OK;
    std::atomic<pid_t> writerTid{0};
    {
        std::jthread writer([&] {
            writerTid = gettid();
            while ((result = serial_.Send(port_, block.data(), static_cast<uint32_t>(block.size()))) == IO_OK) {
            }
        });
        // The box reads nothing: the line fills up until a write waits for room.
        bool waiting = false;
        for (int turn = 0; turn < 6000 && !waiting; ++turn) {
            std::this_thread::sleep_for(milliseconds(10));
            waiting = writerTid != 0 && WaitsInPoll(writerTid);
        }
        EXPECT_TRUE(waiting) << "the write never waited for room";
        CSerialPort::CancelWait(port_);
    }
    EXPECT_EQ(result, IO_CANCELLED);
    CSerialPort::ClearCancel(port_);
    const uint8_t abort[2] = {0x8F, 0x01};
    ASSERT_EQ(serial_.Send(port_, abort, 2), IO_OK);

    // The box reads until its input ends in 8F 01 (or nothing comes for 10 s).
    std::string got;
    char chunk[4096];
    while (got.size() < 2 || got.compare(got.size() - 2, 2, "\x8F\x01") != 0) {
        pollfd pfd{master_, POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0) break;
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_GE(got.size(), 2U);
    EXPECT_EQ(got.substr(got.size() - 2), "\x8F\x01");
    // The box's own input buffer (a pseudo-terminal's line buffer, 4 KB)
    // keeps what it had taken in; everything beyond it was still the port's.
    // How much of it is filled when the discard comes is the kernel's
    // business, so only its size bounds what may come ahead of 8F 01.
    constexpr size_t kBoxInputBuffer = 4096;
    const size_t before = got.size() - 2;
    EXPECT_LE(before, kBoxInputBuffer) << "more than the box had went out ahead of 8F 01";
    // What came before is the start of the blocks, as written.
    for (size_t i = 0; i < before; ++i) {
        ASSERT_EQ(static_cast<uint8_t>(got[i]), block[i % block.size()]) << i;
    }
}
