// CSerialPort over a real pseudo-terminal pair: the port is opened on the
// slave side, the test plays the box on the master side. The cases every
// backend passes are support/SerialPortCases.h; here is how a pseudo-terminal
// plays them, and what only a tty shows.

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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/BackToBackFrames.h"
#include "support/SerialPortCases.h"

namespace {

using Clock = std::chrono::steady_clock;
using port_cases::kLine;
using port_cases::Line;
using std::chrono::milliseconds;

// PARODD and CSTOPB for `line`. A pseudo-terminal keeps no parity bit
// (PARENB), so its parity shows only in PARODD.
tcflag_t Flags(Line line) {
    return (line.parity == Parity::Odd ? PARODD : 0) |
           (line.stopBits == StopBits::Two ? CSTOPB : 0);
}

class PtyPair final : public PortPair {
public:
    PtyPair() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        termios raw{};
        if (tcgetattr(master_, &raw) != 0) return;
        cfmakeraw(&raw);
        if (tcsetattr(master_, TCSANOW, &raw) != 0) return;
        char name[256] = {};
        if (ttyname_r(slave_, name, sizeof name) == 0) slavePath_ = name;
    }

    ~PtyPair() override {
        CSerialPort::Close(port);
        port = INVALID_PORT_HANDLE;
        CloseMaster();
        if (slave_ >= 0) close(slave_);
    }

    bool Ready() const { return !slavePath_.empty(); }
    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }

    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    PortOpenResult Open(const LineSettings& line) override {
        return serial.Open(&port, slavePath_, line);
    }
    PortOpenResult OpenForHangUp() override { return Open(kLine); }
    void HangUp() override { CloseMaster(); }

    void Arrive(std::string_view bytes) override {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // A pseudo-terminal hands the bytes over a moment after the write.
    void Queue(std::string_view bytes) override {
        Arrive(bytes);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int queued = 0;
        while (ioctl(slave_, FIONREAD, &queued) == 0 && queued < static_cast<int>(bytes.size()) &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        ASSERT_EQ(queued, static_cast<int>(bytes.size()));
    }

    std::vector<std::string> MissingNames() const override { return {"/nonexistent/ttyCART"}; }
    std::string NotASerialPort() const override { return "/dev/null"; }

    void LeaveLine(Line line) override {
        termios tio{};
        ASSERT_EQ(tcgetattr(slave_, &tio), 0);
        tio.c_iflag |= ICRNL | IXON | IXOFF | IXANY;
        tio.c_oflag |= OPOST | ONLCR;
        tio.c_lflag |= ICANON | ECHO | ISIG;
        tio.c_cflag = (tio.c_cflag & ~(CLOCAL | PARODD | CSTOPB)) | CRTSCTS | Flags(line);
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 5;
        ASSERT_EQ(cfsetispeed(&tio, B9600), 0);
        ASSERT_EQ(cfsetospeed(&tio, B9600), 0);
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &tio), 0);
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    }

    void ExpectLine(Line line) override {
        termios tio{};
        ASSERT_EQ(tcgetattr(slave_, &tio), 0);
        EXPECT_EQ(tio.c_cflag & (PARODD | CSTOPB), Flags(line));
        EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF | IXANY), 0U);
        EXPECT_EQ(tio.c_oflag & OPOST, 0U);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0U);
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0U);
        EXPECT_EQ(tio.c_cflag & CLOCAL, static_cast<tcflag_t>(CLOCAL));
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
        EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B115200));
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
    }

    // Closed, the port is as it was: a console or a modem that the search of
    // --port auto asked keeps its settings.
    void ExpectLineAfterClose(Line /*line*/) override {
        termios after{};
        ASSERT_EQ(tcgetattr(slave_, &after), 0);
        EXPECT_EQ(after.c_iflag, before_.c_iflag);
        EXPECT_EQ(after.c_oflag, before_.c_oflag);
        EXPECT_EQ(after.c_lflag, before_.c_lflag);
        EXPECT_EQ(after.c_cflag, before_.c_cflag);
        EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
        EXPECT_EQ(after.c_cc[VTIME], before_.c_cc[VTIME]);
        EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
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

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    termios before_{};  // as LeaveLine left the line
};

}  // namespace

std::unique_ptr<PortPair> MakePortPair() {
    auto pair = std::make_unique<PtyPair>();
    if (!pair->Ready()) {
        ADD_FAILURE() << "no pseudo-terminal pair";
        return nullptr;
    }
    return pair;
}

namespace port_cases {

// A pseudo-terminal's box sends any bytes.
INSTANTIATE_TEST_SUITE_P(AnyBytes, PortReceiveQueued, ::testing::ValuesIn(kAnyBytesReceiveCases),
                         CaseName<ReceiveCase>);
INSTANTIATE_TEST_SUITE_P(AnyBytes, PortReceiveTrickle, ::testing::ValuesIn(kAnyBytesTrickleCases),
                         CaseName<TrickleCase>);

}  // namespace port_cases

namespace {

// What only a tty shows: the box's end reads what the port sent.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pair_.Ready()) << "no pseudo-terminal pair"; }

    PortOpenResult OpenPort(const std::string& name) { return serial_.Open(&port_, name, kLine); }

    PtyPair pair_;
    CSerialPort& serial_ = pair_.serial;
    PortHandle& port_ = pair_.port;
};

// Another holder keeps the port to itself. (Wine does not refuse the second
// open of a COM port, so this case is not in the Windows suite's table.)
TEST_F(SerialPortTest, PortHeldElsewhereCannotBeOpenedUntilClosed) {
    PortHandle first = INVALID_PORT_HANDLE;
    ASSERT_EQ(serial_.Open(&first, pair_.SlavePath(), kLine), PortOpenResult::Opened);

    EXPECT_EQ(OpenPort(pair_.SlavePath()), PortOpenResult::InUse);
    EXPECT_EQ(port_, INVALID_PORT_HANDLE);

    CSerialPort::Close(first);
    EXPECT_EQ(OpenPort(pair_.SlavePath()), PortOpenResult::Opened);
}

// A transfer that ends with the abort frame and the next one that starts at
// once: the next one's Reset must not take the abort frame back. A
// pseudo-terminal passes written bytes on a moment after the write returns.
TEST_F(SerialPortTest, ResetKeepsTheFrameSentBefore) {
    ASSERT_EQ(OpenPort(pair_.SlavePath()), PortOpenResult::Opened);
    constexpr size_t kRounds = 200;
    const uint8_t abort[2] = {0x8F, 0x01};
    std::string expected;
    for (size_t i = 0; i < kRounds; ++i) {
        ASSERT_EQ(serial_.Send(port_, abort, 2), IO_OK);
        serial_.Reset(port_);
        expected += "\x8F\x01";
    }
    EXPECT_EQ(pair_.Drain(expected.size()), expected);
}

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
        ScopedEnv com1("CARTLOADER_COM1", pair_.SlavePath().c_str());
        EXPECT_EQ(DevicePathFor("COM1"), pair_.SlavePath());
        ASSERT_EQ(OpenPort("COM1"), PortOpenResult::Opened);
        const uint8_t frame[2] = {0x80, 0x00};
        EXPECT_EQ(serial_.Send(port_, frame, 2), IO_OK);
        EXPECT_EQ(pair_.Drain(2), std::string("\x80\x00", 2));
    }
    ScopedEnv noCom1("CARTLOADER_COM1", "");
    ScopedEnv noCom2("CARTLOADER_COM2", "");
    EXPECT_EQ(DevicePathFor("COM1"), "/dev/ttyS0");
    EXPECT_EQ(DevicePathFor("COM2"), "/dev/ttyS1");
    EXPECT_EQ(DevicePathFor("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST_F(SerialPortTest, BackToBackFramesAllArriveInOrder) {
    ASSERT_EQ(OpenPort(pair_.SlavePath()), PortOpenResult::Opened);
    ExpectBackToBackFramesInOrder(serial_, port_,
                                  [this](size_t count) { return pair_.Drain(count); });
}

// True while thread `tid` of this process waits in poll(): the port's write
// waits there only when the line takes no more.
bool WaitsInPoll(pid_t tid) {
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(syscall >> number) && (number == SYS_poll || number == SYS_ppoll);
}

// The box stops taking bytes, a block's write waits for room, and the
// operator's cancel cuts it; the transfer then ends with 8F 01. What the port
// still held of the cut block (and of the blocks before it) is discarded, so
// that 8F 01 comes right after what the box had already taken in, and not
// after the rest of a block. (A pseudo-terminal counts nothing in its output
// queue; a port that remembered only the count would let it all go out.)
TEST_F(SerialPortTest, AbortAfterABlockCutByACancelFollowsWhatTheBoxHad) {
    ASSERT_EQ(OpenPort(pair_.SlavePath()), PortOpenResult::Opened);
    std::vector<uint8_t> block(516);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
    block[0] = 0x88;
    block[1] = 0x20;
    IoResult result = IO_OK;
    std::atomic<pid_t> writerTid{0};
    {
        std::jthread writer([&] {
            writerTid = gettid();
            while ((result = serial_.Send(port_, block.data(),
                                          static_cast<uint32_t>(block.size()))) == IO_OK) {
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
        pollfd pfd{pair_.Master(), POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0) break;
        const ssize_t n = read(pair_.Master(), chunk, sizeof chunk);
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

}  // namespace
