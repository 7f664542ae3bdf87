/*
 * Turns the station's states, counts and report news into text for the operator. A phase is looked
 * up twice, once for its words and once for its mark, and StatusText joins the two. The mark also
 * decides whether a reason is given, so a change in StateMarkOf changes both what is marked and
 * what is explained.
 */
#include "station/StationWords.h"

#include "words/StationTexts.h"

void BoxCounts::Add(const BoxCounts& other) {
    good += other.good;
    failed += other.failed;
    interrupted += other.interrupted;
    refused += other.refused;
}

namespace {

// Both take-out phases share their words; only the mark tells them apart. Stopped leaves the
// switch, so a value outside the list also reads as stopped.
StationText TextOf(BoxPhase phase) {
    switch (phase) {
        case BoxPhase::Starting: return StationText::Starting;
        case BoxPhase::PutIn: return StationText::PutIn;
        case BoxPhase::Writing: return StationText::Writing;
        case BoxPhase::Verifying: return StationText::Verifying;
        case BoxPhase::TakeOutGood:
        case BoxPhase::TakeOutFailed: return StationText::TakeOut;
        case BoxPhase::NoAnswer: return StationText::NoAnswer;
        case BoxPhase::Unplugged: return StationText::Unplugged;
        case BoxPhase::CountReached: return StationText::CountReached;
        case BoxPhase::ReportHeld: return StationText::WaitingForReport;
        case BoxPhase::ImageChanged: return StationText::ImageChanged;
        case BoxPhase::Failed: return StationText::Failed;
        case BoxPhase::Stopped: break;
    }
    return StationText::Stopped;
}

}  // namespace

// A phase not named here gets no mark, and therefore no reason either: Unplugged and ReportHeld
// show their words alone.
StateMark StateMarkOf(BoxPhase phase) {
    switch (phase) {
        case BoxPhase::TakeOutGood:
            return StateMark::Good;
        case BoxPhase::TakeOutFailed:
        case BoxPhase::NoAnswer:
        case BoxPhase::ImageChanged:
        case BoxPhase::Failed:
            return StateMark::Bad;
        default:
            return StateMark::None;
    }
}

std::string StateWords(const BoxStatus& status, bool percent) {
    std::string words(Say(TextOf(status.phase)));
    const bool busy = status.phase == BoxPhase::Writing || status.phase == BoxPhase::Verifying;
    if (busy && percent) words += " " + std::to_string(status.percent) + " %";
    return words;
}

// `reason` is read only for a phase marked Bad, so one set in any other phase is not shown.
std::string ReasonWords(const BoxStatus& status) {
    return StateMarkOf(status.phase) == StateMark::Bad ? FailureWords(status.reason) : std::string();
}

std::string StatusText(const BoxStatus& status, bool percent) {
    std::string text = StateWords(status, percent);
    switch (StateMarkOf(status.phase)) {
        case StateMark::Good:
            return text + " ✓";
        case StateMark::Bad:
            return text + " ✗ " + ReasonWords(status);
        case StateMark::None:
            break;
    }
    return text;
}

// Good and failed are given even at zero, the other two only above it. With 3 good, 0 failed, 2
// refused and 0 interrupted, the text has three parts, the refused ones last.
std::string CountsText(const BoxCounts& counts) {
    std::string text = Say(StationText::Counts, counts.good, counts.failed);
    const std::string_view comma = Say(StationText::ListComma);
    if (counts.refused > 0) text += std::string(comma) + Say(StationText::NotWritten, counts.refused);
    if (counts.interrupted > 0) text += std::string(comma) + Say(StationText::Interrupted, counts.interrupted);
    return text;
}

// Mended leaves the switch for the last return, which gives the bytes cut, where Written gives a
// number of lines.
std::string ReportNewsText(const ReportNews& news) {
    switch (news.kind) {
        case ReportNews::Kind::Held:
            return Say(StationText::ReportHeld, news.path, news.reason);
        case ReportNews::Kind::Written:
            return Say(StationText::ReportWrittenAgain, news.path, news.lines);
        case ReportNews::Kind::Replaced:
            return Say(StationText::ReportReplaced, news.path);
        case ReportNews::Kind::Mended:
            break;
    }
    return Say(StationText::ReportMended, news.path, news.bytes);
}
