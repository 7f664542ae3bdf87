#include "core/PortWords.h"

#include "serial/PortProblem.h"

std::string TriedText(const std::vector<PortAnswer>& answers) {
    std::string text;
    for (const PortAnswer& answer : answers) {
        if (!text.empty()) text += ", ";
        std::string note = answer.answered                          ? "a box answers"
                           : answer.failure != PortOpenFailure::None
                               ? OpenFailureText(answer.failure, DevicePathFor(answer.port), answer.reason)
                           : answer.somethingElse ? "something else answered"
                                                  : "no answer";
        text += answer.port + " (" + note + ")";
    }
    return text;
}
