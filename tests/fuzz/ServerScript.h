// The fuzzer's input read as what a device server does, one step each time
// the network port reads and the step before has run out:
//   byte 0        the client: bit 0 a raw TCP port instead of RFC 2217;
//                 bit 1 a Reset before every read; bits 2-3 the size of the
//                 frames it writes (kFrameSizes)
//   then steps:   0x00-0x7F  send the next c + 1 bytes, in one piece
//                 0x80-0xBF  stay silent for ((c & 0x3F) + 1) x 50 ms
//                 0xC0-0xDF  stop reading what the port sends (its sends
//                            wait out their bound), or read again
//                 0xE0-0xEF  send the next (c & 0x0F) + 1 bytes again and
//                            again, without end (the script is over)
//                 0xF0-0xF7  the operator cancels (the port's wake-up is set)
//                 0xF8-0xFB  the connection breaks
//                 0xFC-0xFF  close the connection
// When the script has ended the server closes the connection.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::array<size_t, 4> kFrameSizes = {2, 4, 517, 4100};

struct ServerStep {
    enum class Kind { Send, Silence, ToggleReading, Endless, Cancel, Break, Close } kind = Kind::Close;
    std::span<const uint8_t> bytes;  // Send, Endless
    uint32_t ms = 0;                 // Silence
};

class CServerScript {
public:
    explicit CServerScript(std::span<const uint8_t> input) : m_input(input) {
        if (!m_input.empty()) m_head = m_input[m_pos++];
    }

    [[nodiscard]] bool Rfc2217() const { return (m_head & 1) == 0; }
    [[nodiscard]] bool ResetBeforeEachRead() const { return (m_head & 2) != 0; }
    [[nodiscard]] size_t FrameSize() const { return kFrameSizes[(m_head >> 2) & 3]; }

    ServerStep Next() {
        ServerStep step;
        if (m_pos >= m_input.size()) return step;
        const uint8_t c = m_input[m_pos++];
        if (c < 0x80) {
            step.kind = ServerStep::Kind::Send;
            step.bytes = Take(c + 1U);
        } else if (c < 0xC0) {
            step.kind = ServerStep::Kind::Silence;
            step.ms = ((c & 0x3FU) + 1) * 50;
        } else if (c < 0xE0) {
            step.kind = ServerStep::Kind::ToggleReading;
        } else if (c < 0xF0) {
            step.kind = ServerStep::Kind::Endless;
            step.bytes = Take((c & 0x0FU) + 1);
            m_pos = m_input.size();
        } else if (c < 0xF8) {
            step.kind = ServerStep::Kind::Cancel;
        } else if (c < 0xFC) {
            step.kind = ServerStep::Kind::Break;
        }
        return step;
    }

private:
    std::span<const uint8_t> Take(size_t count) {
        count = std::min(count, m_input.size() - m_pos);
        const auto bytes = m_input.subspan(m_pos, count);
        m_pos += count;
        return bytes;
    }

    std::span<const uint8_t> m_input;
    size_t m_pos = 0;
    uint8_t m_head = 0;
};
