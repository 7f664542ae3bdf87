#include "station/StationWords.h"

void BoxCounts::Add(const BoxCounts& other) {
    good += other.good;
    failed += other.failed;
    interrupted += other.interrupted;
    refused += other.refused;
}

std::string StatusText(const BoxStatus& status, bool percent) {
    const std::string share = percent ? " " + std::to_string(status.percent) + " %" : "";
    switch (status.phase) {
        case BoxPhase::Starting:
            return "starting";
        case BoxPhase::PutIn:
            return "put in";
        case BoxPhase::Writing:
            return "writing" + share;
        case BoxPhase::Verifying:
            return "verifying" + share;
        case BoxPhase::TakeOutGood:
            return "take out ✓";
        case BoxPhase::TakeOutFailed:
            return "take out ✗ " + status.reason;
        case BoxPhase::NoAnswer:
            return "no answer ✗ " + status.reason;
        case BoxPhase::Unplugged:
            return "unplugged";
        case BoxPhase::CountReached:
            return "count reached, not written";
        case BoxPhase::ImageChanged:
            return "image changed ✗ " + status.reason;
        case BoxPhase::Failed:
            return "failed ✗ " + status.reason;
        case BoxPhase::Stopped:
            break;
    }
    return "stopped";
}

std::string CountsText(const BoxCounts& counts) {
    std::string text = std::to_string(counts.good) + " good, " + std::to_string(counts.failed) +
                       " failed";
    if (counts.refused > 0) text += ", " + std::to_string(counts.refused) + " not written";
    if (counts.interrupted > 0) text += ", " + std::to_string(counts.interrupted) + " interrupted";
    return text;
}
