/*
 * Turns a stored Failure into text in three forms: words in a chosen language, the report's line
 * and the report's token. Each form switches on the cause, and for Cause::Line hands the loader's
 * line on to the functions that know its kinds. Cause::None leaves each switch and gives an empty
 * result.
 */
#include "core/Failure.h"

#include "core/LineMeanings.h"
#include "core/LoaderWords.h"
#include "words/StationTexts.h"

// A line of kind None has nothing to say, so it becomes NoAnswer; a Failure made here is therefore
// never empty.
Failure Failure::Of(LogLine line) {
    if (line.kind == LineKind::None) return NoAnswer();
    return {Cause::Line, std::move(line)};
}

std::string FailureWords(const Failure& failure, Language language) {
    switch (failure.cause) {
        case Failure::Cause::None:
            break;
        case Failure::Cause::Line:
            return LineText(failure.line, language);
        case Failure::Cause::NoAnswer:
            return std::string(Say(StationText::NoAnswer, language));
        case Failure::Cause::Interrupted:
            return std::string(Say(StationText::WasInterrupted, language));
    }
    return {};
}

std::string FailureWords(const Failure& failure) {
    return FailureWords(failure, CurrentLanguage());
}

std::string FailureLine(const Failure& failure) {
    switch (failure.cause) {
        case Failure::Cause::None:
            break;
        case Failure::Cause::Line:
            return LineText(failure.line);
        case Failure::Cause::NoAnswer:
            return "no answer";
        case Failure::Cause::Interrupted:
            return "interrupted";
    }
    return {};
}

std::string_view FailureToken(const Failure& failure) {
    switch (failure.cause) {
        case Failure::Cause::None:
            break;
        case Failure::Cause::Line: {
            const std::string_view token = FailureToken(failure.line.kind);
            // Kinds without a token of their own still failed here: "other" keeps them apart from
            // the empty token, which means no failure.
            return token.empty() ? "other" : token;
        }
        case Failure::Cause::NoAnswer:
            return "no-answer";
        case Failure::Cause::Interrupted:
            return "interrupted";
    }
    return {};
}
