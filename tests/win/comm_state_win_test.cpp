// The DCB that Open applies: the members it sets, and every other one left
// as the port reported it.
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

TEST_P(LineSettingsTable, SetsTheListedMembersOnly) {
    const TextCase& c = GetParam();
    DCB dcb;
    std::memset(&dcb, 0xFF, sizeof dcb);  // every member as a port might report it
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

    // Left as reported.
    EXPECT_EQ(dcb.DCBlength, 0xFFFFFFFFU);
    EXPECT_EQ(dcb.fOutxDsrFlow, 1U);
    EXPECT_EQ(dcb.fDtrControl, 3U);
    EXPECT_EQ(dcb.fDsrSensitivity, 1U);
    EXPECT_EQ(dcb.fTXContinueOnXoff, 1U);
    EXPECT_EQ(dcb.fErrorChar, 1U);
    EXPECT_EQ(dcb.fNull, 1U);
    EXPECT_EQ(dcb.fAbortOnError, 1U);
    EXPECT_EQ(static_cast<uint8_t>(dcb.ErrorChar), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(dcb.EofChar), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(dcb.EvtChar), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineSettingsTable,
                         ::testing::Values(TextCase{"NONE", "1", NOPARITY, ONESTOPBIT},
                                           TextCase{"ODD", "2", ODDPARITY, TWOSTOPBITS},
                                           TextCase{"EVEN", "1", EVENPARITY, ONESTOPBIT},
                                           // Compared exactly; no text for 1.5 stop bits.
                                           TextCase{"odd", "1.5", 0xFF, 0xFF},
                                           TextCase{"MARK", "", 0xFF, 0xFF}));

}  // namespace
