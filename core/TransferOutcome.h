// How the last exchange with the box ended, for the front ends that act on it:
// the engine's result, and for a failure its line in the operator's words.
#pragma once

#include <string>
#include <utility>

#include "protocol/TransferResult.h"

struct TransferOutcome : TransferResult {
    TransferOutcome() = default;
    explicit TransferOutcome(TransferResult result);

    std::string line;  // Failed: the log line that says why, in words

    static TransferOutcome Completed() { return TransferOutcome(TransferResult::Completed()); }
    static TransferOutcome Failed(LogLine why) { return TransferOutcome(TransferResult::Failed(std::move(why))); }
    static TransferOutcome Cancelled() { return TransferOutcome(TransferResult::Cancelled()); }
};
