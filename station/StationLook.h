// What the station window shows, apart from any toolkit: a tile's words and
// colour, the line about the image and the line of totals. Both windows draw
// these.
#pragma once

#include <cstdint>
#include <string>

#include "station/StationEvents.h"

// What the operator is to do, as a colour: nothing yet, wait, take out a
// good one, take out a bad one, look at the box (gone or silent), or done.
enum class TileColour { Idle, Busy, Good, Bad, Away, Done };

struct TileLook {
    std::string port;
    std::string words;      // "writing 37 %", "take out ✗ <reason>", ...
    TileColour colour = TileColour::Idle;
    std::string cartridge;  // "32Mb子卡", or empty
    std::string counts;     // "3 good, 1 failed"
};

TileLook LookOf(const BoxState& state);

// "game.bin  1.00 MiB (1048576 bytes)  SHA-256 3a7bd3e2360a…".
std::string ImageLine(const std::string& name, uint64_t size, const std::string& sha256);
// "0:12:05  12 good, 1 failed  59 per hour": elapsed time, totals, and the
// cartridges finished (good or failed) per hour once a minute has passed.
std::string TotalsLine(const BoxCounts& totals, int64_t elapsedSeconds);
