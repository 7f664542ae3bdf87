/*
 * Checks a read-back copy against its image chunk by chunk, so memory use stays fixed whatever the
 * file size, and picks unused names for temporary files.
 */
#include "cli/Verify.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "files/Utf8Path.h"

namespace {

constexpr size_t kChunk = size_t{64} * 1024;

// Fills `buffer` as far as the stream allows; the count read.
size_t ReadChunk(std::ifstream& in, std::array<char, kChunk>& buffer) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    return static_cast<size_t>(in.gcount());
}

}  // namespace

std::string CompareWithImage(const std::string& image, const std::string& copy, bool& same) {
    // Stays false on every early return; only reaching the image's end makes it true.
    same = false;
    std::ifstream a(PathFromUtf8(image), std::ios::binary);
    std::ifstream b(PathFromUtf8(copy), std::ios::binary);
    if (!a) return "verify: cannot read " + image;
    if (!b) return "verify: cannot read " + copy;
    std::array<char, kChunk> bufferA{};
    std::array<char, kChunk> bufferB{};
    uint64_t offset = 0;
    for (;;) {
        // The image sets the pace: a short last chunk is followed by a read of 0, which ends the
        // loop.
        const size_t gotA = ReadChunk(a, bufferA);
        if (gotA == 0) break;
        const size_t gotB = ReadChunk(b, bufferB);
        size_t i = 0;
        while (i < gotA && i < gotB && bufferA[i] == bufferB[i]) ++i;
        // Also catches a copy that ended early. With 100000 bytes of image and 70000 of copy, the
        // second round has offset 65536 and i 4464, so 70000 is reported.
        if (i < gotA) {
            char line[96];
            const uint64_t at = offset + i;
            std::snprintf(line, sizeof line,
                          "verify: first difference at offset %" PRIu64 " (0x%" PRIX64 ")", at, at);
            return line;
        }
        offset += gotA;
    }
    same = true;
    return "verify: ok (" + std::to_string(offset) + " bytes)";
}

std::string TemporaryPath(const std::string& stem) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = ".";
    std::random_device random;
    for (;;) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%08x%08x.bin", stem.c_str(), random(), random());
        const std::filesystem::path path = folder / name;
        // A name already taken leads to another round with new random numbers.
        if (!std::filesystem::exists(path, error)) return Utf8FromPath(path);
    }
}
