// Why a transfer failed or a cartridge is not written, kept as a kind with its
// values until a front end says it: in the operator's language on the screen,
// as the log's line and a token that never changes in the report.
#pragma once

#include <string>
#include <string_view>

#include "protocol/LogLine.h"
#include "words/Language.h"

struct Failure {
    enum class Cause : uint8_t {
        None,         // nothing failed
        Line,         // the loader's line says why: `line`
        NoAnswer,     // the box said nothing that the loader could put in a line
        Interrupted,  // the operator stopped it
    };
    Cause cause = Cause::None;
    LogLine line;

    // The loader's line that says why; a line of no kind: the box did not answer.
    static Failure Of(LogLine line);
    static Failure NoAnswer() { return {Cause::NoAnswer, {}}; }
    static Failure Interrupted() { return {Cause::Interrupted, {}}; }

    explicit operator bool() const { return cause != Cause::None; }
    bool operator==(const Failure&) const = default;
};

// For the operator, in `language`: in Chinese the log's own line, in English
// what it means.
std::string FailureWords(const Failure& failure, Language language);
std::string FailureWords(const Failure& failure);  // in CurrentLanguage()
// For the report: the log's own line, or "no answer", "interrupted"; empty for none.
std::string FailureLine(const Failure& failure);
// For the report: "not-child-cartridge", "no-answer", "interrupted", ...;
// empty for none. The same in every language and every version.
std::string_view FailureToken(const Failure& failure);
