// What a station box makes of each answer about its slot, as a table: a
// cartridge is written once, and again only after the slot was seen empty or
// holding another kind; a box whose port went away keeps what it knew.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "serial/SerialPort.h"

#include "station/BoxDecision.h"

namespace {

using station::Act;
using station::Decide;
using station::Seen;
using station::Sight;
using station::Slot;

constexpr uint8_t kSub32 = 0x01;
constexpr uint8_t kSub64 = 0x02;
constexpr uint8_t kNoCard = 0x81;
constexpr uint8_t kNotSub = 0x80;

struct Row {
    const char* name;
    Slot before;
    Seen seen;
    Act act;
    Slot after;
    bool countAllows = true;  // what a claim to write gets
};

const Row kRows[] = {
    // A new cartridge.
    {"first cartridge at start", {}, {Sight::Accepted, kSub32}, Act::Write, {kSub32, false}},
    {"after the slot was seen empty", {std::nullopt, false}, {Sight::Accepted, kSub64}, Act::Write, {kSub64, false}},
    {"another kind than the one served", {kSub32, false}, {Sight::Accepted, kSub64}, Act::Write, {kSub64, false}},
    {"a sub-card after a master card", {kNotSub, false}, {Sight::Accepted, kSub32}, Act::Write, {kSub32, false}},
    // The cartridge that had its turn is still in: never written twice.
    {"written or failed, still in", {kSub32, false}, {Sight::Accepted, kSub32}, Act::TakeOut, {kSub32, false}},
    {"not to write, still in", {kNotSub, false}, {Sight::Refused, kNotSub}, Act::TakeOut, {kNotSub, false}},
    // Not to write: said once.
    {"a master card", {}, {Sight::Refused, kNotSub}, Act::Refuse, {kNotSub, false}},
    {"a master card after a written one", {kSub32, false}, {Sight::Refused, kNotSub}, Act::Refuse, {kNotSub, false}},
    // The slot.
    {"empty forgets the served one", {kSub32, false}, {Sight::Empty, kNoCard}, Act::PutIn, {std::nullopt, false}},
    {"empty and nothing served", {}, {Sight::Empty, kNoCard}, Act::PutIn, {}},
    // No answer: ask again, remember everything.
    {"silent while one is served", {kSub32, false}, {Sight::Silent, 0}, Act::NoAnswer, {kSub32, false}},
    // The device went away, and came back.
    {"port gone while one is served", {kSub32, false}, {Sight::PortGone, 0}, Act::Unplugged, {kSub32, true}},
    {"port still gone", {kSub32, true}, {Sight::PortGone, 0}, Act::Unplugged, {kSub32, true}},
    {"back, the cut cartridge still in", {kSub32, true}, {Sight::Accepted, kSub32}, Act::TakeOut, {kSub32, false}},
    {"back, slot empty", {kSub32, true}, {Sight::Empty, kNoCard}, Act::PutIn, {}},
    {"back, silent", {std::nullopt, true}, {Sight::Silent, 0}, Act::NoAnswer, {}},
    {"never there, then a cartridge", {std::nullopt, true}, {Sight::Accepted, kSub32}, Act::Write, {kSub32, false}},
    // Enough written: a new cartridge is not written and stays new.
    {"count reached, a new one", {}, {Sight::Accepted, kSub32}, Act::CountReached, {}, false},
    {"count reached, another kind", {kSub32, false}, {Sight::Accepted, kSub64}, Act::CountReached, {kSub32, false}, false},
    {"count reached, the served one still in", {kSub32, false}, {Sight::Accepted, kSub32}, Act::TakeOut, {kSub32, false}, false},
    {"count reached, not to write", {}, {Sight::Refused, kNotSub}, Act::Refuse, {kNotSub, false}, false},
};

TEST(BoxDecisionTest, EachAnswerMeansOneThing) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        int claims = 0;
        const station::Decision decision = Decide(row.before, row.seen, [&] {
            ++claims;
            return row.countAllows;
        });
        EXPECT_EQ(decision.act, row.act);
        // A write is claimed only for a new cartridge to write.
        EXPECT_EQ(claims, row.act == Act::Write || row.act == Act::CountReached ? 1 : 0);
        EXPECT_EQ(decision.slot.served, row.after.served);
        EXPECT_EQ(decision.slot.unplugged, row.after.unplugged);
    }
}

// A quick operator: the cartridge written, then taken out and the next put in
// between two questions, with one question seeing the slot empty. Each
// cartridge is written exactly once, whatever the number of questions.
TEST(BoxDecisionTest, ASequenceOfSwapsWritesEachCartridgeOnce) {
    const Seen in{Sight::Accepted, kSub32};
    const Seen empty{Sight::Empty, kNoCard};
    const Seen sequence[] = {in, in, in, empty, in, in, empty, empty, in, in, in, in};
    Slot slot;
    int writes = 0;
    for (const Seen& seen : sequence) {
        const auto decision = Decide(slot, seen, [] { return true; });
        if (decision.act == Act::Write) ++writes;
        slot = decision.slot;
    }
    EXPECT_EQ(writes, 3);
}

// What the loader's judgement of an answer says about the slot.
TEST(BoxDecisionTest, TheJudgementOfTheAnswerIsWhatTheSlotShows) {
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;  // empty: no answer in time
        bool portFailed;
        Seen seen;
    };
    const Case cases[] = {
        {"a sub-card", {0xA1, kSub32}, false, {Sight::Accepted, kSub32}},
        {"the connect answer", {0xA0, 0x00}, false, {Sight::Accepted, 0x00}},
        {"no cartridge", {0xA1, kNoCard}, false, {Sight::Empty, kNoCard}},
        {"not a sub-card", {0xA1, kNotSub}, false, {Sight::Refused, kNotSub}},
        {"a type without an entry", {0xA1, 0x05}, false, {Sight::Refused, 0x05}},
        {"no answer to a first command", {0xA8, 0x00}, false, {Sight::Silent, 0}},
        {"no answer", {}, false, {Sight::Silent, 0}},
        {"no answer, the port failed", {}, true, {Sight::PortGone, 0}},
        {"a cartridge, the port failed after", {0xA1, kSub32}, true, {Sight::Accepted, kSub32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardJudgement judgement =
            c.reply.empty() ? JudgeIdentification(IO_TIMEOUT, nullptr) : JudgeCardReply(c.reply.data(), 2);
        const Seen seen = station::See(judgement, c.reply.empty() ? 0 : c.reply[1], c.portFailed);
        EXPECT_EQ(seen.sight, c.seen.sight);
        EXPECT_EQ(seen.status, c.seen.status);
    }
}

}  // namespace
