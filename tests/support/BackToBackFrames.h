// Sends 200 block frames back to back through a port while the box end drains
// them, and checks that every byte arrived in order: a port must never drop or
// reorder the frame before the one it is sending.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "serial/SerialPort.h"

// `drain(count)` reads up to `count` bytes at the box's end.
inline void ExpectBackToBackFramesInOrder(CSerialPort& serial, PortHandle port,
                                          const std::function<std::string(size_t)>& drain) {
    constexpr size_t FRAME = 516;
    constexpr size_t FRAMES = 200;
    std::string expected;
    std::vector<uint8_t> frame(FRAME);
    std::string got;
    {
        std::jthread box([&] { got = drain(FRAME * FRAMES); });
        for (size_t i = 0; i < FRAMES; ++i) {
            for (size_t k = 0; k < FRAME; ++k) frame[k] = static_cast<uint8_t>(i * 7 + k);
            frame[0] = static_cast<uint8_t>(i);
            expected.append(reinterpret_cast<const char*>(frame.data()), FRAME);
            ASSERT_EQ(serial.Send(port, frame.data(), FRAME), IO_OK) << "frame " << i;
        }
    }
    ASSERT_EQ(got.size(), expected.size());
    const auto diff = std::mismatch(got.begin(), got.end(), expected.begin()).first;
    EXPECT_TRUE(diff == got.end()) << "first wrong byte at " << (diff - got.begin());
}
