// How an exchange with the box ended, as the engines return it: a kind, and
// for a failure the line that says why (as a kind with its values).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "protocol/CardJudgement.h"
#include "protocol/LogLine.h"

enum class TransferEnd {
    Completed,  // the box took the image, or gave the cartridge back, to the end
    Failed,     // refused before it started, or ended by a failure: see `failure`
    Cancelled,  // the operator's cancel ended it
};

struct TransferResult {
    TransferEnd end = TransferEnd::Failed;
    LogLine failure;  // Failed: the line that says why

    // A read-back that compared the cartridge with the image: how many of the
    // image's bytes were compared, and where the first difference is.
    uint64_t compared = 0;
    std::optional<uint64_t> firstDifference;

    // An identification outside a transfer: the box's answer (code, status),
    // when one came, and what the loader made of it.
    std::optional<std::array<uint8_t, 2>> reply;
    std::optional<CardJudgement> identification;

    bool Succeeded() const { return end == TransferEnd::Completed && !firstDifference; }

    static TransferResult Completed() { return Make(TransferEnd::Completed, {}); }
    static TransferResult Failed(LogLine why) { return Make(TransferEnd::Failed, std::move(why)); }
    static TransferResult Cancelled() { return Make(TransferEnd::Cancelled, {}); }

private:
    static TransferResult Make(TransferEnd end, LogLine failure) {
        TransferResult result;
        result.end = end;
        result.failure = std::move(failure);
        return result;
    }
};
