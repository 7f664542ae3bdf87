#include "station/WindowContent.h"

#include <cstdio>

#include "station/StationWords.h"
#include "words/StationTexts.h"

TileColours ColoursOf(BoxPhase phase) {
    switch (phase) {
        case BoxPhase::Starting:
        case BoxPhase::PutIn:
            return tile_colours::kWaiting;
        case BoxPhase::Writing:
        case BoxPhase::Verifying:
            return tile_colours::kBusy;
        case BoxPhase::TakeOutGood:
            return tile_colours::kGood;
        case BoxPhase::TakeOutFailed:
        case BoxPhase::ImageChanged:
        case BoxPhase::Failed:
            return tile_colours::kBad;
        case BoxPhase::NoAnswer:
        case BoxPhase::Unplugged:
            return tile_colours::kAway;
        case BoxPhase::CountReached:
        case BoxPhase::Stopped:
            break;
    }
    return tile_colours::kEnded;
}

TileContent TileContentOf(const BoxState& state) {
    return TileContent{state.port, StatusText(state.status, true), ColoursOf(state.status.phase),
                       state.cartridge, CountsText(state.counts)};
}

std::string ImageLine(const std::string& name, uint64_t size, const std::string& sha256) {
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, "%.2f", static_cast<double>(size) / (1024.0 * 1024.0));
    return name + "  " + Say(StationText::ImageBytes, megabytes, size) + "  SHA-256 " + sha256.substr(0, 12) +
           "…";
}

std::string TotalsLine(const BoxCounts& totals, int64_t elapsedSeconds) {
    if (elapsedSeconds < 0) elapsedSeconds = 0;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(elapsedSeconds / 3600),
                  static_cast<long long>(elapsedSeconds / 60 % 60), static_cast<long long>(elapsedSeconds % 60));
    std::string line = std::string(clock) + "  " + CountsText(totals);
    if (elapsedSeconds >= 60) {
        const uint64_t finished = totals.good + totals.failed;
        line += "  " + Say(StationText::PerHour, finished * 3600 / static_cast<uint64_t>(elapsedSeconds));
    }
    return line;
}

std::string SearchNotice(const std::vector<PortAnswer>& answers) {
    std::string names;
    for (const std::string& port : AnsweringPorts(answers)) names += (names.empty() ? "" : ", ") + port;
    return names.empty() ? std::string(Say(StationText::NoBoxAnswered)) : Say(StationText::BoxesAnswer, names);
}

std::string SearchingNotice() {
    return std::string(Say(StationText::Searching));
}
