/*
 * Turns a box's state and a run's figures into the words, colours and marks that a window draws.
 * TileContentOf builds a tile from one BoxState; WordsBesideMark and TileSpoken then take that
 * result for drawing and for speech. The lines about the image, the set-up, the totals and a
 * search are made apart from the tiles, and SetupLine expects the text that ImageLine made.
 * Nothing is kept between calls.
 */
#include "station/WindowContent.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "station/StationWords.h"
#include "words/CommandTexts.h"
#include "words/WindowTexts.h"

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
        case BoxPhase::ReportHeld:  // the notice above the tiles says why
            return tile_colours::kAway;
        case BoxPhase::CountReached:
        case BoxPhase::Stopped:
            // These phases leave the switch for the colours after it, which also serve a value
            // that no case names.
            break;
    }
    return tile_colours::kEnded;
}

TileMark MarkOf(BoxPhase phase) {
    // Decided before StateMarkOf is asked, so these two phases get the bar whatever it says of
    // them.
    if (phase == BoxPhase::Writing || phase == BoxPhase::Verifying) return TileMark::Progress;
    switch (StateMarkOf(phase)) {
        case StateMark::Good:
            return TileMark::Good;
        case StateMark::Bad:
            return TileMark::Bad;
        case StateMark::None:
            break;
    }
    return TileMark::None;
}

TileContent TileContentOf(const BoxState& state) {
    // Words, colours and mark come from the same status, so they agree; a percentage of 104 is
    // held to 100 so that the bar stays inside its tile.
    return TileContent{state.port,      StatusText(state.status, true), ColoursOf(state.status.phase),
                       state.cartridge, CountsText(state.counts),       MarkOf(state.status.phase),
                       std::clamp(state.status.percent, 0, 100)};
}

// Copies byte by byte and cuts out each mark with the spaces around it: "take out ✗ reason"
// becomes "take out", a line break, "reason".
std::string WordsBesideMark(const std::string& words) {
    std::string shown;
    for (size_t at = 0; at < words.size();) {
        const std::string_view rest = std::string_view(words).substr(at);
        const bool mark = rest.starts_with("✓") || rest.starts_with("✗");
        if (!mark) {
            shown += words[at++];
            continue;
        }
        // Both marks take three bytes in UTF-8, so the length of one serves for either.
        at += std::string_view("✓").size();
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        while (at < words.size() && words[at] == ' ') ++at;
        // A break needs text on both sides: "✓ good" gives just "good", with no empty first line.
        if (at < words.size() && !shown.empty()) shown += '\n';
    }
    return shown;
}

std::string TileSpoken(const TileContent& content) {
    std::string spoken;
    for (const std::string* line : {&content.port, &content.words, &content.cartridge, &content.counts}) {
        if (!line->empty()) spoken += (spoken.empty() ? "" : ", ") + *line;
    }
    return spoken;
}

std::string ImageLine(const std::string& name, uint64_t size, const std::string& sha256) {
    char megabytes[32];
    // The largest 64-bit size gives 17 characters here, well within the buffer.
    std::snprintf(megabytes, sizeof megabytes, "%.2f", static_cast<double>(size) / (1024.0 * 1024.0));
    return name + "  " + Say(WindowText::ImageSize, megabytes, size) + "  SHA-256 " + sha256.substr(0, 12) + "…";
}

std::string SetupLine(const std::string& imageLine, bool verify, uint64_t count, const std::string& report) {
    std::string line = imageLine + "  " + std::string(verify ? Say(CommandText::VerifyLabel) : Say(WindowText::VerifyOff));
    line += "  " + (count > 0 ? Say(WindowText::CountOf, count) : std::string(Say(WindowText::NoCount)));
    line += "  " + (report.empty() ? std::string(Say(WindowText::NoReport)) : Say(WindowText::ReportTo, report));
    return line;
}

std::string TotalsLine(const BoxCounts& totals, int64_t elapsedSeconds) {
    if (elapsedSeconds < 0) elapsedSeconds = 0;
    char clock[32];
    // Hours run on past 24 instead of wrapping into days: 90000 seconds read 25:00:00.
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(elapsedSeconds / 3600),
                  static_cast<long long>(elapsedSeconds / 60 % 60), static_cast<long long>(elapsedSeconds % 60));
    std::string line = std::string(clock) + "  " + CountsText(totals);
    // The minute's wait also keeps the divisor below from being zero.
    if (elapsedSeconds >= 60) {
        const uint64_t finished = totals.good + totals.failed;
        // Multiplied before dividing, since whole numbers drop the fraction: 5 finished in 600
        // seconds give 30, where 5 / 600 first would give 0.
        line += "  " + Say(WindowText::PerHour, finished * 3600 / static_cast<uint64_t>(elapsedSeconds));
    }
    return line;
}

std::string SearchNotice(const std::vector<PortAnswer>& answers) {
    std::string names;
    for (const std::string& port : AnsweringPorts(answers)) names += (names.empty() ? "" : ", ") + port;
    return names.empty() ? std::string(Say(WindowText::NoBoxAnswered)) : Say(WindowText::BoxesAnswer, names);
}
