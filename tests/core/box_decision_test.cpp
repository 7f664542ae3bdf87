// What a station box makes of each answer about its slot, as tables: a
// cartridge is written once, and again only after the slot was seen empty or
// holding another kind; a box whose port went away keeps what it knew; a new
// cartridge waits while the count is reached or report lines wait to be
// written; what the box shows and reports is decided with it, and the same
// inputs always give the same decision, with no claim inside.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "serial/SerialPort.h"

#include "core/LoaderWords.h"
#include "core/WriteRun.h"
#include "station/BoxDecision.h"

namespace box_decision_test {

namespace {

using station::Decide;
using station::DecideAfterWrite;
using station::Decision;
using station::IsNewToWrite;
using station::SlotAnswer;
using station::SlotMemory;
using station::SlotReading;
using station::WriteClaim;
using station::WriteOutcome;

constexpr uint8_t kSub32 = 0x01;
constexpr uint8_t kSub64 = 0x02;
constexpr uint8_t kNoCard = 0x81;
constexpr uint8_t kNotSub = 0x80;

const std::string kCard = "32Mb子卡";
const Failure kWhy = Failure::Of(LineOf(LineKind::NotSubCard));
const Failure kSilent = Failure::Of(LineOf(LineKind::IdentifyTimeout));
const Failure kCut = Failure::Of(LineOf(LineKind::DownloadError));

const BoxStatus kGoodResult{BoxPhase::TakeOutGood, 0, {}, kCard};
const BoxStatus kFailedResult{BoxPhase::TakeOutFailed, 0, kCut, kCard};
const BoxStatus kRefusedResult{BoxPhase::TakeOutFailed, 0, kWhy, ""};

SlotMemory Memory(std::optional<uint8_t> served, BoxStatus result, bool unplugged = false) {
    return SlotMemory{served, std::move(result), unplugged};
}

SlotReading Reading(SlotAnswer answer, uint8_t status = 0) {
    switch (answer) {
        case SlotAnswer::ToWrite:
            return {answer, status, kCard, {}};
        case SlotAnswer::NotToWrite:
            return {answer, status, "", kWhy};
        case SlotAnswer::Silent:
            return {answer, 0, "", kSilent};
        case SlotAnswer::Empty:
        case SlotAnswer::PortGone:
            break;
    }
    return {answer, status, "", {}};
}

struct Row {
    const char* name;
    SlotMemory before;
    SlotReading reading;
    WriteClaim claim;  // what a claim to write gets
    // What comes out.
    bool claims;       // IsNewToWrite: the box claims a write
    BoxStatus shows;
    SlotMemory after;
    bool reports;      // a report line of a cartridge not to write
    bool letsGo;
};

const Row kRows[] = {
    // A new cartridge: written.
    {"first cartridge at start", {}, Reading(SlotAnswer::ToWrite, kSub32), WriteClaim::Granted, true,
     {BoxPhase::Writing, 0, {}, kCard}, Memory(kSub32, {}), false, false},
    {"another kind than the one served", Memory(kSub32, kGoodResult), Reading(SlotAnswer::ToWrite, kSub64), WriteClaim::Granted,
     true, {BoxPhase::Writing, 0, {}, kCard}, Memory(kSub64, {}), false, false},
    {"a sub-card after a master card", Memory(kNotSub, kRefusedResult), Reading(SlotAnswer::ToWrite, kSub32), WriteClaim::Granted,
     true, {BoxPhase::Writing, 0, {}, kCard}, Memory(kSub32, {}), false, false},
    // The cartridge that had its turn is still in: never written twice, its result shown.
    {"written good, still in", Memory(kSub32, kGoodResult), Reading(SlotAnswer::ToWrite, kSub32), WriteClaim::Granted, false,
     kGoodResult, Memory(kSub32, kGoodResult), false, false},
    {"failed, still in", Memory(kSub32, kFailedResult), Reading(SlotAnswer::ToWrite, kSub32), WriteClaim::Granted, false,
     kFailedResult, Memory(kSub32, kFailedResult), false, false},
    {"not to write, still in", Memory(kNotSub, kRefusedResult), Reading(SlotAnswer::NotToWrite, kNotSub), WriteClaim::Granted, false,
     kRefusedResult, Memory(kNotSub, kRefusedResult), false, false},
    // Not to write: reported once, shown while it stays.
    {"a master card", {}, Reading(SlotAnswer::NotToWrite, kNotSub), WriteClaim::Granted, false, kRefusedResult,
     Memory(kNotSub, kRefusedResult), true, false},
    {"a master card after a written one", Memory(kSub32, kGoodResult), Reading(SlotAnswer::NotToWrite, kNotSub), WriteClaim::Granted,
     false, kRefusedResult, Memory(kNotSub, kRefusedResult), true, false},
    // The slot.
    {"empty forgets the served one", Memory(kSub32, kGoodResult), Reading(SlotAnswer::Empty, kNoCard), WriteClaim::Granted, false,
     {BoxPhase::PutIn, 0, {}, ""}, {}, false, false},
    {"empty and nothing served", {}, Reading(SlotAnswer::Empty, kNoCard), WriteClaim::Granted, false, {BoxPhase::PutIn, 0, {}, ""},
     {}, false, false},
    // No answer: ask again, remember everything.
    {"silent while one is served", Memory(kSub32, kGoodResult), Reading(SlotAnswer::Silent), WriteClaim::Granted, false,
     {BoxPhase::NoAnswer, 0, kSilent, ""}, Memory(kSub32, kGoodResult), false, false},
    // The device went away, and came back.
    {"port gone while one is served", Memory(kSub32, kGoodResult), Reading(SlotAnswer::PortGone), WriteClaim::Granted, false,
     {BoxPhase::Unplugged, 0, {}, ""}, Memory(kSub32, kGoodResult, true), false, true},
    {"port still gone", Memory(kSub32, kGoodResult, true), Reading(SlotAnswer::PortGone), WriteClaim::Granted, false,
     {BoxPhase::Unplugged, 0, {}, ""}, Memory(kSub32, kGoodResult, true), false, true},
    {"back, the cut cartridge still in", Memory(kSub32, kFailedResult, true), Reading(SlotAnswer::ToWrite, kSub32),
     WriteClaim::Granted, false, kFailedResult, Memory(kSub32, kFailedResult), false, false},
    {"back, slot empty", Memory(kSub32, kGoodResult, true), Reading(SlotAnswer::Empty, kNoCard), WriteClaim::Granted, false,
     {BoxPhase::PutIn, 0, {}, ""}, {}, false, false},
    {"back, silent", Memory(std::nullopt, {}, true), Reading(SlotAnswer::Silent), WriteClaim::Granted, false,
     {BoxPhase::NoAnswer, 0, kSilent, ""}, {}, false, false},
    {"never there, then a cartridge", Memory(std::nullopt, {}, true), Reading(SlotAnswer::ToWrite, kSub32), WriteClaim::Granted, true,
     {BoxPhase::Writing, 0, {}, kCard}, Memory(kSub32, {}), false, false},
    // Enough written: a new cartridge is not written and stays new.
    {"count reached, a new one", {}, Reading(SlotAnswer::ToWrite, kSub32), WriteClaim::CountReached, true,
     {BoxPhase::CountReached, 0, {}, kCard}, {}, false, false},
    {"count reached, another kind", Memory(kSub32, kGoodResult), Reading(SlotAnswer::ToWrite, kSub64), WriteClaim::CountReached, true,
     {BoxPhase::CountReached, 0, {}, kCard}, Memory(kSub32, kGoodResult), false, false},
    {"count reached, the served one still in", Memory(kSub32, kGoodResult), Reading(SlotAnswer::ToWrite, kSub32),
     WriteClaim::CountReached, false, kGoodResult, Memory(kSub32, kGoodResult), false, false},
    {"count reached, not to write", {}, Reading(SlotAnswer::NotToWrite, kNotSub), WriteClaim::CountReached, false, kRefusedResult,
     Memory(kNotSub, kRefusedResult), true, false},
    // Report lines wait to be written: a new cartridge waits too, and stays new.
    {"report held, a new one", {}, Reading(SlotAnswer::ToWrite, kSub32), WriteClaim::ReportHeld, true,
     {BoxPhase::ReportHeld, 0, {}, kCard}, {}, false, false},
    {"report held, another kind", Memory(kSub32, kGoodResult), Reading(SlotAnswer::ToWrite, kSub64), WriteClaim::ReportHeld, true,
     {BoxPhase::ReportHeld, 0, {}, kCard}, Memory(kSub32, kGoodResult), false, false},
    {"report held, the served one still in", Memory(kSub32, kGoodResult), Reading(SlotAnswer::ToWrite, kSub32),
     WriteClaim::ReportHeld, false, kGoodResult, Memory(kSub32, kGoodResult), false, false},
    {"report held, not to write", {}, Reading(SlotAnswer::NotToWrite, kNotSub), WriteClaim::ReportHeld, false, kRefusedResult,
     Memory(kNotSub, kRefusedResult), true, false},
};

void ExpectSame(const Decision& a, const Decision& b) {
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.memory, b.memory);
    EXPECT_EQ(a.record, b.record);
    EXPECT_EQ(a.letGoOfPort, b.letGoOfPort);
    EXPECT_EQ(a.handBackWrite, b.handBackWrite);
}

TEST(BoxDecisionTest, EachAnswerMeansOneThing) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The box claims a write only for a new cartridge to write, once.
        EXPECT_EQ(IsNewToWrite(row.before, row.reading), row.claims);
        const WriteClaim claim = row.claims ? row.claim : WriteClaim::Granted;
        const Decision decision = Decide(row.before, row.reading, claim);
        EXPECT_EQ(decision.status, row.shows);
        EXPECT_EQ(decision.memory, row.after);
        EXPECT_EQ(decision.letGoOfPort, row.letsGo);
        EXPECT_FALSE(decision.handBackWrite);  // nothing was written
        ASSERT_EQ(decision.record.has_value(), row.reports);
        if (row.reports) {
            EXPECT_EQ(*decision.record, (CartridgeRecord{CartridgeResult::Refused, "", kWhy, {}, {}}));
        }
        // Pure: the same inputs give the same decision, however often asked,
        // and a claim that was not needed changes nothing, whatever it got.
        ExpectSame(Decide(row.before, row.reading, claim), decision);
        if (!row.claims) {
            for (const WriteClaim other : {WriteClaim::Granted, WriteClaim::CountReached, WriteClaim::ReportHeld}) {
                ExpectSame(Decide(row.before, row.reading, other), decision);
            }
        }
    }
}

// A quick operator: the cartridge written, then taken out and the next put in
// between two questions, with one question seeing the slot empty. Each
// cartridge is written exactly once, whatever the number of questions.
TEST(BoxDecisionTest, ASequenceOfSwapsWritesEachCartridgeOnce) {
    const SlotReading in = Reading(SlotAnswer::ToWrite, kSub32);
    const SlotReading empty = Reading(SlotAnswer::Empty, kNoCard);
    const SlotReading sequence[] = {in, in, in, empty, in, in, empty, empty, in, in, in, in};
    SlotMemory memory;
    int writes = 0;
    int claims = 0;
    for (const SlotReading& reading : sequence) {
        const bool claimed = IsNewToWrite(memory, reading);
        claims += claimed ? 1 : 0;
        Decision decision = Decide(memory, reading, WriteClaim::Granted);
        if (decision.status.phase == BoxPhase::Writing) {
            ++writes;
            WriteOutcome good;
            good.finished = true;
            good.run.result = WriteResult::Good;
            decision = DecideAfterWrite(decision.memory, good);
        }
        memory = decision.memory;
    }
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(claims, 3);
}

// What a write (and its read-back) came to: the report line, what the box
// shows while the cartridge stays, the claim handed back unless good, and a
// port that failed let go.
TEST(BoxDecisionTest, AWritesOutcomeGivesItsReportLineAndState) {
    const auto outcome = [](bool finished, WriteResult result, Failure failure, bool portFailed) {
        WriteOutcome write;
        write.finished = finished;
        write.run.result = result;
        write.run.failure = std::move(failure);
        write.portFailed = portFailed;
        write.cartridge = kCard;
        write.run.writeSeconds = 1.5;
        return write;
    };
    // What the run says of a transfer that failed without a line.
    const Failure noLine = FailureOf(TransferOutcome::Failed(LogLine{}));
    const Failure differs = Failure::Of(LineOf(LineKind::VerifyDiffers, 12));
    struct Case {
        const char* name;
        WriteOutcome write;
        CartridgeResult result;
        Failure failure;
        BoxStatus shows;
        BoxStatus remembered;
    };
    const Failure cut = kCut;
    const Case cases[] = {
        {"good", outcome(true, WriteResult::Good, {}, false), CartridgeResult::Good, {}, kGoodResult, kGoodResult},
        {"failed", outcome(true, WriteResult::Failed, cut, false), CartridgeResult::Failed, cut,
         {BoxPhase::TakeOutFailed, 0, cut, kCard}, {BoxPhase::TakeOutFailed, 0, cut, kCard}},
        {"failed without a line", outcome(true, WriteResult::Failed, noLine, false), CartridgeResult::Failed,
         Failure::NoAnswer(), {BoxPhase::TakeOutFailed, 0, Failure::NoAnswer(), kCard},
         {BoxPhase::TakeOutFailed, 0, Failure::NoAnswer(), kCard}},
        {"read back different", outcome(true, WriteResult::Failed, differs, false), CartridgeResult::Failed,
         differs, {BoxPhase::TakeOutFailed, 0, differs, kCard}, {BoxPhase::TakeOutFailed, 0, differs, kCard}},
        {"stopped during it", outcome(false, WriteResult::Good, {}, true), CartridgeResult::Interrupted,
         Failure::Interrupted(), {BoxPhase::Stopped, 0, {}, kCard}, {BoxPhase::Stopped, 0, {}, kCard}},
        {"cancelled", outcome(true, WriteResult::Interrupted, Failure::Interrupted(), false),
         CartridgeResult::Interrupted, Failure::Interrupted(), {BoxPhase::Stopped, 0, {}, kCard},
         {BoxPhase::Stopped, 0, {}, kCard}},
        // The device went away: unplugged now, the cut cartridge's result once it is back.
        {"cut by the port", outcome(true, WriteResult::Failed, cut, true), CartridgeResult::Failed, cut,
         {BoxPhase::Unplugged, 0, {}, kCard}, {BoxPhase::TakeOutFailed, 0, cut, kCard}},
    };
    const SlotMemory writing = Memory(kSub32, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decision decision = DecideAfterWrite(writing, c.write);
        ASSERT_TRUE(decision.record.has_value());
        EXPECT_EQ(*decision.record, (CartridgeRecord{c.result, kCard, c.failure, 1.5, std::nullopt}));
        EXPECT_EQ(decision.status, c.shows);
        EXPECT_EQ(decision.memory.result, c.remembered);
        EXPECT_EQ(decision.memory.served, std::optional<uint8_t>(kSub32));
        const bool cutByPort = c.write.finished && c.write.portFailed;
        EXPECT_EQ(decision.memory.unplugged, cutByPort);
        EXPECT_EQ(decision.letGoOfPort, cutByPort);
        EXPECT_EQ(decision.handBackWrite, c.result != CartridgeResult::Good);
        ExpectSame(DecideAfterWrite(writing, c.write), decision);
        // Back with the cartridge still in: its result, not a second write.
        const Decision back = Decide(decision.memory, Reading(SlotAnswer::ToWrite, kSub32), WriteClaim::Granted);
        EXPECT_EQ(back.status.phase, c.remembered.phase);
        EXPECT_EQ(back.status.reason, c.remembered.reason);
    }
}

// What the loader's judgement of an answer says about the slot.
TEST(BoxDecisionTest, TheJudgementOfTheAnswerIsWhatTheSlotShows) {
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;  // empty: no answer in time
        bool portFailed;
        SlotAnswer answer;
        uint8_t status;
    };
    const Case cases[] = {
        {"a sub-card", {0xA1, kSub32}, false, SlotAnswer::ToWrite, kSub32},
        {"the connect answer", {0xA0, 0x00}, false, SlotAnswer::ToWrite, 0x00},
        {"no cartridge", {0xA1, kNoCard}, false, SlotAnswer::Empty, kNoCard},
        {"not a sub-card", {0xA1, kNotSub}, false, SlotAnswer::NotToWrite, kNotSub},
        {"a type without an entry", {0xA1, 0x05}, false, SlotAnswer::NotToWrite, 0x05},
        {"no answer to a first command", {0xA8, 0x00}, false, SlotAnswer::Silent, 0},
        {"no answer", {}, false, SlotAnswer::Silent, 0},
        {"no answer, the port failed", {}, true, SlotAnswer::PortGone, 0},
        {"a cartridge, the port failed after", {0xA1, kSub32}, true, SlotAnswer::ToWrite, kSub32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardJudgement judgement =
            c.reply.empty() ? JudgeIdentification(IO_TIMEOUT, nullptr) : JudgeCardReply(c.reply.data(), 2);
        const SlotReading reading =
            station::ReadSlot(judgement, c.reply.empty() ? 0 : c.reply[1], c.portFailed, judgement.line);
        EXPECT_EQ(reading.answer, c.answer);
        EXPECT_EQ(reading.status, c.status);
        EXPECT_EQ(reading.cartridge, CartridgeName(judgement));
        // The loader's line, kept as a kind; a line of no kind says no more than the state.
        EXPECT_EQ(reading.why, judgement.line.kind == LineKind::None ? Failure{} : Failure::Of(judgement.line));
    }
}

}  // namespace

}  // namespace box_decision_test
