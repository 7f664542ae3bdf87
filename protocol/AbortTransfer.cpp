// The one way a transfer ends abnormally: on the worker after a failure, or on
// the UI thread after the operator's cancel has stopped the worker.
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

void CLoaderDlg::SendAbortFrame() {
    m_txBuf[0] = CMD_ABORT;
    m_txBuf[1] = ABORT_ARG;
    SendCommand(COMMAND_SIZE);
}

void CLoaderDlg::FailTransfer(const char* message) {
    if (!ClaimEnding()) return;  // the operator's cancel ends this transfer
    m_outcome = TransferOutcome::Failed(message);
    AppendLog(std::string(message) + text::kEol);
    AbortTransfer();
}

void CLoaderDlg::FailReceive(IoResult result, const char* timeoutLine, const char* errorLine) {
    FailTransfer(result == IO_TIMEOUT ? timeoutLine : errorLine);
}

void CLoaderDlg::RefuseCard(const std::string& line) {
    if (!ClaimEnding()) return;
    m_outcome = TransferOutcome::Failed(line);
    AbortTransfer();
}

void CLoaderDlg::AbortTransfer() {
    const TransferMode mode = m_mode.load();
    // A partial upload file never stays behind, also when the identification
    // reply was unusable and the mode already went back to idle.
    if (m_pUploadFile) {
        const std::string path = m_pUploadFile->GetFilePath();
        m_pUploadFile->Close();
        m_pUploadFile.reset();
        if (!CFile::Remove(path)) AddLogLine(std::string(text::kCannotRemove) + path + text::kBang);
    }
    if (mode == MODE_UPLOAD) AddLogLine(text::kUploadAborted);
    if (mode == MODE_DOWNLOAD) AddLogLine(text::kDownloadAborted);
    if (mode == MODE_VERIFY) AddLogLine(text::kVerifyAborted);
    AppendLog({});
    m_mode.store(MODE_IDLE);
    // Also in idle: after an unusable identification reply the reply handler
    // has told the box 8F 01 already, and the box is told once more here.
    SendAbortFrame();
    UnlockControls();
}
