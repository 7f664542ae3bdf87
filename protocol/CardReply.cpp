// The answer to the first command of every exchange, the connect answer and
// the cartridge identification of a download or an upload: the judgement of
// CardJudgement.cpp carried out on the controller.
#include "app/LoaderDlg.h"
#include "app/Texts.h"

bool CLoaderDlg::HandleCardReply(const uint8_t* reply, uint32_t count) {
    return ApplyCardJudgement(JudgeCardReply(reply, count));
}

bool CLoaderDlg::ApplyCardJudgement(const CardJudgement& judgement) {
    if (judgement.cardType) m_cardType.store(*judgement.cardType);
    if (judgement.cardSize) m_cardSize.store(*judgement.cardSize);
    AddLogLine(judgement.line);
    if (judgement.go == CardGo::Unusable) {
        // Not an answer to a first command at all: the exchange ends here.
        m_mode.store(MODE_IDLE);
        SendAbortFrame();
    }
    if (judgement.go != CardGo::Accept) UnlockControls();
    AppendLog({});
    return judgement.go == CardGo::Accept;
}

std::optional<CardJudgement> CLoaderDlg::TakeIdentification(IoResult result) {
    CardJudgement judgement = JudgeIdentification(result, m_rxBuf.data());
    if (judgement.go == CardGo::NoReply) {
        FailTransfer(judgement.line.c_str());
        return std::nullopt;
    }
    if (!ApplyCardJudgement(judgement)) {
        // The reply's own line is logged; the transfer's ending follows it.
        RefuseCard(judgement.line);
        return std::nullopt;
    }
    return judgement;
}
