// The identification of the inserted cartridge outside a transfer: the box
// names the cartridge it holds, and the exchange is closed again at once.
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

bool CLoaderDlg::IdentifyCartridge() {
    m_abortSent = false;
    m_portFailed.store(false);
    m_serial.Reset(m_hPort);
    m_txBuf[0] = CMD_BEGIN_DOWNLOAD;
    m_txBuf[1] = 0;
    SendCommand(COMMAND_SIZE);
    const int result = ReceiveReply(IDENTIFY_TIMEOUT_MS);
    bool accepted = false;
    if (result == IO_OK) {
        accepted = HandleCardReply(m_rxBuf.data(), REPLY_SIZE);
        m_outcome = accepted ? TransferOutcome::Completed() : TransferOutcome::Failed(m_replyLine);
        m_outcome.reply = std::array<uint8_t, 2>{m_rxBuf[0], m_rxBuf[1]};
    } else {
        const char* line = result == IO_TIMEOUT ? text::kIdentifyTimeout : text::kIdentifyError;
        m_outcome = TransferOutcome::Failed(line);
        AppendLog(std::string(line) + text::kEol);
    }
    // The box waits for an erase request now: tell it that none follows
    // (unless the unusable reply has had its abort already).
    if (!m_abortSent) SendAbortFrame();
    return accepted;
}
