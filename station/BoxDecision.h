// What a station box makes of the answer to its last question about the slot
// (81 00) and of what it remembers: write the cartridge, report it as not to
// be written, wait for it to be taken out, wait for one to be put in, ask
// again, or take the port as unplugged. No port, no thread: a pure function.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "protocol/CardJudgement.h"

namespace station {

// An idle box is asked this often, whatever it waits for: no hand takes a
// cartridge out and puts the next one in between two questions.
inline constexpr std::chrono::milliseconds kPollPeriod{150};

// What one question about the slot came to.
enum class Sight {
    PortGone,  // the port failed, or does not open: the device is away
    Silent,    // no answer, or one that is no identification
    Empty,     // A1 81: no cartridge
    Refused,   // A1 with another error status: a cartridge not to write
    Accepted,  // A1 with a sub-card's type: a cartridge to write
};

struct Seen {
    Sight sight = Sight::Silent;
    uint8_t status = 0;  // Refused, Accepted: the status byte of the A1 answer
};

// The loader's judgement of the answer to one question (IdentifyCartridge),
// with the answer's status byte, into what it says about the slot. Unless the
// answer was accepted, a port that failed meanwhile is away.
Seen See(const CardJudgement& judgement, uint8_t status, bool portFailed);

// What the box remembers between questions.
struct Slot {
    // The A1 status of the cartridge that has had its turn (written, failed,
    // not to be written) and has not been seen taken out since. A cartridge
    // counts as new only once the slot was seen empty or holding another kind.
    std::optional<uint8_t> served;
    // The port is closed: the next question opens it again by its name first.
    bool unplugged = false;
};

enum class Act {
    Write,      // a new cartridge: write it
    Refuse,     // a new cartridge that is not to be written: say so once
    TakeOut,    // the cartridge that has had its turn is still in
    CountReached,  // a new cartridge, but enough are written or under way: it stays new
    PutIn,      // the slot is empty
    NoAnswer,   // ask again
    Unplugged,  // let go of the port; open it by its name on the next question
};

struct Decision {
    Act act = Act::NoAnswer;
    Slot slot;  // what to remember from now on
};

// `claimWrite` is asked only for a new cartridge to write: whether the count
// still allows one (a claim, when it does).
Decision Decide(const Slot& slot, const Seen& seen, const std::function<bool()>& claimWrite);

}  // namespace station
