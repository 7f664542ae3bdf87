// What a station box makes of the answer to its last question about the slot
// (81 00) and of what it remembers: what it shows next, what it remembers
// from now on, whether it writes the cartridge, lets go of the port or gives
// a report line; and, after a write, what the write came to. No port, no
// thread, no claim against the count: pure functions of their inputs. The
// box's loop (StationBox.cpp) asks the box, claims a write where one is
// wanted, and carries out what these return.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/WriteRun.h"
#include "core/TransferOutcome.h"
#include "protocol/CardJudgement.h"
#include "station/BoxStatus.h"

namespace station {

// An idle box is asked this often, whatever it waits for: no hand takes a
// cartridge out and puts the next one in between two questions.
inline constexpr std::chrono::milliseconds kPollPeriod{150};

// What one question about the slot came to.
enum class SlotAnswer {
    PortGone,    // the port failed, or does not open: the device is away
    Silent,      // no answer, or one that is no identification
    Empty,       // A1 81: no cartridge
    NotToWrite,  // A1 with another error status: a cartridge not to write
    ToWrite,     // A1 with a sub-card's type: a cartridge to write
};

struct SlotReading {
    SlotAnswer answer = SlotAnswer::Silent;
    uint8_t status = 0;     // NotToWrite, ToWrite, Empty: the status byte of the A1 answer
    std::string cartridge;  // the cartridge the answer named ("32Mb子卡"), or empty
    Failure why;            // the loader's line about the answer: why not to write, why silent
};

// The loader's judgement of the answer to one question (IdentifyCartridge),
// with the answer's status byte and the loader's line, into what it says
// about the slot. Unless the answer was accepted, a port that failed
// meanwhile is away.
SlotReading ReadSlot(const CardJudgement& judgement, uint8_t status, bool portFailed, const LogLine& line);

// What the box remembers between questions.
struct SlotMemory {
    // The A1 status of the cartridge that has had its turn (written, failed,
    // not to be written) and has not been seen taken out since. A cartridge
    // counts as new only once the slot was seen empty or holding another kind.
    std::optional<uint8_t> served;
    // What that cartridge came to (take out ✓, take out ✗ and why): what the
    // box shows again while it stays in.
    BoxStatus result;
    // The port is closed: the next question opens it again by its name first.
    bool unplugged = false;

    bool operator==(const SlotMemory&) const = default;
};

struct Decision {
    BoxStatus status;    // what the box shows from now on; Writing: write the cartridge now
    SlotMemory memory;   // what the box remembers from now on
    std::optional<CartridgeRecord> record;  // a cartridge's report line
    bool letGoOfPort = false;    // close the port: the device may come back only once it is let go
    bool handBackWrite = false;  // the write claimed for the cartridge gave no good one
};

// A cartridge to write that has not had its turn. Only for such an answer
// does the box claim a write, once, before Decide.
bool IsNewToWrite(const SlotMemory& memory, const SlotReading& reading);

// What the box's claim to write a new cartridge got from the station.
enum class WriteClaim {
    Granted,
    CountReached,  // enough good cartridges are done or under way
    ReportHeld,    // report lines wait to be written: no new cartridge until they are
};

// What the box does about `reading`. `claim`, for a new cartridge to write:
// what the box's claim got (without a write the cartridge is not written,
// and stays new); ignored for every other answer.
Decision Decide(const SlotMemory& memory, const SlotReading& reading, WriteClaim claim);

// What writing a cartridge (and reading it back) came to.
struct WriteOutcome {
    bool finished = false;     // false: the station was stopped before the run ended
    WriteRunEnd run;           // what the write (and its read-back) came to
    bool portFailed = false;   // the port failed on the way
    std::string cartridge;     // "32Mb子卡", or empty
};

// After the write that Decide called for (`memory` is that decision's): the
// cartridge's report line, what the box shows while it stays in, the claim
// handed back unless it is good, and a port that failed let go.
Decision DecideAfterWrite(const SlotMemory& memory, const WriteOutcome& outcome);

}  // namespace station
