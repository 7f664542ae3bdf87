#include "station/BoxDecision.h"

namespace station {

Decision Decide(const Slot& slot, const Seen& seen) {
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
            decision.act = seen.sight == Sight::Accepted ? Act::Write : Act::Refuse;
            decision.slot.served = seen.status;
            break;
    }
    return decision;
}

}  // namespace station
