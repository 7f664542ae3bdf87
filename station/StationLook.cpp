/*
 * Makes the window's words and colours from a box's state, the image's data and the totals, and
 * builds the default path of a report. Each function works from its arguments alone and keeps
 * nothing between calls.
 */
#include "station/StationLook.h"

#include <cstdio>
#include <filesystem>

#include "text/Utf8Path.h"
#include "station/StationWords.h"

namespace {

TileColour ColourOf(BoxPhase phase) {
    switch (phase) {
        case BoxPhase::Starting:
        case BoxPhase::PutIn:
            return TileColour::Idle;
        case BoxPhase::Writing:
        case BoxPhase::Verifying:
            return TileColour::Busy;
        case BoxPhase::TakeOutGood:
            return TileColour::Good;
        case BoxPhase::TakeOutFailed:
        case BoxPhase::ImageChanged:
        case BoxPhase::Failed:
            return TileColour::Bad;
        case BoxPhase::NoAnswer:
        case BoxPhase::Unplugged:
            return TileColour::Away;
        // Both leave the switch for Done below; with no default label, a compiler that warns of
        // unhandled enumerators can point out a new phase.
        case BoxPhase::CountReached:
        case BoxPhase::Stopped:
            break;
    }
    return TileColour::Done;
}

}  // namespace

TileLook LookOf(const BoxState& state) {
    // Filled by position, so the order must stay that of TileLook's fields: swapped strings would
    // still compile.
    return TileLook{state.port, StatusText(state.status, true), ColourOf(state.status.phase),
                    state.cartridge, CountsText(state.counts)};
}

std::string ImageLine(const std::string& name, uint64_t size, const std::string& sha256) {
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, "%.2f MiB", static_cast<double>(size) / (1024.0 * 1024.0));
    return name + "  " + megabytes + " (" + std::to_string(size) + " bytes)  SHA-256 " +
           sha256.substr(0, 12) + "…";
}

std::string TotalsLine(const BoxCounts& totals, int64_t elapsedSeconds) {
    if (elapsedSeconds < 0) elapsedSeconds = 0;
    char clock[32];
    // 3725 s become 1:02:05; the hours do not wrap, so 90000 s become 25:00:00.
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(elapsedSeconds / 3600),
                  static_cast<long long>(elapsedSeconds / 60 % 60), static_cast<long long>(elapsedSeconds % 60));
    std::string line = std::string(clock) + "  " + CountsText(totals);
    // No rate in the first minute, which also keeps the divisor from being zero. 7 finished in
    // 1000 s give 7 * 3600 / 1000 = 25, rounded down.
    if (elapsedSeconds >= 60) {
        const uint64_t finished = totals.good + totals.failed;
        line += "  " + std::to_string(finished * 3600 / static_cast<uint64_t>(elapsedSeconds)) + " per hour";
    }
    return line;
}

std::string DefaultReportPath(const std::string& image, const std::tm& localDay) {
    const std::filesystem::path path = PathFromUtf8(image);
    char day[40];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", localDay.tm_year + 1900, localDay.tm_mon + 1,
                  localDay.tm_mday);
    // The name holds the day but no time, so later runs of the same image that day get the same
    // path.
    const std::string name = Utf8FromPath(path.stem()) + "-station-" + day + ".jsonl";
    return Utf8FromPath(path.parent_path() / PathFromUtf8(name));
}
