// Decides which configured fault, if any, strikes each exchange of the box.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/CartBox.h"

namespace sim {

inline constexpr size_t STAGE_COUNT = static_cast<size_t>(Stage::UploadBody) + 1;

class CFaultPlan {
public:
    explicit CFaultPlan(std::vector<Fault> faults);

    // Counts one exchange of `stage` and returns the first fault that strikes
    // it, or null. Corrupt faults are not returned here (see Corrupt).
    const Fault* Next(Stage stage);

    // `data` is about to be sent as the cartridge bytes from `offset` on:
    // flips the bits of each corrupt fault's byte that lies in it, on the
    // occurrence-th sending of that byte.
    void Corrupt(uint64_t offset, std::span<uint8_t> data);

private:
    std::vector<Fault> m_faults;
    std::array<int, STAGE_COUNT> m_exchanges{};  // exchanges of each stage so far
    std::vector<int> m_sendings;                 // per corrupt fault: sendings of its byte so far
};

}  // namespace sim
