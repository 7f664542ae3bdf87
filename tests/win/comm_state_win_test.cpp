// The DCB that Open applies: every member that changes how bytes flow in a
// known state, whatever the program before left in the port (Windows keeps
// a port's settings until it restarts), and the characters left as reported.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "serial/CommState_win.h"

namespace {

struct TextCase {
    const char* parity;
    const char* stopBits;
    BYTE expectedParity;  // 0xFF: as the port had it
    BYTE expectedStopBits;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.parity << "/" << c.stopBits;
}

class LineSettingsTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(LineSettingsTable, SetsEveryMemberThatChangesHowBytesFlow) {
    const TextCase& c = GetParam();
    // Every switch on: DSR flow and sensitivity, DTR and RTS handshakes,
    // XON/XOFF, abort on error, NUL stripping, the error character.
    DCB dcb;
    std::memset(&dcb, 0xFF, sizeof dcb);
    ApplyLineSettings(&dcb, 115200, 8, c.parity, c.stopBits);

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
    ApplyLineSettings(&dcb, 115200, 8, "NONE", "1");
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fTXContinueOnXoff, 1U);
    EXPECT_EQ(dcb.fBinary, 1U);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineSettingsTable,
                         ::testing::Values(TextCase{"NONE", "1", NOPARITY, ONESTOPBIT},
                                           TextCase{"ODD", "2", ODDPARITY, TWOSTOPBITS},
                                           TextCase{"EVEN", "1", EVENPARITY, ONESTOPBIT},
                                           // Compared exactly; no text for 1.5 stop bits.
                                           TextCase{"odd", "1.5", 0xFF, 0xFF},
                                           TextCase{"MARK", "", 0xFF, 0xFF}));

}  // namespace
