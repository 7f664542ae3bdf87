// How the last exchange with the box ended, for the front ends that act on it
// (the command line, its read-back and its runs on several ports). The log
// pane says the same in words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "protocol/CardJudgement.h"

enum class TransferEnd {
    Completed,  // the box took the image, or gave the cartridge back, to the end
    Failed,     // refused before it started, or ended by a failure: see `line`
    Cancelled,  // the operator's cancel ended it
};

struct TransferOutcome {
    TransferEnd end = TransferEnd::Failed;
    std::string line;  // Failed: the log line that says why

    // A read-back that compared the cartridge with the image: how many of the
    // image's bytes were compared, and where the first difference is.
    uint64_t compared = 0;
    std::optional<uint64_t> firstDifference;

    // An identification outside a transfer: the box's answer (code, status),
    // when one came, and what the loader made of it.
    std::optional<std::array<uint8_t, 2>> reply;
    std::optional<CardJudgement> identification;

    bool Succeeded() const { return end == TransferEnd::Completed && !firstDifference; }

    static TransferOutcome Completed() { return Make(TransferEnd::Completed, {}); }
    static TransferOutcome Failed(std::string why) { return Make(TransferEnd::Failed, std::move(why)); }
    static TransferOutcome Cancelled() { return Make(TransferEnd::Cancelled, {}); }

private:
    static TransferOutcome Make(TransferEnd end, std::string line) {
        TransferOutcome outcome;
        outcome.end = end;
        outcome.line = std::move(line);
        return outcome;
    }
};
