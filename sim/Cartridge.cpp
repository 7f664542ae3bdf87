/*
 * Holds a cartridge's memory as one byte vector whose size is the capacity, with 0xFF for an
 * erased byte. Erase, Write and Read clip their ranges to that size instead of failing. Load and
 * Save move the whole contents from and to a file, and Load changes the memory only once its
 * reading has succeeded.
 */
#include "sim/Cartridge.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sim {

CCartridge::CCartridge(uint64_t capacity) : m_bytes(capacity, 0xFF) {}

void CCartridge::Renew(uint64_t capacity) {
    m_bytes.assign(capacity, 0xFF);
}

bool CCartridge::Load(const std::string& path, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error =
            "cannot open the cartridge file " + path + ": " + std::system_category().message(errno);
        return false;
    }
    // Reading into a separate buffer leaves the memory untouched on failure. The buffer starts as
    // 0xFF, so with a capacity of 8 a 3-byte file leaves 5 erased bytes behind it.
    std::vector<uint8_t> bytes(m_bytes.size(), 0xFF);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the capacity sets the end and fail bits, which is normal here, so only
    // bad() counts as an error.
    if (in.bad()) {
        error = "cannot read the cartridge file " + path;
        return false;
    }
    m_bytes.swap(bytes);
    return true;
}

bool CCartridge::Save(const std::string& path, std::string& error) const {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(m_bytes.data()),
                  static_cast<std::streamsize>(m_bytes.size()));
        // Flushed before the check, so that a write error still held back in the buffer shows up.
        // The block then closes the file before it is renamed.
        out.flush();
        if (!out) {
            error = "cannot write the cartridge file " + temp;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot rename " + temp + " to " + path + ": " + ec.message();
        // This call overwrites ec, so the message has to be built first.
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

void CCartridge::Erase(uint64_t count) {
    const auto end = static_cast<std::ptrdiff_t>(std::min<uint64_t>(count, m_bytes.size()));
    std::fill(m_bytes.begin(), m_bytes.begin() + end, uint8_t{0xFF});
}

void CCartridge::Write(uint64_t offset, std::span<const uint8_t> data) {
    // Keeps the subtraction below from wrapping. With a capacity of 100, 16 bytes at offset 90
    // store 10 and drop 6.
    if (offset >= m_bytes.size()) return;
    const uint64_t count = std::min<uint64_t>(data.size(), m_bytes.size() - offset);
    std::copy_n(data.begin(), count, m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void CCartridge::Read(uint64_t offset, std::span<uint8_t> out) const {
    const uint64_t have = offset < m_bytes.size() ? m_bytes.size() - offset : 0;
    const uint64_t count = std::min<uint64_t>(have, out.size());
    if (count > 0) {
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(count), out.end(), uint8_t{0});
}

}  // namespace sim
