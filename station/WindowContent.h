// What the station window shows, apart from any toolkit: a tile's words and
// colours, the line about the image, the line of totals, and what a search
// for boxes found. Both windows draw these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/PortDiscovery.h"
#include "station/StationEvents.h"

// A tile's background and text, as 0xRRGGBB.
struct TileColours {
    uint32_t background = 0;
    uint32_t text = 0;

    bool operator==(const TileColours&) const = default;
};

// The colours of what the operator is to do; each phase shows one of them.
namespace tile_colours {
inline constexpr TileColours kWaiting{0xD5DEEA, 0x1A2330};  // grey-blue: put a cartridge in
inline constexpr TileColours kBusy{0xFFC107, 0x201800};     // amber: leave it in
inline constexpr TileColours kGood{0x2E7D32, 0xFFFFFF};     // green: take it out
inline constexpr TileColours kBad{0xC62828, 0xFFFFFF};      // red: take it out, put it aside
inline constexpr TileColours kAway{0x9E9E9E, 0x101010};     // grey: look at the box (or the report)
inline constexpr TileColours kEnded{0x424242, 0xFFFFFF};    // dark grey: this box has ended
}  // namespace tile_colours

TileColours ColoursOf(BoxPhase phase);

// The shape a tile draws beside its words, so that its state reads without
// its colour (and without a font that has ✓ and ✗).
enum class TileMark {
    None,
    Good,      // a check mark: take the cartridge out, it is good
    Bad,       // a cross: take it out and put it aside, or look at the box
    Progress,  // a bar filled to the percentage: leave the cartridge in
};

TileMark MarkOf(BoxPhase phase);

// What one box's tile shows.
struct TileContent {
    std::string port;
    std::string words;      // "writing 37 %", "take out ✗ <reason>", ... in the operator's language
    TileColours colours = tile_colours::kWaiting;
    std::string cartridge;  // "32Mb子卡", or empty
    std::string counts;     // "3 good, 1 failed"
    TileMark mark = TileMark::None;
    int percent = 0;        // TileMark::Progress: how far the bar is filled

    bool operator==(const TileContent&) const = default;
};

TileContent TileContentOf(const BoxState& state);

// The words as a tile draws them beside its mark: without ✓ and ✗ (which
// the mark shows), the reason that followed a ✗ on a line of its own.
std::string WordsBesideMark(const std::string& words);
// What a screen reader says of a tile: its lines that are not empty, joined by ", ".
std::string TileSpoken(const TileContent& content);

// "game.bin  1.00 MiB (1048576 bytes)  SHA-256 3a7bd3e2360a…".
std::string ImageLine(const std::string& name, uint64_t size, const std::string& sha256);
// The set-up in one line while a run goes and the set-up is folded away: the
// image line, then "verify  count 6  report <file>".
std::string SetupLine(const std::string& imageLine, bool verify, uint64_t count, const std::string& report);
// "0:12:05  12 good, 1 failed  59 per hour": elapsed time, totals, and the
// cartridges finished (good or failed) per hour once a minute has passed.
std::string TotalsLine(const BoxCounts& totals, int64_t elapsedSeconds);

// What a search found: "Boxes answer on COM5, COM7." or that none did.
std::string SearchNotice(const std::vector<PortAnswer>& answers);
