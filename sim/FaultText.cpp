/*
 * Turns command line text into a Fault or a card choice by looking names up in fixed tables.
 * ParseFault cuts off the occurrence first, splits the rest at colons, finds the stage and the
 * kind, checks the number of arguments and reads them, then rejects kinds that do not fit the
 * stage. The result is built in a local Fault and handed over only at the end, so a failure leaves
 * the caller's fault as it was.
 */
#include "sim/FaultText.h"

#include "options/Number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

namespace {

using options::ParseNumber;

constexpr std::array<std::pair<std::string_view, Stage>, 8> STAGES{{
    {"connect", Stage::Connect},
    {"identify-download", Stage::IdentifyDownload},
    {"identify-upload", Stage::IdentifyUpload},
    {"erase", Stage::Erase},
    {"data", Stage::Data},
    {"data-last", Stage::DataLast},
    {"upload-header", Stage::UploadHeader},
    {"upload-body", Stage::UploadBody},
}};

// One kind as it is written; args counts the fields that must follow the stage and the kind.
struct KindInfo {
    std::string_view name;
    FaultKind kind;
    size_t args;
};

constexpr std::array<KindInfo, 8> KINDS{{
    {"reply", FaultKind::Reply, 2},
    {"noreply", FaultKind::NoReply, 0},
    {"partial", FaultKind::Partial, 1},
    {"late", FaultKind::Late, 1},
    {"hangup", FaultKind::HangUp, 0},
    {"repeat", FaultKind::Repeat, 1},
    {"count", FaultKind::Count, 1},
    {"corrupt", FaultKind::Corrupt, 1},
}};

// Keeps empty parts, so "a::b" gives three, and returns at least one part even for empty text,
// which makes parts[0] always valid. The parts are views into `text` and must not outlive its
// characters.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool UploadStage(Stage stage) {
    return stage == Stage::UploadHeader || stage == Stage::UploadBody;
}

}  // namespace

bool ParseFault(std::string_view text, Fault& fault, std::string& error) {
    const std::string quoted = "fault '" + std::string(text) + "': ";
    Fault parsed;
    // The occurrence goes before the split at colons, or it would stay stuck to the last argument.
    // For data:reply:A8:02@3 it is 3, and the parts are data, reply, A8 and 02.
    const size_t at = text.find('@');
    if (at != std::string_view::npos) {
        const std::string_view occurrence = text.substr(at + 1);
        uint64_t value = 0;
        if (occurrence == "all") {
            // CFaultPlan takes -1 as a match for every exchange or sending.
            parsed.occurrence = -1;
        } else if (ParseNumber(occurrence, INT32_MAX, value)) {
            parsed.occurrence = static_cast<int>(value);
        } else {
            error = quoted + "the occurrence after '@' must be a number from 0 or 'all'";
            return false;
        }
        text = text.substr(0, at);
    }

    const std::vector<std::string_view> parts = Split(text, ':');
    const auto* stage = std::find_if(STAGES.begin(), STAGES.end(),
                                     [&](const auto& entry) { return entry.first == parts[0]; });
    if (stage == STAGES.end()) {
        error = quoted + "unknown stage '" + std::string(parts[0]) + "'";
        return false;
    }
    parsed.stage = stage->second;
    if (parts.size() < 2) {
        error = quoted + "a kind must follow the stage";
        return false;
    }
    const auto* kind = std::find_if(KINDS.begin(), KINDS.end(),
                                    [&](const KindInfo& info) { return info.name == parts[1]; });
    if (kind == KINDS.end()) {
        error = quoted + "unknown kind '" + std::string(parts[1]) + "'";
        return false;
    }
    parsed.kind = kind->kind;
    // The 2 stands for the stage and the kind: reply needs 4 parts, noreply exactly 2. As empty
    // parts count, "erase:noreply:" has 3 and is refused. Past this check the switch can index
    // parts[2] and parts[3] without looking at the size.
    if (parts.size() != kind->args + 2) {
        error = quoted + "'" + std::string(kind->name) + "' takes " + std::to_string(kind->args) +
                " argument(s)";
        return false;
    }

    uint64_t value = 0;
    bool ok = true;
    switch (parsed.kind) {
        case FaultKind::Reply: {
            uint64_t status = 0;
            ok = ParseNumber(parts[2], 0xFF, value, true) &&
                 ParseNumber(parts[3], 0xFF, status, true);
            parsed.code = static_cast<uint8_t>(value);
            parsed.status = static_cast<uint8_t>(status);
            break;
        }
        // These three share the count field: bytes for partial, times for repeat, units for count.
        case FaultKind::Partial:
        case FaultKind::Repeat:
        case FaultKind::Count:
            ok = ParseNumber(parts[2], UINT32_MAX, value);
            parsed.count = static_cast<uint32_t>(value);
            break;
        case FaultKind::Late:
            ok = ParseNumber(parts[2], UINT32_MAX, value);
            parsed.delayMs = static_cast<uint32_t>(value);
            break;
        case FaultKind::Corrupt:
            ok = ParseNumber(parts[2], UINT64_MAX, parsed.offset);
            break;
        case FaultKind::NoReply:
        case FaultKind::HangUp:
        // KINDS has no entry for Unplug, so no text leads to this case.
        case FaultKind::Unplug:
            break;
    }
    // The fields may have been set from a failed parse by now, which does no harm because `parsed`
    // is dropped here.
    if (!ok) {
        error = quoted + "bad argument for '" + std::string(kind->name) + "'";
        return false;
    }
    // CFaultPlan::Corrupt does not look at a fault's stage, so a corrupt fault written for another
    // stage has to be stopped here.
    if ((parsed.kind == FaultKind::Repeat && UploadStage(parsed.stage)) ||
        (parsed.kind == FaultKind::Count && parsed.stage != Stage::UploadHeader) ||
        (parsed.kind == FaultKind::Corrupt && parsed.stage != Stage::UploadBody)) {
        error = quoted + "'" + std::string(kind->name) + "' does not apply to stage '" +
                std::string(parts[0]) + "'";
        return false;
    }
    fault = parsed;
    return true;
}

// Text that matches nothing leaves `options` as it was, and masterMiB changes only with the master
// form. For "master:16" the number is what follows the 7 characters of the prefix.
bool ParseCard(std::string_view text, Options& options) {
    uint64_t mib = 0;
    if (text == "sub32") {
        options.card = Card::Sub32;
    } else if (text == "sub64") {
        options.card = Card::Sub64;
    } else if (text == "none") {
        options.card = Card::None;
    } else if (text == "unsupported") {
        options.card = Card::Unsupported;
    } else if (text.starts_with("master:") && ParseNumber(text.substr(7), 95, mib)) {
        options.card = Card::Master;
        options.masterMiB = static_cast<uint32_t>(mib);
    } else {
        return false;
    }
    return true;
}

}  // namespace sim
