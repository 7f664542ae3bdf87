// The upload: after OnUpload has created the partial file next to the chosen
// path, a worker identifies the cartridge and asks for its data packet by
// packet into that file, which takes the chosen name once it is complete.
#include <algorithm>
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

void CLoaderDlg::StartUpload(const std::string& path) {
    BeginTransfer(MODE_UPLOAD, text::kUploadStart, &CLoaderDlg::UploadThread, text::kUploadTo + path);
}

void CLoaderDlg::SendUploadRequest(uint8_t argument) {
    m_txBuf[0] = CMD_UPLOAD_NEXT;
    m_txBuf[1] = argument;
    SendCommand(COMMAND_SIZE);
}

std::optional<CardJudgement> CLoaderDlg::IdentifyForUpload() {
    SendFirstCommand(CMD_BEGIN_UPLOAD);
    const IoResult result = ReceiveReply(IDENTIFY_TIMEOUT_MS);
    if (StopRequested() || result == IO_CANCELLED) return std::nullopt;
    return TakeIdentification(result);
}

std::optional<uint32_t> CLoaderDlg::ReceivePacket() {
    if (StopRequested()) return std::nullopt;
    IoResult result = ReceiveReply(UPLOAD_HEADER_TIMEOUT_MS);
    if (StopRequested() || result == IO_CANCELLED) return std::nullopt;
    if (result != IO_OK || m_rxBuf[0] != RSP_UPLOAD_DATA) {
        FailReceive(result, text::kUploadTimeout, text::kUploadError);
        return std::nullopt;
    }
    const uint32_t units = m_rxBuf[1];
    if (units == 0) return 0;
    if (units > MAX_UPLOAD_UNITS) {
        // Its body would not fit the receive buffer.
        FailTransfer(text::kUploadError);
        return std::nullopt;
    }
    const uint32_t bodySize = units * UNIT_SIZE + 2;  // the two bytes after the data are not kept
    uint32_t received = 0;
    result = Track(
        m_serial.Receive(m_hPort, m_rxBuf.data(), bodySize, &received, UPLOAD_BODY_TIMEOUT_MS));
    if (StopRequested() || result == IO_CANCELLED) return std::nullopt;
    if (result != IO_OK) {
        FailReceive(result, text::kUploadTimeout, text::kUploadError);
        return std::nullopt;
    }
    return units * UNIT_SIZE;
}

unsigned CLoaderDlg::UploadThread() {
    m_mode.store(MODE_UPLOAD);
    const std::optional<CardJudgement> card = IdentifyForUpload();
    if (!card) return 0;
    // Without a capacity from this identification the bar stays at 0.
    const uint64_t capacity = card->cardSize.value_or(0);
    SendUploadRequest(UPLOAD_FIRST_ARG);

    uint64_t packets = 0;
    for (;;) {
        const std::optional<uint32_t> dataSize = ReceivePacket();
        if (!dataSize) return 0;
        if (*dataSize == 0) break;
        if (!m_pUploadFile->Write(m_rxBuf.data(), *dataSize)) {
            FailTransfer(text::kUploadError);
            return 0;
        }
        ++packets;
        const uint64_t packetSize = uint64_t{*dataSize} + 2;
        const uint64_t percent = capacity == 0 ? 0 : packets * packetSize * 100 / capacity;
        SetProgress(static_cast<int>(std::min<uint64_t>(100, percent)));
        SendUploadRequest(UPLOAD_NEXT_ARG);
    }

    if (!ClaimEnding()) return 0;
    std::string oldFileAt;
    if (!m_pUploadFile->CommitAs(m_uploadPath, &oldFileAt)) {
        // The file did not reach the disk whole, or could not take the chosen
        // name: the data stays where the log says, and so does the old file,
        // which a partial file's removal must not touch. The box has ended
        // its upload and is told nothing more.
        std::string lines = std::string(text::kCannotSave) + text::kEol;
        lines += text::kUploadKeptAt + m_pUploadFile->GetFilePath() + text::kBang + text::kEol;
        if (!oldFileAt.empty()) lines += text::kOldFileAt + oldFileAt + text::kBang + text::kEol;
        m_pUploadFile.reset();
        CompleteTransfer(std::nullopt, TransferOutcome::Failed(text::kCannotSave), lines,
                         EndLinesAt::AfterUnlock);
        return 0;
    }
    m_pUploadFile.reset();
    CompleteTransfer(std::nullopt, TransferOutcome::Completed(), DoneLines(text::kUploadDone),
                     EndLinesAt::AfterUnlock);
    return 0;
}
