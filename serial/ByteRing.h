// A first-in first-out queue of bytes in a fixed array: nothing is allocated
// after construction, whatever passes through it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

template <size_t CAPACITY>
class CByteRing {
public:
    [[nodiscard]] size_t Size() const { return m_size; }
    [[nodiscard]] size_t Room() const { return CAPACITY - m_size; }
    [[nodiscard]] bool Empty() const { return m_size == 0; }

    // Appends as many of `count` bytes as there is room for; returns that number.
    size_t Put(const uint8_t* data, size_t count) {
        const size_t n = std::min(count, Room());
        size_t tail = (m_head + m_size) % CAPACITY;
        for (size_t done = 0; done < n;) {
            const size_t run = std::min(n - done, CAPACITY - tail);
            std::copy_n(data + done, run, m_bytes.begin() + static_cast<ptrdiff_t>(tail));
            done += run;
            tail = (tail + run) % CAPACITY;
        }
        m_size += n;
        return n;
    }

    // Moves up to `count` of the oldest bytes to `out`; returns that number.
    size_t Take(uint8_t* out, size_t count) {
        const size_t n = std::min(count, m_size);
        for (size_t done = 0; done < n;) {
            const size_t run = std::min(n - done, CAPACITY - m_head);
            std::copy_n(m_bytes.begin() + static_cast<ptrdiff_t>(m_head), run, out + done);
            done += run;
            m_head = (m_head + run) % CAPACITY;
        }
        m_size -= n;
        return n;
    }

    void Clear() {
        m_head = 0;
        m_size = 0;
    }

private:
    std::array<uint8_t, CAPACITY> m_bytes{};
    size_t m_head = 0;  // index of the oldest byte
    size_t m_size = 0;
};
