// The memory of the cartridge in the simulated box, optionally kept in a file
// between runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

class CCartridge {
public:
    // An erased cartridge (all 0xFF) of `capacity` bytes.
    explicit CCartridge(uint64_t capacity);

    [[nodiscard]] uint64_t Capacity() const { return m_bytes.size(); }
    [[nodiscard]] const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    // Becomes an erased cartridge of `capacity` bytes, in the memory it has
    // where that is enough: a box swaps cartridges thousands of times a
    // shift, and a new block of megabytes for each leaves the allocator's
    // heaps holding freed ones.
    void Renew(uint64_t capacity);

    // Takes the contents of `path`, cut or padded with 0xFF to the capacity.
    // A missing file leaves the cartridge as it is; false when it cannot be read.
    bool Load(const std::string& path, std::string& error);
    // Writes the contents to a temporary file next to `path` and renames it.
    bool Save(const std::string& path, std::string& error) const;

    // Sets the first `count` bytes (at most the capacity) to 0xFF.
    void Erase(uint64_t count);
    // Stores `data` at `offset`, as far as it fits the capacity.
    void Write(uint64_t offset, std::span<const uint8_t> data);
    // Copies the bytes at `offset` into `out`; bytes past the capacity read as 0.
    void Read(uint64_t offset, std::span<uint8_t> out) const;

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace sim
