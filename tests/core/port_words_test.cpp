// What the front ends say about a port from the port layer's typed results:
// the window's first box for each way an open can end, and what a search for
// boxes tried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PortWords.h"

namespace port_words_test {

namespace {

TEST(PortWordsTest, EachOpenResultHasItsBox) {
    struct Case {
        PortOpenResult result;
        std::string box;
        bool deviceNotOpened;
    };
    const Case cases[] = {
        {PortOpenResult::Opened, "", false},
        {PortOpenResult::NoSuchPort, "设置串口部分，串口打开失败", true},
        {PortOpenResult::InUse, "设置串口部分，串口打开失败", true},
        {PortOpenResult::NoPermission, "设置串口部分，串口打开失败", true},
        {PortOpenResult::NotOpened, "设置串口部分，串口打开失败", true},
        {PortOpenResult::StateNotRead, "GetCommState Failed", false},
        {PortOpenResult::SettingsRefused, "串口已打开，设置失败", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        EXPECT_EQ(OpenFailureBox(c.result), c.box);
        EXPECT_EQ(DeviceNotOpened(c.result), c.deviceNotOpened);
    }
}

TEST(PortWordsTest, WhatASearchTriedSaysWhyNoBoxAnsweredOnEachPort) {
    const std::vector<PortAnswer> answers = {
        {.port = "sim:1", .answered = true},
        {.port = "rfc2217://bench3:4001",
         .opened = PortOpenResult::NotOpened,
         .reason = "connection refused"},
        {.port = "sim:2", .reply = IO_TIMEOUT},
        {.port = "sim:3", .reply = IO_FAILED},
        {.port = "sim:4", .reply = IO_OK},  // two bytes, but not A0
    };
    EXPECT_EQ(
        TriedText(answers),
        "sim:1 (a box answers), rfc2217://bench3:4001 (connection refused), sim:2 (no answer), "
        "sim:3 (no answer), sim:4 (something else answered)");
    EXPECT_EQ(TriedText({}), "");
}

}  // namespace

}  // namespace port_words_test
