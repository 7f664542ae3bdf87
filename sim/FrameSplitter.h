// Splits the byte stream from the loader into frames by the lengths that the
// command codes imply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class CFrameSplitter {
public:
    // Length of a frame that starts with `code` and `arg`: 84 carries 4 bytes,
    // 88 and 89 carry arg x 16 + 4 bytes (2 when arg is 0), all others 2.
    [[nodiscard]] static size_t FrameLength(uint8_t code, uint8_t arg);

    // Takes one byte; true when it completes a frame, which Frame() then holds.
    bool Add(uint8_t byte);
    // The frame being collected, or the one just completed.
    [[nodiscard]] const std::vector<uint8_t>& Frame() const { return m_frame; }
    // True when no byte of a new frame has been taken yet.
    [[nodiscard]] bool AtStart() const { return m_frame.empty() || m_complete; }
    // Drops the bytes of an unfinished frame.
    void Clear();

private:
    std::vector<uint8_t> m_frame;
    size_t m_length = 0;  // 0 until the first two bytes are known
    bool m_complete = false;
};

}  // namespace sim
