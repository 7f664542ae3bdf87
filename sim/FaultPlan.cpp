/*
 * Matches the configured faults against running counts that start at 0: Next counts exchanges per
 * stage, Corrupt counts sendings per corrupt fault, and occurrence -1 matches every count.
 */
#include "sim/FaultPlan.h"

#include <utility>

namespace sim {

CFaultPlan::CFaultPlan(std::vector<Fault> faults)
    : m_faults(std::move(faults)), m_sendings(m_faults.size(), 0) {}

const Fault* CFaultPlan::Next(Stage stage) {
    // Counted even when no fault strikes, so occurrence 3 means the fourth exchange of the stage.
    const int exchange = m_exchanges[static_cast<size_t>(stage)]++;
    for (const Fault& fault : m_faults) {
        if (fault.stage != stage || fault.kind == FaultKind::Corrupt) continue;
        if (fault.occurrence == -1 || fault.occurrence == exchange) return &fault;
    }
    return nullptr;
}

void CFaultPlan::Corrupt(uint64_t offset, std::span<uint8_t> data) {
    for (size_t i = 0; i < m_faults.size(); ++i) {
        const Fault& fault = m_faults[i];
        if (fault.kind != FaultKind::Corrupt) continue;
        // The first test keeps the subtraction from wrapping. For data of 16 bytes from offset
        // 256, a fault at 260 hits data[4].
        if (fault.offset < offset || fault.offset - offset >= data.size()) continue;
        const int sending = m_sendings[i]++;
        if (fault.occurrence == -1 || fault.occurrence == sending) {
            data[fault.offset - offset] ^= 0xFF;
        }
    }
}

}  // namespace sim
