#include "core/VerifyLine.h"

#include <cinttypes>
#include <cstdio>

std::string VerifyLine(const TransferOutcome& outcome) {
    if (!outcome.firstDifference) return "verify: ok (" + std::to_string(outcome.compared) + " bytes)";
    char line[96];
    const uint64_t at = *outcome.firstDifference;
    std::snprintf(line, sizeof line, "verify: first difference at offset %" PRIu64 " (0x%" PRIX64 ")",
                  at, at);
    return line;
}
