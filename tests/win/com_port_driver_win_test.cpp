// CComPort over stand-ins for drivers that misbehave the way real ones do
// after an adapter is pulled out or a line dies: reads that fail at once,
// reads that come back empty at once, and reads or writes that the driver
// never hands back, even after their cancel. None may make the port spin,
// and none may hold the calling thread (which may be the window's) for long.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "serial/ComPort_win.h"
#include "serial/SerialPort.h"

namespace com_port_driver_win_test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

enum class Reads { FailAtOnce, EmptyAtOnce, TimeOutAtOnce, NeverHandedBack };
enum class Writes { Done, EndOnlyOnCancel, NeverHandedBack };

// The stand-in driver's behaviour and what it was asked. The driver's calls
// are plain functions, so they find it here; one test at a time uses it.
struct StandIn {
    Reads reads = Reads::FailAtOnce;
    Writes writes = Writes::Done;
    int readCalls = 0;
    int writeCalls = 0;
    int cancels = 0;
    DWORD outQueued = 0;        // bytes the driver says wait to go out
    DWORD queuedAfterWrite = 0; // what a write leaves waiting to go out (never sent)
    OVERLAPPED* eventWait = nullptr;  // a WaitCommEvent under way
    std::vector<DWORD> calls;   // PurgeComm's flags, and kWrite for each WriteFile, in order
};
constexpr DWORD kWrite = 0xFFFFFFFF;
StandIn g_driver;

// The stand-in keeps a finished I/O's Win32 error in Internal (0: success).
void Finish(OVERLAPPED* overlapped, DWORD error, DWORD bytes) {
    overlapped->Internal = error;
    overlapped->InternalHigh = bytes;
    SetEvent(overlapped->hEvent);
}

BOOL WINAPI StandInRead(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED overlapped) {
    ++g_driver.readCalls;
    switch (g_driver.reads) {
        case Reads::FailAtOnce:
            SetLastError(ERROR_OPERATION_ABORTED);  // as some drivers do after an unplug
            return FALSE;
        case Reads::EmptyAtOnce:
            Finish(overlapped, 0, 0);
            return TRUE;
        case Reads::TimeOutAtOnce:
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        case Reads::NeverHandedBack:
            break;
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WINAPI StandInWrite(HANDLE, LPCVOID, DWORD count, LPDWORD, LPOVERLAPPED overlapped) {
    ++g_driver.writeCalls;
    g_driver.calls.push_back(kWrite);
    if (g_driver.writes == Writes::Done) {
        g_driver.outQueued = g_driver.queuedAfterWrite;
        Finish(overlapped, 0, count);
        return TRUE;
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WINAPI StandInResult(HANDLE, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL) {
    *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal == 0) return TRUE;
    SetLastError(static_cast<DWORD>(overlapped->Internal));
    return FALSE;
}

BOOL WINAPI StandInCancel(HANDLE, LPOVERLAPPED overlapped) {
    ++g_driver.cancels;
    const bool ends = overlapped->hEvent != nullptr &&
                      (g_driver.writes == Writes::EndOnlyOnCancel || overlapped == g_driver.eventWait) &&
                      WaitForSingleObject(overlapped->hEvent, 0) != WAIT_OBJECT_0;
    if (ends) Finish(overlapped, ERROR_OPERATION_ABORTED, 0);
    return TRUE;  // NeverHandedBack: accepted, and nothing happens
}

BOOL WINAPI StandInErrors(HANDLE, LPDWORD errors, LPCOMSTAT status) {
    *errors = 0;
    *status = COMSTAT{};  // nothing to read, and the port answers
    status->cbOutQue = g_driver.outQueued;
    return TRUE;
}

BOOL WINAPI StandInPurge(HANDLE, DWORD flags) {
    g_driver.calls.push_back(flags);
    g_driver.outQueued = 0;
    return TRUE;
}

BOOL WINAPI StandInMask(HANDLE, DWORD) {
    return TRUE;
}

// EV_TXEMPTY comes when the queue empties: never, while bytes are queued.
BOOL WINAPI StandInWaitEvent(HANDLE, LPDWORD events, LPOVERLAPPED overlapped) {
    if (g_driver.outQueued == 0) {
        *events = EV_TXEMPTY;
        return TRUE;
    }
    g_driver.eventWait = overlapped;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

// CPU time of the calling thread.
milliseconds ThreadCpu() {
    FILETIME created{}, ended{}, kernel{}, user{};
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return milliseconds((ticks(kernel) + ticks(user)) / 10000);  // 100 ns units
}

class ComPortDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_driver = StandIn{};
        ComDriver driver;
        driver.readFile = StandInRead;
        driver.writeFile = StandInWrite;
        driver.getOverlappedResult = StandInResult;
        driver.cancelIoEx = StandInCancel;
        driver.clearCommError = StandInErrors;
        driver.purgeComm = StandInPurge;
        driver.setCommMask = StandInMask;
        driver.waitCommEvent = StandInWaitEvent;
        // Any handle the port may close: it never reaches a real driver.
        auto* port = new CComPort(CreateEventW(nullptr, TRUE, FALSE, nullptr), driver);
        ASSERT_TRUE(port->Ready());
        port_ = port;
    }
    void TearDown() override { CSerialPort::Close(port_); }

    // Cancels the port's wait `after` from now, from another thread.
    std::jthread CancelAfter(milliseconds after) {
        return std::jthread([this, after] {
            std::this_thread::sleep_for(after);
            CSerialPort::CancelWait(port_);
        });
    }

    CSerialPort serial_;
    PortHandle port_ = INVALID_PORT_HANDLE;
    uint8_t rx_[1040] = {};
    uint8_t tx_[516] = {};
};

// Send and Reset discard what still waits to go out (what is left of a write
// that gave up), and Reset the input too; with nothing waiting to go out,
// the output is left alone, so that a line whose written bytes still sit at
// the other end (a pseudo-terminal under wine) keeps the frame just sent.
TEST_F(ComPortDriverTest, SendAndResetDiscardWhatWaitsToGoOut) {
    const uint8_t frame[2] = {0x8F, 0x01};
    g_driver.outQueued = 7;
    EXPECT_EQ(serial_.Send(port_, frame, 2), IO_OK);
    serial_.Reset(port_);  // nothing waits any more
    g_driver.outQueued = 3;
    serial_.Reset(port_);
    EXPECT_EQ(serial_.Send(port_, frame, 2), IO_OK);  // nothing waits
    const std::vector<DWORD> expected{PURGE_TXCLEAR, kWrite, PURGE_RXCLEAR,
                                      PURGE_RXCLEAR | PURGE_TXCLEAR, kWrite};
    EXPECT_EQ(g_driver.calls, expected);
}

TEST_F(ComPortDriverTest, ReadsThatFailAtOnceAreOneFailureNotASpin) {
    g_driver.reads = Reads::FailAtOnce;
    uint32_t count = 99;
    const milliseconds cpu = ThreadCpu();
    const auto start = Clock::now();
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 3000), IO_FAILED);
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(g_driver.readCalls, 1);
    EXPECT_LT(ThreadCpu() - cpu, milliseconds(200));
}

struct EmptyCase {
    const char* name;
    Reads reads;
};

void PrintTo(const EmptyCase& c, std::ostream* os) {
    *os << c.name;
}

class EmptyReads : public ComPortDriverTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyReads, WaitOutTheirTimeInsteadOfSpinning) {
    g_driver.reads = GetParam().reads;
    uint32_t count = 99;
    const milliseconds cpu = ThreadCpu();
    const auto start = Clock::now();
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 1000), IO_TIMEOUT);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, milliseconds(1000));
    EXPECT_LT(elapsed, milliseconds(6000));
    // Each read takes its 400 ms: three or four of them, never thousands.
    EXPECT_LE(g_driver.readCalls, 5);
    EXPECT_LT(ThreadCpu() - cpu, milliseconds(200));
}

TEST_P(EmptyReads, ACancelEndsTheWaitAtOnce) {
    g_driver.reads = GetParam().reads;
    uint32_t count = 99;
    const auto start = Clock::now();
    {
        const std::jthread canceller = CancelAfter(milliseconds(100));
        EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_CANCELLED);
    }
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

INSTANTIATE_TEST_SUITE_P(Drivers, EmptyReads,
                         ::testing::Values(EmptyCase{"EmptyAtOnce", Reads::EmptyAtOnce},
                                           EmptyCase{"TimeOutAtOnce", Reads::TimeOutAtOnce}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComPortDriverTest, AReadNeverHandedBackLosesThePortWithoutHoldingTheCaller) {
    g_driver.reads = Reads::NeverHandedBack;
    uint32_t count = 99;
    const auto start = Clock::now();
    {
        const std::jthread canceller = CancelAfter(milliseconds(100));
        EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_FAILED);
    }
    EXPECT_LT(Clock::now() - start, milliseconds(CComPort::COLLECT_MS + 3000));
    EXPECT_EQ(g_driver.cancels, 1);

    // Lost: every later call fails at once, and none reaches the driver.
    CSerialPort::ClearCancel(port_);
    const auto later = Clock::now();
    EXPECT_EQ(serial_.Receive(port_, rx_, 2, &count, 60000), IO_FAILED);
    EXPECT_EQ(serial_.Send(port_, tx_, 2), IO_FAILED);
    serial_.Reset(port_);
    EXPECT_LT(Clock::now() - later, milliseconds(1000));
    EXPECT_EQ(g_driver.readCalls, 1);
    EXPECT_EQ(g_driver.writeCalls, 0);
}

TEST_F(ComPortDriverTest, AWriteNeverHandedBackEndsAfterItsTimeout) {
    g_driver.writes = Writes::NeverHandedBack;
    const auto start = Clock::now();
    // 2 bytes: a write timeout of 500 ms, twice that as the guard.
    EXPECT_EQ(serial_.Send(port_, tx_, 2), IO_FAILED);
    EXPECT_LT(Clock::now() - start, milliseconds(1000 + CComPort::COLLECT_MS + 3000));
    EXPECT_EQ(g_driver.cancels, 1);
    EXPECT_EQ(serial_.Send(port_, tx_, 2), IO_FAILED);
    EXPECT_EQ(g_driver.writeCalls, 1);
}

TEST_F(ComPortDriverTest, ACancelCutsAWriteThatHangsAfterItsGrace) {
    // A data frame's write guard is 2 * (50 * 516 + 400) ms, about 52 s; the
    // operator's cancel must not wait for it.
    g_driver.writes = Writes::EndOnlyOnCancel;
    const auto start = Clock::now();
    {
        const std::jthread canceller = CancelAfter(milliseconds(100));
        EXPECT_EQ(serial_.Send(port_, tx_, 516), IO_CANCELLED);
    }
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, milliseconds(100 + CComPort::WRITE_GRACE_MS - 20));
    EXPECT_LT(elapsed, milliseconds(3000));
    EXPECT_EQ(g_driver.cancels, 1);

    // The port still works once the cancel is cleared.
    CSerialPort::ClearCancel(port_);
    g_driver.writes = Writes::Done;
    EXPECT_EQ(serial_.Send(port_, tx_, 2), IO_OK);
}

// A driver whose bytes never leave (a far end that reads nothing, flow
// control held): the wait for the frame to leave ends at the write's bound,
// or at once on a cancel, and the port goes on working.
TEST_F(ComPortDriverTest, AWaitForBytesThatNeverLeaveIsBounded) {
    g_driver.queuedAfterWrite = 5;
    const auto start = Clock::now();
    // 2 bytes: the bound is 2 * (50 * 2 + 400) ms.
    EXPECT_EQ(serial_.Send(port_, tx_, 2), IO_OK);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, milliseconds(1000 - 20));
    EXPECT_LT(elapsed, milliseconds(1000 + CComPort::COLLECT_MS + 3000));
    EXPECT_EQ(g_driver.cancels, 1);

    const auto cancelled = Clock::now();
    {
        // A data frame's bound is about 52 s; the operator's cancel does not wait for it.
        const std::jthread canceller = CancelAfter(milliseconds(100));
        EXPECT_EQ(serial_.Send(port_, tx_, 516), IO_CANCELLED);
    }
    EXPECT_LT(Clock::now() - cancelled, milliseconds(3000));
    EXPECT_EQ(g_driver.cancels, 2);

    CSerialPort::ClearCancel(port_);
    g_driver.queuedAfterWrite = 0;
    EXPECT_EQ(serial_.Send(port_, tx_, 2), IO_OK);
}

}  // namespace

}  // namespace com_port_driver_win_test
