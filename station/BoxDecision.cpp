#include "station/BoxDecision.h"

namespace station {

Seen See(const CardJudgement& judgement, uint8_t status, bool portFailed) {
    if (judgement.go == CardGo::Accept) return {Sight::Accepted, status};
    if (portFailed) return {Sight::PortGone, 0};
    switch (judgement.go) {
        case CardGo::Refuse:
            return {judgement.noCartridge ? Sight::Empty : Sight::Refused, status};
        case CardGo::Accept:  // above
        case CardGo::Unusable:
        case CardGo::NoReply:
            break;
    }
    return {Sight::Silent, 0};
}

Decision Decide(const Slot& slot, const Seen& seen, const std::function<bool()>& claimWrite) {
    Decision decision{Act::NoAnswer, slot};
    decision.slot.unplugged = seen.sight == Sight::PortGone;
    switch (seen.sight) {
        case Sight::PortGone:
            // The cartridge in the box may still be the one that had its
            // turn: it is not written again when the box comes back.
            decision.act = Act::Unplugged;
            break;
        case Sight::Silent:
            decision.act = Act::NoAnswer;
            break;
        case Sight::Empty:
            decision.act = Act::PutIn;
            decision.slot.served.reset();
            break;
        case Sight::Refused:
        case Sight::Accepted:
            if (slot.served == seen.status) {
                decision.act = Act::TakeOut;
                break;
            }
            if (seen.sight == Sight::Accepted && !claimWrite()) {
                decision.act = Act::CountReached;  // still new when it may be written
                break;
            }
            decision.act = seen.sight == Sight::Accepted ? Act::Write : Act::Refuse;
            decision.slot.served = seen.status;
            break;
    }
    return decision;
}

}  // namespace station
