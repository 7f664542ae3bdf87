// The DCB that Open applies: every member that changes how bytes flow in a
// known state, whatever the program before left in the port (Windows keeps
// a port's settings until it restarts), and the characters left as reported.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "serial/CommState_win.h"

namespace comm_state_win_test {

namespace {

// A parity or stop bits that is none of the enumerators, as a value from
// outside could be.
constexpr Parity kNoParityOfOurs = static_cast<Parity>(3);
constexpr StopBits kNoStopBitsOfOurs = static_cast<StopBits>(2);

struct LineCase {
    const char* name;
    Parity parity;
    StopBits stopBits;
    BYTE expectedParity;  // 0xFF: as the port had it
    BYTE expectedStopBits;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineSettingsTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSettingsTable, SetsEveryMemberThatChangesHowBytesFlow) {
    const LineCase& c = GetParam();
    // Every switch on: DSR flow and sensitivity, DTR and RTS handshakes,
    // XON/XOFF, abort on error, NUL stripping, the error character.
    DCB dcb;
    std::memset(&dcb, 0xFF, sizeof dcb);
    ApplyLineSettings(&dcb, LineSettings{115200, 8, c.parity, c.stopBits});

    EXPECT_EQ(dcb.BaudRate, 115200U);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, c.expectedParity);
    EXPECT_EQ(dcb.StopBits, c.expectedStopBits);
    EXPECT_EQ(dcb.fBinary, 1U);
    EXPECT_EQ(dcb.fParity, 1U);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0U);
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fOutX, 0U);
    EXPECT_EQ(dcb.fInX, 0U);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    EXPECT_EQ(dcb.XonLim, 50);
    EXPECT_EQ(dcb.XoffLim, 50);

    EXPECT_EQ(dcb.fOutxDsrFlow, 0U);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fDsrSensitivity, 0U);
    EXPECT_EQ(dcb.fTXContinueOnXoff, 1U);
    EXPECT_EQ(dcb.fErrorChar, 0U);
    EXPECT_EQ(dcb.fNull, 0U);
    EXPECT_EQ(dcb.fAbortOnError, 0U);

    // Left as reported: with the switches above off, none touches a byte.
    EXPECT_EQ(dcb.DCBlength, 0xFFFFFFFFU);
    EXPECT_EQ(static_cast<uint8_t>(dcb.ErrorChar), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(dcb.EofChar), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(dcb.EvtChar), 0xFF);
}

TEST(EmptyCommState, GetsDtrRaisedAndOutputThatGoesOnAfterXoff) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);  // DTR low, output held after an XOFF
    ApplyLineSettings(&dcb, LineSettings{115200, 8, Parity::None, StopBits::One});
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fTXContinueOnXoff, 1U);
    EXPECT_EQ(dcb.fBinary, 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineSettingsTable,
    ::testing::Values(LineCase{"None1", Parity::None, StopBits::One, NOPARITY, ONESTOPBIT},
                      LineCase{"Odd2", Parity::Odd, StopBits::Two, ODDPARITY, TWOSTOPBITS},
                      LineCase{"Even1", Parity::Even, StopBits::One, EVENPARITY, ONESTOPBIT},
                      // None of ours (there is none for 1.5 stop bits either).
                      LineCase{"NoneOfOurs", kNoParityOfOurs, kNoStopBitsOfOurs, 0xFF, 0xFF},
                      LineCase{"FarOutside", static_cast<Parity>(0xFF), static_cast<StopBits>(0xFF),
                               0xFF, 0xFF}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace comm_state_win_test
