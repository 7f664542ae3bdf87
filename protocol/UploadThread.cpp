// The upload: after OnUpload has created the target file, a worker identifies
// the cartridge and asks for its data packet by packet into the file.
#include <algorithm>
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

void CLoaderDlg::StartUpload(const std::string& path) {
    AddLogLine(text::kTransferSeparator);
    AddLogLine(text::kUploadTo + path);
    LockControls();
    AddLogLine(std::string(text::kUploadStart) + NowText());
    m_mode.store(MODE_UPLOAD);
    AppendLog({});
    StartWorker(&CLoaderDlg::UploadThread);
}

void CLoaderDlg::SendUploadRequest(uint8_t argument) {
    m_txBuf[0] = CMD_UPLOAD_NEXT;
    m_txBuf[1] = argument;
    SendCommand(COMMAND_SIZE);
}

unsigned CLoaderDlg::UploadThread(CLoaderDlg* dlg) {
    return dlg->RunUpload();
}

unsigned CLoaderDlg::RunUpload() {
    m_mode.store(MODE_UPLOAD);
    m_cardSizeSet = false;
    m_serial.Reset(m_hPort);
    m_txBuf[0] = CMD_BEGIN_UPLOAD;
    m_txBuf[1] = 0;
    SendCommand(COMMAND_SIZE);

    int result = ReceiveReply(IDENTIFY_TIMEOUT_MS);
    if (StopRequested() || result == IO_CANCELLED) return 0;
    if (result != IO_OK) {
        FailTransfer(result == IO_TIMEOUT ? text::kIdentifyTimeout : text::kIdentifyError);
        return 0;
    }
    if (!HandleCardReply(m_rxBuf.data(), REPLY_SIZE)) {
        if (ClaimEnding()) AbortTransfer();
        return 0;
    }
    // Without a capacity from this identification the bar stays at 0.
    const uint64_t capacity = m_cardSizeSet ? m_cardSize.load() : 0;
    SendUploadRequest(UPLOAD_FIRST_ARG);

    uint64_t packets = 0;
    for (;;) {
        if (StopRequested()) return 0;
        result = ReceiveReply(UPLOAD_HEADER_TIMEOUT_MS);
        if (StopRequested() || result == IO_CANCELLED) return 0;
        if (result != IO_OK || m_rxBuf[0] != RSP_UPLOAD_DATA) {
            FailTransfer(result == IO_TIMEOUT ? text::kUploadTimeout : text::kUploadError);
            return 0;
        }
        const uint32_t units = m_rxBuf[1];
        if (units == 0) break;
        if (units > MAX_UPLOAD_UNITS) {
            // Its body would not fit the receive buffer.
            FailTransfer(text::kUploadError);
            return 0;
        }
        const uint32_t bodySize = units * UNIT_SIZE + 2;
        uint32_t received = 0;
        result = m_serial.Receive(m_hPort, m_rxBuf.data(), bodySize, &received,
                                  UPLOAD_BODY_TIMEOUT_MS);
        if (StopRequested() || result == IO_CANCELLED) return 0;
        if (result != IO_OK) {
            FailTransfer(result == IO_TIMEOUT ? text::kUploadTimeout : text::kUploadError);
            return 0;
        }
        const size_t dataSize = size_t{units} * UNIT_SIZE;  // the two bytes after it are not kept
        if (!m_pUploadFile->Write(m_rxBuf.data(), dataSize)) {
            FailTransfer(text::kUploadError);
            return 0;
        }
        ++packets;
        const uint64_t percent = capacity == 0 ? 0 : packets * bodySize * 100 / capacity;
        SetProgress(static_cast<int>(std::min<uint64_t>(100, percent)));
        SendUploadRequest(UPLOAD_NEXT_ARG);
    }

    if (!ClaimEnding()) return 0;
    if (!m_pUploadFile->Close()) {
        // The last bytes did not reach the disk: the file is not complete.
        AppendLog(std::string(text::kUploadError) + text::kEol);
        AbortTransfer();
        return 0;
    }
    m_pUploadFile.reset();
    m_mode.store(MODE_IDLE);
    UnlockControls();
    AppendLog(std::string(text::kUploadDone) + text::kEol + text::kEndTime + NowText() +
              text::kEol);
    return 0;
}
