/*
 * Keeps one run of a file in memory and copies requests out of it, reading again whenever a
 * request is not wholly inside.
 */
#include "files/ReadAhead.h"

#include <algorithm>
#include <cstring>

#include "files/File.h"

bool CReadAhead::Copy(CFile& file, uint64_t fileSize, uint64_t offset, uint8_t* out,
                      size_t count, bool fresh) {
    if (count > m_run.size()) return false;
    const bool held = !fresh && m_length > 0 && offset >= m_start &&
                      offset - m_start + count <= m_length;
    if (!held) {
        // Emptied before the read overwrites the buffer, so that a failed or short read cannot
        // leave old bounds over new bytes.
        m_length = 0;
        if (offset >= fileSize || count > fileSize - offset) return false;
        const auto wanted = static_cast<size_t>(std::min<uint64_t>(m_run.size(), fileSize - offset));
        if (file.ReadAt(offset, m_run.data(), wanted) != static_cast<int64_t>(wanted)) return false;
        m_start = offset;
        m_length = wanted;
    }
    std::memcpy(out, m_run.data() + (offset - m_start), count);
    return true;
}
