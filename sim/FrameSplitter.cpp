/*
 * Collects bytes until the length implied by the first two is reached; a completed frame stays
 * readable until the next Add or Clear.
 */
#include "sim/FrameSplitter.h"

namespace sim {

size_t CFrameSplitter::FrameLength(uint8_t code, uint8_t arg) {
    switch (code) {
        case 0x84:
            return 4;
        case 0x88:
        case 0x89:
            // For example, an arg of 2 gives 2 x 16 + 4 = 36 bytes.
            return arg == 0 ? 2 : static_cast<size_t>(arg) * 16 + 4;
        default:
            return 2;
    }
}

bool CFrameSplitter::Add(uint8_t byte) {
    if (m_complete) {
        m_frame.clear();
        m_length = 0;
        m_complete = false;
    }
    m_frame.push_back(byte);
    if (m_frame.size() == 2) m_length = FrameLength(m_frame[0], m_frame[1]);
    m_complete = m_length != 0 && m_frame.size() == m_length;
    return m_complete;
}

void CFrameSplitter::Clear() {
    m_frame.clear();
    m_length = 0;
    m_complete = false;
}

}  // namespace sim
