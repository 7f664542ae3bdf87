// The identification of the inserted cartridge outside a transfer: the box
// names the cartridge it holds, and the exchange is closed again at once.
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

bool CLoaderDlg::IdentifyCartridge() {
    m_portFailed.store(false);
    SendFirstCommand(CMD_BEGIN_DOWNLOAD);
    const IoResult result = ReceiveReply(IDENTIFY_TIMEOUT_MS);
    const CardJudgement judgement = JudgeIdentification(result, m_rxBuf.data());
    const bool accepted = judgement.go == CardGo::Accept;
    if (judgement.go == CardGo::NoReply) {
        AppendLog(judgement.line + text::kEol);
    } else {
        ApplyCardJudgement(judgement);
    }
    m_outcome = accepted ? TransferOutcome::Completed() : TransferOutcome::Failed(judgement.line);
    if (result == IO_OK) m_outcome.reply = std::array<uint8_t, 2>{m_rxBuf[0], m_rxBuf[1]};
    m_outcome.identification = judgement;
    // The box waits for an erase request now: tell it that none follows. An
    // unusable answer has had its 8F 01 from ApplyCardJudgement already, and
    // no transfer's ending follows it here.
    if (judgement.go != CardGo::Unusable) SendAbortFrame();
    return accepted;
}
