// The judging of the answer to the first command of an exchange: a table from
// the reply bytes to the line, the cartridge fields and whether to go on.
#include "protocol/CardJudgement.h"

#include "protocol/Frames.h"

namespace {

constexpr uint32_t kSubCardMiB[] = {4, 8};  // indexed by type - 1
constexpr int kSubCardTypes = 2;
constexpr uint32_t kMiB = 1U << 20;

CardJudgement Judged(CardGo go, LineKind kind, uint64_t number = 0) {
    CardJudgement judgement;
    judgement.go = go;
    judgement.line = LineOf(kind, number);
    return judgement;
}

// A1 or A2 with an error status (bit 7 set), or a sub-card type without a
// table entry.
CardJudgement Refused(uint8_t code, uint8_t status) {
    if (status < STATUS_ERROR_BIT || status == STATUS_NO_CARD) {
        // No cartridge, or a type without an entry: it cannot be identified.
        CardJudgement judgement = Judged(CardGo::Refuse, LineKind::NoCard);
        judgement.noCartridge = status == STATUS_NO_CARD;
        return judgement;
    }
    return Judged(CardGo::Refuse, code == RSP_UPLOAD_CARD ? LineKind::NotUploadable : LineKind::NotSubCard);
}

// A2 32..127: a master card of status - 32 MiB.
CardJudgement MasterCard(uint8_t status) {
    const uint32_t mebibytes = status - MASTER_CARD_MIN;
    CardJudgement judgement = Judged(CardGo::Accept, LineKind::MasterCard, mebibytes);
    judgement.cardSize = mebibytes * kMiB;
    judgement.masterMiB = mebibytes;
    return judgement;
}

// A1 or A2 with the type of a known sub-card.
CardJudgement SubCard(uint8_t code, uint8_t type) {
    const bool upload = code == RSP_UPLOAD_CARD;
    CardJudgement judgement =
        Judged(CardGo::Accept, upload ? LineKind::SubCardUpload : LineKind::SubCard, type);
    judgement.cardType = type;
    if (upload) judgement.cardSize = kSubCardMiB[type - 1] * kMiB;
    return judgement;
}

}  // namespace

CardJudgement JudgeCardReply(const uint8_t* reply, uint32_t count) {
    if (count != REPLY_SIZE) return Judged(CardGo::Unusable, LineKind::CardDataError);
    const uint8_t code = reply[0];
    const uint8_t status = reply[1];
    if (code == RSP_CONNECTED) return Judged(CardGo::Accept, LineKind::Connected);
    if (code != RSP_DOWNLOAD_CARD && code != RSP_UPLOAD_CARD) {
        return Judged(CardGo::Unusable, LineKind::CardDataError);
    }
    if (status >= STATUS_ERROR_BIT) return Refused(code, status);
    if (code == RSP_UPLOAD_CARD && status >= MASTER_CARD_MIN) return MasterCard(status);
    if (SubCardCapacity(status) == 0) return Refused(code, status);
    return SubCard(code, status);
}

CardJudgement JudgeIdentification(IoResult result, const uint8_t* reply) {
    if (result == IO_OK) return JudgeCardReply(reply, REPLY_SIZE);
    return Judged(CardGo::NoReply, result == IO_TIMEOUT ? LineKind::IdentifyTimeout : LineKind::IdentifyError);
}

uint64_t SubCardCapacity(int type) {
    if (type < 1 || type > kSubCardTypes) return 0;
    return uint64_t{kSubCardMiB[type - 1]} * kMiB;
}
