// The download: OnDownload on the UI thread, then a worker that identifies the
// cartridge, erases it and sends the image block by block, one frame in flight.
// Each state of the worker has its handler, which acts on the box's reply and
// returns the next state.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

namespace {

constexpr int kSubCard64 = 2;  // the 64 Mbit sub-card takes about a minute to erase

}  // namespace

// The states in their order, each with the time its reply may take and its
// handler.
const CLoaderDlg::DownloadStep CLoaderDlg::kDownloadSteps[] = {
    {IDENTIFY_TIMEOUT_MS, &CLoaderDlg::DownloadIdentify},  // DL_IDENTIFY
    {ERASE_TIMEOUT_MS, &CLoaderDlg::DownloadErase},        // DL_ERASE
    {DATA_TIMEOUT_MS, &CLoaderDlg::DownloadData},          // DL_DATA
    {DATA_TIMEOUT_MS, &CLoaderDlg::DownloadLast},          // DL_LAST
};

void CLoaderDlg::OnDownload() {
    // The image first: without one there is nothing to open the port for.
    if (!CheckImage()) return;
    if (!ReopenLostPort()) return;
    BeginTransfer(MODE_DOWNLOAD, text::kDownloadStart, &CLoaderDlg::DownloadThread);
}

bool CLoaderDlg::CheckImage() {
    // An empty image has nothing to send and no progress to show; an image of
    // more than 65535 blocks cannot be announced in the erase request.
    const char* refusal = !m_pImageFile                                   ? text::kPleaseOpenFile
                          : m_imageSize == 0                              ? text::kEmptyImage
                          : BlockCount(m_imageSize) > MAX_ERASE_BLOCKS ? text::kImageTooLarge
                                                                          : nullptr;
    if (refusal == nullptr) return true;
    Refuse(refusal);
    return false;
}

void CLoaderDlg::Refuse(const char* line) {
    m_outcome = TransferOutcome::Failed(line);
    AddLogLine(line);
    AppendLog({});
}

void CLoaderDlg::SendBlockFrame(uint8_t command) {
    m_txBuf[0] = command;
    m_txBuf[1] = static_cast<uint8_t>(BLOCK_SIZE / UNIT_SIZE);
    SendCommand(BLOCK_FRAME_SIZE);
}

bool CLoaderDlg::SendBlock(uint32_t block, uint8_t command) {
    if (!LoadBlock(block)) {
        FailTransfer(ImageChanged() ? text::kImageChanged : text::kDownloadError);
        return false;
    }
    SendBlockFrame(command);
    return true;
}

unsigned CLoaderDlg::DownloadThread() {
    m_mode.store(MODE_DOWNLOAD);
    SendFirstCommand(CMD_BEGIN_DOWNLOAD);
    DownloadRun run{m_imageSize};
    DownloadState state = DL_IDENTIFY;
    while (state != DL_END) {
        if (StopRequested()) return 0;
        const DownloadStep& step = kDownloadSteps[state];
        const IoResult result = ReceiveReply(step.timeoutMs);
        if (StopRequested() || result == IO_CANCELLED) return 0;
        state = (this->*step.handler)(result, run);
    }
    return 0;
}

// DL_IDENTIFY: the answer to 81 00.
CLoaderDlg::DownloadState CLoaderDlg::DownloadIdentify(IoResult result, DownloadRun& run) {
    const std::optional<CardJudgement> card = TakeIdentification(result);
    if (!card) return DL_END;
    // An image that does not fit the sub-card this reply names is not written:
    // the cartridge keeps what it holds. Any other accepted answer (A0, a
    // master card's A2) names no sub-card and goes on to the erase; the type
    // of a cartridge identified before says nothing about this one.
    if (card->cardType && run.imageSize > SubCardCapacity(*card->cardType)) {
        char line[160];
        std::snprintf(line, sizeof line, text::kImageTooLargeForCard,
                      static_cast<unsigned long long>(SubCardCapacity(*card->cardType)));
        FailTransfer(line);
        return DL_END;
    }
    const auto blocks = static_cast<uint32_t>(BlockCount(run.imageSize));
    m_txBuf[0] = CMD_ERASE;
    m_txBuf[1] = 0;
    m_txBuf[2] = static_cast<uint8_t>(blocks & 0xFF);
    m_txBuf[3] = static_cast<uint8_t>((blocks >> 8) & 0xFF);
    SendCommand(ERASE_FRAME_SIZE);
    if (StopRequested()) return DL_END;
    std::string line = text::kErasing;
    if (m_cardType == kSubCard64) line += text::kAboutOneMinute;
    AppendLog(line + text::kEol);
    return DL_ERASE;
}

// DL_ERASE: the answer to the erase request; block 0 follows it.
CLoaderDlg::DownloadState CLoaderDlg::DownloadErase(IoResult result, DownloadRun& run) {
    if (result != IO_OK || m_rxBuf[0] != RSP_ERASED || m_rxBuf[1] != STATUS_OK) {
        FailReceive(result, text::kEraseTimeout, text::kEraseError);
        return DL_END;
    }
    run.acknowledged = 0;
    if (!SendBlock(0, CMD_DATA)) return DL_END;
    if (StopRequested()) return DL_END;
    AppendLog(std::string(text::kEraseDone) + text::kTime + NowText() + text::kEol);
    return DL_DATA;
}

bool CLoaderDlg::DataReplyUsable(IoResult result, uint8_t expected) {
    const uint8_t status = m_rxBuf[1];
    if (result == IO_OK && m_rxBuf[0] == expected && (status == STATUS_OK || status == STATUS_REPEAT)) {
        return true;
    }
    FailReceive(result, text::kDownloadTimeout, text::kDownloadError);
    return false;
}

// DL_DATA: the answer to block n, the one in flight. This is the work of
// every block; nothing here allocates.
CLoaderDlg::DownloadState CLoaderDlg::DownloadData(IoResult result, DownloadRun& run) {
    if (!DataReplyUsable(result, RSP_DATA)) return DL_END;
    if (m_rxBuf[1] == STATUS_REPEAT) return SendBlock(run.acknowledged, CMD_DATA) ? DL_DATA : DL_END;
    ++run.acknowledged;
    const uint64_t sent = uint64_t{run.acknowledged} * BLOCK_SIZE;
    SetProgress(static_cast<int>(std::min<uint64_t>(100, sent * 100 / run.imageSize)));
    if (sent < run.imageSize) return SendBlock(run.acknowledged, CMD_DATA) ? DL_DATA : DL_END;
    // Every block is in: the final frame carries the first block once more.
    return SendBlock(0, CMD_DATA_LAST) ? DL_LAST : DL_END;
}

// DL_LAST: the answer to the final frame.
CLoaderDlg::DownloadState CLoaderDlg::DownloadLast(IoResult result, DownloadRun&) {
    if (!DataReplyUsable(result, RSP_DATA_LAST)) return DL_END;
    if (m_rxBuf[1] == STATUS_REPEAT) return SendBlock(0, CMD_DATA_LAST) ? DL_LAST : DL_END;
    if (ClaimEnding()) {
        CompleteTransfer(ClosingFrame{CMD_DATA, 0}, TransferOutcome::Completed(),
                         DoneLines(text::kDownloadDone), EndLinesAt::BeforeUnlock);
    }
    return DL_END;
}
