#include "station/BoxDecision.h"

#include <utility>

#include "core/LoaderWords.h"

namespace station {

SlotReading ReadSlot(const CardJudgement& judgement, uint8_t status, bool portFailed, const LogLine& line) {
    // A silent box without a line says no more than its state does.
    SlotReading reading{SlotAnswer::Silent, 0, CartridgeName(judgement),
                        line.kind == LineKind::None ? Failure{} : Failure::Of(line)};
    if (judgement.go == CardGo::Accept) {
        reading.answer = SlotAnswer::ToWrite;
        reading.status = status;
        return reading;
    }
    if (portFailed) {
        reading.answer = SlotAnswer::PortGone;
        return reading;
    }
    switch (judgement.go) {
        case CardGo::Refuse:
            reading.answer = judgement.noCartridge ? SlotAnswer::Empty : SlotAnswer::NotToWrite;
            reading.status = status;
            break;
        case CardGo::Accept:  // above
        case CardGo::Unusable:
        case CardGo::NoReply:
            break;
    }
    return reading;
}

bool IsNewToWrite(const SlotMemory& memory, const SlotReading& reading) {
    return reading.answer == SlotAnswer::ToWrite && memory.served != reading.status;
}

Decision Decide(const SlotMemory& memory, const SlotReading& reading, WriteClaim claim) {
    Decision decision;
    decision.memory = memory;
    decision.memory.unplugged = reading.answer == SlotAnswer::PortGone;
    const auto show = [&](BoxPhase phase, Failure reason = {}) {
        decision.status = BoxStatus{phase, 0, std::move(reason), reading.cartridge};
    };
    switch (reading.answer) {
        case SlotAnswer::PortGone:
            // The cartridge in the box may still be the one that had its
            // turn: it is not written again when the box comes back.
            show(BoxPhase::Unplugged);
            decision.letGoOfPort = true;
            break;
        case SlotAnswer::Silent:
            show(BoxPhase::NoAnswer, reading.why);
            break;
        case SlotAnswer::Empty:
            show(BoxPhase::PutIn);
            decision.memory.served.reset();
            decision.memory.result = {};
            break;
        case SlotAnswer::NotToWrite:
        case SlotAnswer::ToWrite:
            if (memory.served == reading.status) {
                // The cartridge that had its turn is still in.
                show(memory.result.phase, memory.result.reason);
                break;
            }
            if (reading.answer == SlotAnswer::ToWrite) {
                if (claim != WriteClaim::Granted) {
                    // Still new when it may be written.
                    show(claim == WriteClaim::ReportHeld ? BoxPhase::ReportHeld : BoxPhase::CountReached);
                    break;
                }
                show(BoxPhase::Writing);
                decision.memory.served = reading.status;
                decision.memory.result = {};
                break;
            }
            // Not to write: said once, and shown while it stays.
            show(BoxPhase::TakeOutFailed, reading.why);
            decision.record = CartridgeRecord{CartridgeResult::Refused, reading.cartridge, reading.why, {}, {}};
            decision.memory.served = reading.status;
            decision.memory.result = decision.status;
            break;
    }
    return decision;
}

Decision DecideAfterWrite(const SlotMemory& memory, const WriteOutcome& outcome) {
    CartridgeRecord record{CartridgeResult::Good, outcome.cartridge, {}, outcome.run.writeSeconds,
                           outcome.run.verifySeconds};
    if (!outcome.finished || outcome.run.result == WriteResult::Interrupted) {
        record.result = CartridgeResult::Interrupted;
        record.failure = Failure::Interrupted();
    } else if (outcome.run.result == WriteResult::Failed) {
        record.result = CartridgeResult::Failed;
        record.failure = outcome.run.failure;
    }

    Decision decision;
    decision.memory = memory;
    decision.handBackWrite = record.result != CartridgeResult::Good;
    switch (record.result) {
        case CartridgeResult::Good:
            decision.status = BoxStatus{BoxPhase::TakeOutGood, 0, {}, outcome.cartridge};
            break;
        case CartridgeResult::Failed:
            decision.status = BoxStatus{BoxPhase::TakeOutFailed, 0, record.failure, outcome.cartridge};
            break;
        case CartridgeResult::Interrupted:
        case CartridgeResult::Refused:
            decision.status = BoxStatus{BoxPhase::Stopped, 0, {}, outcome.cartridge};
            break;
    }
    decision.memory.result = decision.status;
    decision.record = std::move(record);
    if (outcome.finished && outcome.portFailed) {
        // Cut by the device going away: it is opened again by its name, and
        // the cartridge shows what it came to once the box is back.
        decision.letGoOfPort = true;
        decision.memory.unplugged = true;
        decision.status = BoxStatus{BoxPhase::Unplugged, 0, {}, outcome.cartridge};
    }
    return decision;
}

}  // namespace station
