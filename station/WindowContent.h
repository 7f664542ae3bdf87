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
inline constexpr TileColours kAway{0x9E9E9E, 0x101010};     // grey: look at the box
inline constexpr TileColours kEnded{0x424242, 0xFFFFFF};    // dark grey: this box has ended
}  // namespace tile_colours

TileColours ColoursOf(BoxPhase phase);

// What one box's tile shows.
struct TileContent {
    std::string port;
    std::string words;      // "writing 37 %", "take out ✗ <reason>", ... in the operator's language
    TileColours colours = tile_colours::kWaiting;
    std::string cartridge;  // "32Mb子卡", or empty
    std::string counts;     // "3 good, 1 failed", "合格 3，失败 1"
};

TileContent TileContentOf(const BoxState& state);

// "game.bin  1.00 MiB (1048576 bytes)  SHA-256 3a7bd3e2360a…".
std::string ImageLine(const std::string& name, uint64_t size, const std::string& sha256);
// "0:12:05  12 good, 1 failed  59 per hour": elapsed time, totals, and the
// cartridges finished (good or failed) per hour once a minute has passed.
std::string TotalsLine(const BoxCounts& totals, int64_t elapsedSeconds);

// The line under the set-up while "Find boxes" asks the ports.
std::string SearchingNotice();
// What a search found: "Boxes answer on COM5, COM7." or that none did.
std::string SearchNotice(const std::vector<PortAnswer>& answers);
