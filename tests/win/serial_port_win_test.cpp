// CSerialPort on a Win32 COM port, against a simulated box: the wine driver
// links COMn to cartbox-sim's pseudo-terminal. The box answers every 80 00
// with A0 00, which is how these tests make bytes arrive. The cases every
// backend passes are support/SerialPortCases.h; here is how a COM port plays
// them, and what only a COM port shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BoxPort.h"
#include "serial/SerialPort.h"
#include "support/SerialPortCases.h"

namespace {

using namespace std::string_view_literals;
using port_cases::kLine;
using port_cases::kReply;
using port_cases::Line;
using port_cases::Replies;
using port_cases::Text;

constexpr const char* kPortVariable = "CARTLOADER_TEST_PORT";           // a box that answers
constexpr const char* kHangUpVariable = "CARTLOADER_TEST_HANGUP_PORT";  // hangs up on 80 00
constexpr std::string_view kConnect = "\x80\x00"sv;

BYTE StopBitsOf(Line line) {
    return line.stopBits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
}

// The port's line as the device shows it, read through a handle of its own.
bool ReadState(const std::string& name, DCB* dcb) {
    const std::wstring device = L"\\\\.\\" + std::wstring(name.begin(), name.end());
    const HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    dcb->DCBlength = sizeof *dcb;
    const bool read = GetCommState(handle, dcb);
    CloseHandle(handle);
    return read;
}

class ComPair final : public PortPair {
public:
    ComPair() : name_(BoxPort(kPortVariable)) {}

    bool Ready() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }

    PortOpenResult Open(const LineSettings& line) override {
        return serial.Open(&port, name_, line);
    }

    PortOpenResult OpenForHangUp() override {
        const std::string hangUp = BoxPort(kHangUpVariable);
        EXPECT_FALSE(hangUp.empty()) << "set " << kHangUpVariable;
        return serial.Open(&port, hangUp, kLine);
    }
    // The box of that port hangs up instead of answering.
    void HangUp() override { Connect(1); }

    // Asks the box for the replies that make up `bytes`; the port reads and
    // writes at once, so also while another thread receives.
    void Arrive(std::string_view bytes) override {
        ASSERT_EQ(bytes, Replies(static_cast<int>(bytes.size() / kReply.size())))
            << "this box sends only whole replies A0 00";
        Connect(static_cast<int>(bytes.size() / kReply.size()));
    }

    void Queue(std::string_view bytes) override {
        Arrive(bytes);
        ASSERT_TRUE(WaitQueued(port, static_cast<DWORD>(bytes.size())));
    }

    std::vector<std::string> MissingNames() const override { return {"COM200", "\\\\.\\COM199"}; }
    std::string NotASerialPort() const override { return "NUL"; }

    void LeaveLine(Line line) override {
        const std::wstring device = L"\\\\.\\" + std::wstring(name_.begin(), name_.end());
        const HANDLE before = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(before, INVALID_HANDLE_VALUE);
        DCB left{};
        left.DCBlength = sizeof left;
        ASSERT_TRUE(GetCommState(before, &left));
        // By way of a plain line: wine on a pseudo-terminal refuses
        // (ERROR_INVALID_PARAMETER) to go from the line an open left with odd
        // parity and two stop bits straight to the same line at 9600 baud
        // with flow control.
        DCB plain = left;
        plain.Parity = NOPARITY;
        plain.StopBits = ONESTOPBIT;
        const bool plainSet = SetCommState(before, &plain);
        left.BaudRate = CBR_9600;
        left.Parity = line.parity == Parity::Odd    ? ODDPARITY
                      : line.parity == Parity::Even ? EVENPARITY
                                                    : NOPARITY;
        left.StopBits = StopBitsOf(line);
        left.fOutxCtsFlow = TRUE;
        left.fRtsControl = RTS_CONTROL_HANDSHAKE;
        left.fOutX = TRUE;
        left.fInX = TRUE;
        const bool set = SetCommState(before, &left);
        CloseHandle(before);
        ASSERT_TRUE(plainSet);
        ASSERT_TRUE(set);
    }

    // A pseudo-terminal keeps no parity bit: a port asked for none shows
    // none, and the other parities are left to comm_state_win_test.cpp.
    void ExpectLine(Line line) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        ASSERT_TRUE(GetCommState(Win32Handle(port), &dcb));
        EXPECT_EQ(dcb.BaudRate, 115200U);
        EXPECT_EQ(dcb.ByteSize, 8);
        if (line.parity == Parity::None) {
            EXPECT_EQ(dcb.Parity, NOPARITY);
        }
        EXPECT_EQ(dcb.StopBits, StopBitsOf(line));
        EXPECT_FALSE(dcb.fOutxCtsFlow);
        EXPECT_FALSE(dcb.fOutX);
        EXPECT_FALSE(dcb.fInX);

        COMMTIMEOUTS timeouts{};
        ASSERT_TRUE(GetCommTimeouts(Win32Handle(port), &timeouts));
        EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
        EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0U);
        EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 400U);
        EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 50U);
        EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 400U);
    }

    // Windows keeps a port's settings until it restarts.
    void ExpectLineAfterClose(Line line) override {
        DCB dcb{};
        ASSERT_TRUE(ReadState(name_, &dcb));
        EXPECT_EQ(dcb.BaudRate, 115200U);
        EXPECT_EQ(dcb.StopBits, StopBitsOf(line));
        EXPECT_FALSE(dcb.fOutxCtsFlow);
        EXPECT_FALSE(dcb.fOutX);
        EXPECT_FALSE(dcb.fInX);
    }

    // Asks the box for `count` replies of two bytes each.
    void Connect(int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(serial.Send(port, reinterpret_cast<const uint8_t*>(kConnect.data()), 2),
                      IO_OK);
        }
    }

private:
    std::string name_;
};

}  // namespace

std::unique_ptr<PortPair> MakePortPair() {
    auto pair = std::make_unique<ComPair>();
    if (!pair->Ready()) {
        ADD_FAILURE() << "run by the wine driver, or set " << kPortVariable
                      << " to the COM port of a simulated box";
        return nullptr;
    }
    return pair;
}

namespace {

// What only a COM port shows.
class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair_.Ready()) << "run by the wine driver, or set " << kPortVariable
                                   << " to the COM port of a simulated box";
    }

    PortOpenResult OpenPort() { return serial_.Open(&port_, pair_.Name(), kLine); }

    ComPair pair_;
    CSerialPort& serial_ = pair_.serial;
    PortHandle& port_ = pair_.port;
    uint8_t rx_[1040] = {};
};

TEST_F(ComPortTest, BackToBackFramesAllArrive) {
    // Each Send returns once its frame has left; none may be dropped on the
    // way, also when the box has not read the one before yet.
    constexpr int kFrames = 300;
    ASSERT_EQ(OpenPort(), PortOpenResult::Opened);
    std::string got;
    uint32_t count = 0;
    {
        std::jthread reader([&] {
            std::vector<uint8_t> replies(2 * kFrames);
            EXPECT_EQ(serial_.Receive(port_, replies.data(), 2 * kFrames, &count, 20000), IO_OK);
            got.assign(replies.begin(), replies.begin() + count);
        });
        pair_.Connect(kFrames);
    }
    EXPECT_EQ(got, Replies(kFrames));
}

// Windows keeps a port's settings until it restarts: a terminal program that
// ran before may have left DSR and DTR handshakes, XON/XOFF, abort on error
// and NUL stripping on. Open starts from a known state all the same.
TEST_F(ComPortTest, PortLeftInAnyStateStillCarriesTheExchanges) {
    const std::wstring device = L"\\\\.\\" + std::wstring(pair_.Name().begin(), pair_.Name().end());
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

    ASSERT_EQ(OpenPort(), PortOpenResult::Opened);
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
        pair_.Connect(1);
        ASSERT_EQ(serial_.Receive(port_, rx_, 2, &count, 2000), IO_OK) << i;
        EXPECT_EQ(Text(rx_, count), Replies(1));
    }
}

}  // namespace
