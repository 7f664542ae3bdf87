// The simulated box's fault text (STAGE:KIND[:ARGS][@OCCURRENCE]) and card
// text on arbitrary bytes. They must never crash; a fault that parses is put
// into a fault plan and struck on every stage, and a corrupt fault on a
// stretch of cartridge bytes.
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/FaultPlan.h"
#include "sim/FaultText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::Options options;
    (void)sim::ParseCard(text, options);

    sim::Fault fault;
    std::string error;
    const bool ok = sim::ParseFault(text, fault, error);
    if (ok != error.empty()) std::abort();  // a refusal always says why
    if (!ok) return 0;
    sim::CFaultPlan plan({fault, fault});
    for (int round = 0; round < 3; ++round) {
        for (size_t stage = 0; stage < sim::STAGE_COUNT; ++stage) (void)plan.Next(static_cast<sim::Stage>(stage));
    }
    std::array<uint8_t, 1024> bytes{};
    const uint64_t around = fault.offset > 512 ? fault.offset - 512 : 0;
    plan.Corrupt(around, bytes);
    plan.Corrupt(UINT64_MAX - 100, bytes);
    return 0;
}
