// The steps the engines share: the identification that opens a transfer, and
// the completion of one that the box went through with.
#pragma once

#include <optional>

#include "protocol/Engine.h"

namespace engine {

// On the worker: judges and applies the identification that `result`
// brought; when the transfer cannot go on, ends it and returns nothing, with
// the ending's result in `ended` (unless the cancel had claimed it).
std::optional<CardJudgement> TakeIdentification(const EngineContext& ctx, IoResult result,
                                                std::optional<TransferResult>& ended);

// A frame that ends the box's side of an exchange (88 00 after a download,
// 8F 01 after a read-back that stopped early).
struct ClosingFrame {
    uint8_t command;
    uint8_t argument;
};

// A download logs its end lines, then goes idle; an upload and a read-back go
// idle first.
enum class EndLinesAt { BeforeCommands, AfterCommands };

// On the worker once it has claimed the ending: `closing` if the box needs
// one, then the end lines (`doneLine` and the end time, or `lines`) before or
// after the mode goes idle and the commands come back.
void CompleteTransfer(const EngineContext& ctx, std::optional<ClosingFrame> closing,
                      std::initializer_list<LogLine> lines, EndLinesAt at);

}  // namespace engine
