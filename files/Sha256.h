// SHA-256 (FIPS 180-4), for the digest of the image that the station's report
// names. Fed in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CSha256 {
public:
    CSha256();
    void Update(const uint8_t* data, size_t count);
    // The digest of everything fed so far; the object is then spent.
    std::array<uint8_t, 32> Finish();

    // The digest in lower-case hex.
    static std::string Hex(const std::array<uint8_t, 32>& digest);
    // The digest of the file at `path` (UTF-8) in hex; false when it cannot be read.
    static bool OfFile(const std::string& path, std::string& hex);

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> m_state{};
    std::array<uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    uint64_t m_length = 0;  // bytes fed
};
