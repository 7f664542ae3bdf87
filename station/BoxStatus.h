// What a station box shows (its phase, with the percentage or the reason) and
// the report line each cartridge gets.
#pragma once

#include <optional>
#include <string>

#include "core/Failure.h"

// The one description of where a box stands; the words (StationWords.h) and
// a tile's colours (WindowContent.h) follow from it.
enum class BoxPhase {
    Starting,
    PutIn,         // the slot is empty: put a cartridge in
    Writing,
    Verifying,
    TakeOutGood,   // the cartridge in the box is good: take it out
    TakeOutFailed, // the cartridge in the box failed or is not to write: take it out
    NoAnswer,      // the box does not answer
    Unplugged,     // the port is gone: the box is opened again once it is back
    CountReached,  // enough good cartridges: this one is not written
    ReportHeld,    // report lines wait to be written: this one is not written yet
    ImageChanged,  // the image is not what the station started with: no new cartridge
    Failed,        // the image cannot be opened
    Stopped,
};

struct BoxStatus {
    BoxPhase phase = BoxPhase::Starting;
    int percent = 0;     // Writing, Verifying
    Failure reason;      // TakeOutFailed, NoAnswer, ImageChanged, Failed: why
    std::string cartridge;  // the cartridge the box's last answer named ("32Mb子卡"), or empty

    bool operator==(const BoxStatus&) const = default;
};

enum class CartridgeResult { Good, Failed, Interrupted, Refused };

// A cartridge's line in the report.
struct CartridgeRecord {
    CartridgeResult result = CartridgeResult::Good;
    std::string cartridge;  // "32Mb子卡", or empty when not known
    Failure failure;        // why, unless good
    std::optional<double> writeSeconds;
    std::optional<double> verifySeconds;

    bool operator==(const CartridgeRecord&) const = default;
};
