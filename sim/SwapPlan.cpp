/*
 * Turns the text of a cartridge schedule into a list of steps, or into a one-line reason why it
 * cannot be read. ParseSwaps cuts the text at its commas, ParseStep splits each piece at its first
 * colon into a time and an action, and ParseDelay turns a time into whole milliseconds. A step's
 * reason travels back up through `reason` and gets the quoted schedule put in front. The caller's
 * plan is replaced only once the whole text has passed.
 */
#include "sim/SwapPlan.h"

#include <charconv>
#include <cmath>

#include "sim/FaultText.h"

namespace sim {

namespace {

// "3s", "1.5s", "250ms": a time of at most a day.
bool ParseDelay(std::string_view text, std::chrono::milliseconds& delay) {
    double scale = 0;
    // "ms" is tried first because it ends in "s" too: taken as seconds, "250ms" would leave
    // "250m", which is no number.
    if (text.ends_with("ms")) {
        scale = 1;
        text.remove_suffix(2);
    } else if (text.ends_with("s")) {
        scale = 1000;
        text.remove_suffix(1);
    } else {
        return false;
    }
    // from_chars takes a minus sign, and "-0" would pass the range check below.
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    const double ms = value * scale;
    // Written as a negated test so that NaN, which from_chars can return, fails too.
    if (!(ms >= 0 && ms <= 86'400'000.0)) return false;
    delay = std::chrono::milliseconds(std::llround(ms));
    return true;
}

bool ParseStep(std::string_view text, SwapStep& step, std::string& reason) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        reason = "a step is WHEN:out or WHEN:in[:KIND]";
        return false;
    }
    std::string_view when = text.substr(0, colon);
    const std::string_view action = text.substr(colon + 1);
    if (when.starts_with("used")) {
        step.afterUse = true;
        when.remove_prefix(4);
        if (!when.empty() && (when.front() != '+' || !ParseDelay(when.substr(1), step.delay))) {
            reason = "after 'used' only '+TIME' may follow";
            return false;
        }
    } else if (when.starts_with("seen+")) {
        step.afterSight = true;
        if (!ParseDelay(when.substr(5), step.delay)) {
            reason = "'seen' takes '+TIME'";
            return false;
        }
    } else if (!ParseDelay(when, step.delay)) {
        reason = "'" + std::string(when) + "' is not a time (3s, 1.5s, 250ms), 'used' or 'seen+TIME'";
        return false;
    }
    if (action == "out") return true;
    if (action == "in") {
        step.insert = true;
        return true;
    }
    // A scratch Options for ParseCard; only the card and its size are kept. "in:none" is refused:
    // an empty slot is written "out".
    Options kind;
    if (action.starts_with("in:") && ParseCard(action.substr(3), kind) && kind.card != Card::None) {
        step.insert = true;
        step.ownKind = false;
        step.card = kind.card;
        step.masterMiB = kind.masterMiB;
        return true;
    }
    reason = "'" + std::string(action) +
             "' is not out, in, or in:KIND (sub32, sub64, master:MIB, unsupported)";
    return false;
}

}  // namespace

bool ParseSwaps(std::string_view text, Swaps& swaps, std::string& error) {
    const std::string quoted = "schedule '" + std::string(text) + "': ";
    Swaps parsed;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (part == "loop") {
            if (!text.empty() || comma != std::string_view::npos) {
                error = quoted + "'loop' must be the last step";
                return false;
            }
            parsed.loop = true;
            break;
        }
        SwapStep step;
        std::string reason;
        if (!ParseStep(part, step, reason)) {
            error = quoted + reason;
            return false;
        }
        parsed.steps.push_back(step);
        // After "3s:out," the text is empty and the while would end as if the list were complete;
        // only the comma just found tells the difference.
        if (comma != std::string_view::npos && text.empty()) {
            error = quoted + "a step is missing after the last comma";
            return false;
        }
    }
    if (parsed.steps.empty()) {
        error = quoted + "no step";
        return false;
    }
    if (parsed.loop) {
        // A loop of steps that all take no time would never let the box answer.
        bool takesTime = false;
        // "0.4ms" has been rounded to 0 by now, so it does not count as waiting.
        for (const SwapStep& step : parsed.steps) takesTime = takesTime || step.afterUse || step.afterSight || step.delay.count() > 0;
        if (!takesTime) {
            error = quoted + "a loop needs a step that waits";
            return false;
        }
    }
    swaps = parsed;
    return true;
}

}  // namespace sim
