// What the loader makes of the answer to the first command of an exchange (the
// connect answer, or the cartridge identification that opens a download or an
// upload), as a value: the line to log, the cartridge fields to record and
// whether the exchange goes on. Judging touches nothing; the engine's
// ApplyCardJudgement does what the judgement says.
#pragma once

#include <cstdint>
#include <optional>

#include "protocol/LogLine.h"
#include "serial/SerialPort.h"

#include "serial/SerialPort.h"

enum class CardGo {
    Accept,    // the exchange goes on
    Refuse,    // the box named a cartridge this exchange cannot use: the
               // commands come back, and the transfer's ending follows
    Unusable,  // no answer to a first command at all: the box is told 8F 01
               // at once and the loader goes back to idle, then the
               // transfer's ending follows (with its own 8F 01)
    NoReply,   // no whole reply in time, or a failed read: the line is the
               // identification's failure line, then the transfer's ending
};

struct CardJudgement {
    CardGo go = CardGo::Unusable;
    LogLine line;                      // what the log says of it
    std::optional<int> cardType;       // the sub-card's type, when the reply names one
    std::optional<uint32_t> cardSize;  // the capacity to upload, when the reply gives one
    std::optional<uint32_t> masterMiB; // a master card's size, when the reply names one
    bool noCartridge = false;          // the box says its slot holds none (status 0x81)

    bool operator==(const CardJudgement&) const = default;
};

// The `count` reply bytes as they came in, whichever first command was sent:
// any of A0, A1, A2 is taken after any of them.
CardJudgement JudgeCardReply(const uint8_t* reply, uint32_t count);

// An identification's receive: `result` is the receive's IO_ result; only a
// whole 2-byte reply (IO_OK) is judged as a reply.
CardJudgement JudgeIdentification(IoResult result, const uint8_t* reply);

// Bytes a sub-card of `type` (1: 32 Mbit, 2: 64 Mbit) holds; 0 for another type.
uint64_t SubCardCapacity(int type);
