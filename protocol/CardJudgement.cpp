// The judging of the answer to the first command of an exchange: a table from
// the reply bytes to the line, the cartridge fields and whether to go on.
#include "protocol/CardJudgement.h"

#include <cstdio>

#include "app/Texts.h"
#include "protocol/Frames.h"
#include "serial/SerialPort.h"

namespace {

// Sub-cards, indexed by type - 1.
constexpr const char* kSubCardNames[] = {"32Mb子卡", "64Mb子卡"};
constexpr const char* kMasterCardName = "母卡";  // after its size text
constexpr const char* kSubCardSizeTexts[] = {"32Mb", "64Mb"};
constexpr uint32_t kSubCardMiB[] = {4, 8};
constexpr int kSubCardTypes = 2;
constexpr uint32_t kMiB = 1U << 20;

CardJudgement Judged(CardGo go, std::string line) {
    CardJudgement judgement;
    judgement.go = go;
    judgement.line = std::move(line);
    return judgement;
}

// A1 or A2 with an error status (bit 7 set), or a sub-card type without a
// table entry.
CardJudgement Refused(uint8_t code, uint8_t status) {
    if (status < STATUS_ERROR_BIT || status == STATUS_NO_CARD) {
        // No cartridge, or a type without an entry: it cannot be identified.
        CardJudgement judgement = Judged(CardGo::Refuse, text::kNoCard);
        judgement.noCartridge = status == STATUS_NO_CARD;
        return judgement;
    }
    return Judged(CardGo::Refuse, code == RSP_UPLOAD_CARD ? text::kNotUploadable : text::kNotSubCard);
}

// A2 32..127: a master card of status - 32 MiB.
CardJudgement MasterCard(uint8_t status) {
    const uint32_t mebibytes = status - MASTER_CARD_MIN;
    char size[16];
    std::snprintf(size, sizeof size, "%uMb", mebibytes * 8);
    CardJudgement judgement = Judged(CardGo::Accept, std::string(text::kCardTypeIs) + size +
                                                         text::kMasterCardSize + size + text::kBang);
    judgement.cardSize = mebibytes * kMiB;
    judgement.cartridge = std::string(size) + kMasterCardName;
    return judgement;
}

// A1 or A2 with the type of a known sub-card.
CardJudgement SubCard(uint8_t code, uint8_t type) {
    const int index = type - 1;
    std::string line = std::string(text::kCardTypeIs) + kSubCardNames[index];
    std::optional<uint32_t> size;
    if (code == RSP_UPLOAD_CARD) {
        line.append(",").append(text::kFileSizeIs).append(kSubCardSizeTexts[index]).append(".");
        size = kSubCardMiB[index] * kMiB;
    } else {
        line.append(text::kBang);
    }
    CardJudgement judgement = Judged(CardGo::Accept, std::move(line));
    judgement.cardType = type;
    judgement.cardSize = size;
    judgement.cartridge = kSubCardNames[index];
    return judgement;
}

}  // namespace

CardJudgement JudgeCardReply(const uint8_t* reply, uint32_t count) {
    if (count != REPLY_SIZE) return Judged(CardGo::Unusable, text::kDataError);
    const uint8_t code = reply[0];
    const uint8_t status = reply[1];
    if (code == RSP_CONNECTED) return Judged(CardGo::Accept, text::kConnected);
    if (code != RSP_DOWNLOAD_CARD && code != RSP_UPLOAD_CARD) {
        return Judged(CardGo::Unusable, text::kDataError);
    }
    if (status >= STATUS_ERROR_BIT) return Refused(code, status);
    if (code == RSP_UPLOAD_CARD && status >= MASTER_CARD_MIN) return MasterCard(status);
    if (SubCardCapacity(status) == 0) return Refused(code, status);
    return SubCard(code, status);
}

CardJudgement JudgeIdentification(IoResult result, const uint8_t* reply) {
    if (result == IO_OK) return JudgeCardReply(reply, REPLY_SIZE);
    return Judged(CardGo::NoReply, result == IO_TIMEOUT ? text::kIdentifyTimeout : text::kIdentifyError);
}

uint64_t SubCardCapacity(int type) {
    if (type < 1 || type > kSubCardTypes) return 0;
    return uint64_t{kSubCardMiB[type - 1]} * kMiB;
}
