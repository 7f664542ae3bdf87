// The fuzzer's input read as what a downloader box does, one step each time
// the loader waits for it:
//   byte 0        the exchange: bits 0-1 % 3 = connect probe, download,
//                 upload; bits 2-4 the download image's size (kImageSizes);
//                 bit 5: a transfer runs twice on the same controller
//   then steps:   0x00-0x7E  send the next c + 1 bytes
//                 0x7F       hang up the line
//                 0x80-0xBF  stay silent for ((c & 0x3F) << 8 | next) ms
//                 0xC0-0xFF  stay silent for that many ms x 64
// When the script has ended the box stays silent for good.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

enum class Exchange { Probe, Download, Upload };

inline constexpr std::array<uint64_t, 8> kImageSizes = {1, 100, 511, 512, 513, 1024, 1536, 2000};

struct BoxStep {
    enum class Kind { Send, Silence, HangUp, End } kind = Kind::End;
    std::span<const uint8_t> bytes;  // Send
    uint32_t ms = 0;                 // Silence
};

class CBoxScript {
public:
    explicit CBoxScript(std::span<const uint8_t> input) : m_input(input) {
        if (!m_input.empty()) m_head = m_input[m_pos++];
    }

    [[nodiscard]] Exchange Which() const {
        switch ((m_head & 3) % 3) {
            case 0: return Exchange::Probe;
            case 1: return Exchange::Download;
            default: return Exchange::Upload;
        }
    }
    [[nodiscard]] bool Twice() const { return (m_head & 0x20) != 0; }
    [[nodiscard]] uint64_t ImageSize() const { return kImageSizes[(m_head >> 2) & 7]; }

    BoxStep Next() {
        BoxStep step;
        if (m_pos >= m_input.size()) return step;
        const uint8_t c = m_input[m_pos++];
        if (c < 0x7F) {
            const size_t count = std::min<size_t>(c + 1U, m_input.size() - m_pos);
            step.kind = BoxStep::Kind::Send;
            step.bytes = m_input.subspan(m_pos, count);
            m_pos += count;
        } else if (c == 0x7F) {
            step.kind = BoxStep::Kind::HangUp;
        } else {
            const uint32_t low = m_pos < m_input.size() ? m_input[m_pos++] : 0;
            const uint32_t value = ((c & 0x3FU) << 8) | low;
            step.kind = BoxStep::Kind::Silence;
            step.ms = c >= 0xC0 ? value * 64 : value;
        }
        return step;
    }

private:
    std::span<const uint8_t> m_input;
    size_t m_pos = 0;
    uint8_t m_head = 0;
};
