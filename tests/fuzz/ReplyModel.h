// What the loader must make of the bytes a box sent, told without the loader's
// code: the stream is read as 2-byte replies (and upload packets) in order,
// because every reply that did not come in time ends the transfer. The model
// gives the frames the loader has to send in answer and whether the stream
// completes the transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ModelFrame {
    uint8_t code = 0;
    uint8_t arg = 0;
    int block = -1;  // the image block a 516-byte frame carries

    bool operator==(const ModelFrame&) const = default;
};

struct ModelRun {
    std::vector<ModelFrame> frames;  // in order, up to where the stream ends or fails
    bool completes = false;
    std::vector<uint8_t> uploaded;  // an upload's data, packet by packet
    // The 8F 01 frames that follow the frames when the run does not complete:
    // two when the identification answer is no answer to a first command
    // (the reply handler's, then the ending's), else the ending's alone.
    size_t aborts = 1;
};

class CReplyModel {
public:
    explicit CReplyModel(std::span<const uint8_t> stream) : m_stream(stream) {}

    // An identification the loader goes on after: the connect answer, a known
    // sub-card, or (A2) a master card.
    static bool Accepted(uint8_t code, uint8_t status) {
        if (code == 0xA0) return true;
        if (code != 0xA1 && code != 0xA2) return false;
        if (status == 1 || status == 2) return true;
        return code == 0xA2 && status >= 32 && status < 0x80;
    }
    // A code that answers none of the three first commands.
    static bool Unusable(uint8_t code) { return code != 0xA0 && code != 0xA1 && code != 0xA2; }
    // The bytes of the sub-card that an accepted answer names (A1 or A2 with
    // status 1 or 2): only such an answer limits the image a download may
    // write. Nothing for every other answer.
    static std::optional<uint64_t> SubCardCapacity(uint8_t code, uint8_t status) {
        if (code != 0xA1 && code != 0xA2) return std::nullopt;
        if (status == 1) return uint64_t{4} << 20;
        if (status == 2) return uint64_t{8} << 20;
        return std::nullopt;
    }

    ModelRun Download(uint64_t imageSize) {
        ModelRun run;
        const auto blocks = static_cast<uint32_t>((imageSize + 511) / 512);
        run.frames.push_back({0x81, 0x00});
        auto reply = Take(2);
        if (!Identified(reply, run)) return run;
        // An image larger than the sub-card named is refused before the erase.
        const auto capacity = SubCardCapacity((*reply)[0], (*reply)[1]);
        if (capacity && imageSize > *capacity) return run;
        run.frames.push_back({0x84, 0x00});
        reply = Take(2);
        if (!reply || (*reply)[0] != 0xA4 || (*reply)[1] != 0) return run;
        uint32_t acknowledged = 0;
        run.frames.push_back({0x88, 0x20, 0});
        for (;;) {
            reply = Take(2);
            if (!reply || (*reply)[0] != 0xA8 || (*reply)[1] > 1) return run;
            if ((*reply)[1] == 1) {
                run.frames.push_back({0x88, 0x20, static_cast<int>(acknowledged)});
                continue;
            }
            if (++acknowledged == blocks) break;
            run.frames.push_back({0x88, 0x20, static_cast<int>(acknowledged)});
        }
        run.frames.push_back({0x89, 0x20, 0});
        for (;;) {
            reply = Take(2);
            if (!reply || (*reply)[0] != 0xA9 || (*reply)[1] > 1) return run;
            if ((*reply)[1] == 0) break;
            run.frames.push_back({0x89, 0x20, 0});
        }
        run.frames.push_back({0x88, 0x00});
        run.completes = true;
        return run;
    }

    ModelRun Upload() {
        ModelRun run;
        run.frames.push_back({0x82, 0x00});
        if (!Identified(Take(2), run)) return run;
        run.frames.push_back({0x8A, 0x00});
        for (;;) {
            const auto header = Take(2);
            if (!header || (*header)[0] != 0xAA) return run;
            const uint32_t units = (*header)[1];
            if (units == 0) break;
            if (units > 64) return run;  // does not fit the receive buffer
            const auto body = Take(units * 16 + 2);
            if (!body) return run;
            run.uploaded.insert(run.uploaded.end(), body->begin(), body->end() - 2);
            run.frames.push_back({0x8A, 0x02});
        }
        run.completes = true;
        return run;
    }

private:
    static bool Identified(std::optional<std::span<const uint8_t>> reply, ModelRun& run) {
        if (!reply) return false;
        if (Unusable((*reply)[0])) run.aborts = 2;
        return Accepted((*reply)[0], (*reply)[1]);
    }

    std::optional<std::span<const uint8_t>> Take(size_t count) {
        if (m_stream.size() - m_pos < count) return std::nullopt;
        const auto part = m_stream.subspan(m_pos, count);
        m_pos += count;
        return part;
    }

    std::span<const uint8_t> m_stream;
    size_t m_pos = 0;
};
