// The download: OnDownload on the UI thread, then a worker that identifies the
// cartridge, erases it and sends the image block by block, one frame in flight.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

namespace {

enum DownloadState { DL_IDENTIFY = 0, DL_ERASE = 1, DL_DATA = 2, DL_LAST = 3, DL_END = 4 };

constexpr uint32_t kTimeouts[] = {IDENTIFY_TIMEOUT_MS, ERASE_TIMEOUT_MS, DATA_TIMEOUT_MS,
                                  DATA_TIMEOUT_MS};

constexpr int kSubCard64 = 2;  // the 64 Mbit sub-card takes about a minute to erase

}  // namespace

void CLoaderDlg::OnDownload() {
    JoinWorker();
    if (!m_pImageFile) return Refuse(text::kPleaseOpenFile);
    if (!CheckImageSize()) return;
    AddLogLine(text::kTransferSeparator);
    LockControls();
    AddLogLine(std::string(text::kDownloadStart) + NowText());
    m_mode.store(MODE_DOWNLOAD);
    AppendLog({});
    StartWorker(&CLoaderDlg::DownloadThread);
}

bool CLoaderDlg::CheckImageSize() {
    // An empty image has nothing to send and no progress to show; an image of
    // more than 65535 blocks cannot be announced in the erase request.
    const char* refusal = m_imageSize == 0                            ? text::kEmptyImage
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

unsigned CLoaderDlg::DownloadThread(CLoaderDlg* dlg) {
    return dlg->RunDownload();
}

unsigned CLoaderDlg::RunDownload() {
    m_mode.store(MODE_DOWNLOAD);
    m_serial.Reset(m_hPort);
    m_txBuf[0] = CMD_BEGIN_DOWNLOAD;
    m_txBuf[1] = 0;
    SendCommand(COMMAND_SIZE);

    const uint64_t imageSize = m_imageSize;
    uint32_t acknowledged = 0;  // blocks the box has accepted; block n is in flight
    int state = DL_IDENTIFY;
    while (state != DL_END) {
        if (StopRequested()) return 0;
        const int result = ReceiveReply(kTimeouts[state]);
        if (StopRequested() || result == IO_CANCELLED) return 0;
        const uint8_t code = m_rxBuf[0];
        const uint8_t status = m_rxBuf[1];

        switch (state) {
            case DL_IDENTIFY: {
                if (result != IO_OK) {
                    FailTransfer(result == IO_TIMEOUT ? text::kIdentifyTimeout
                                                      : text::kIdentifyError);
                    return 0;
                }
                if (!HandleCardReply(m_rxBuf.data(), REPLY_SIZE)) {
                    RefuseCard();
                    return 0;
                }
                // An image that does not fit the cartridge is not written:
                // the cartridge keeps what it holds.
                if (const uint64_t capacity = SubCardBytes(m_cardType); imageSize > capacity) {
                    char line[160];
                    std::snprintf(line, sizeof line, text::kImageTooLargeForCard,
                                  static_cast<unsigned long long>(capacity));
                    FailTransfer(line);
                    return 0;
                }
                const auto blocks = static_cast<uint32_t>(BlockCount(imageSize));
                m_txBuf[0] = CMD_ERASE;
                m_txBuf[1] = 0;
                m_txBuf[2] = static_cast<uint8_t>(blocks & 0xFF);
                m_txBuf[3] = static_cast<uint8_t>((blocks >> 8) & 0xFF);
                SendCommand(ERASE_FRAME_SIZE);
                if (StopRequested()) return 0;
                std::string line = text::kErasing;
                if (m_cardType == kSubCard64) line += text::kAboutOneMinute;
                AppendLog(line + text::kEol);
                state = DL_ERASE;
                break;
            }
            case DL_ERASE:
                if (result != IO_OK || code != RSP_ERASED || status != STATUS_OK) {
                    FailTransfer(result == IO_TIMEOUT ? text::kEraseTimeout : text::kEraseError);
                    return 0;
                }
                acknowledged = 0;
                if (!LoadBlock(0)) {
                    FailTransfer(ImageChanged() ? text::kImageChanged : text::kDownloadError);
                    return 0;
                }
                SendBlockFrame(CMD_DATA);
                if (StopRequested()) return 0;
                AppendLog(std::string(text::kEraseDone) + text::kTime + NowText() + text::kEol);
                state = DL_DATA;
                break;
            case DL_DATA:
            case DL_LAST: {
                const uint8_t expected = state == DL_DATA ? RSP_DATA : RSP_DATA_LAST;
                if (result != IO_OK || code != expected ||
                    (status != STATUS_OK && status != STATUS_REPEAT)) {
                    FailTransfer(result == IO_TIMEOUT ? text::kDownloadTimeout
                                                      : text::kDownloadError);
                    return 0;
                }
                if (state == DL_LAST && status == STATUS_OK) {
                    if (!ClaimEnding()) return 0;
                    m_txBuf[0] = CMD_DATA;
                    m_txBuf[1] = 0;
                    SendCommand(COMMAND_SIZE);
                    AppendLog(std::string(text::kDownloadDone) + text::kEol + text::kEndTime +
                              NowText() + text::kEol);
                    m_outcome = TransferOutcome::Completed();
                    m_mode.store(MODE_IDLE);
                    UnlockControls();
                    state = DL_END;
                    break;
                }
                uint32_t block = state == DL_DATA ? acknowledged : 0;
                if (state == DL_DATA && status == STATUS_OK) {
                    ++acknowledged;
                    const uint64_t sent = uint64_t{acknowledged} * BLOCK_SIZE;
                    SetProgress(static_cast<int>(std::min<uint64_t>(100, sent * 100 / imageSize)));
                    block = sent < imageSize ? acknowledged : 0;
                    if (sent >= imageSize) state = DL_LAST;
                }
                if (!LoadBlock(block)) {
                    FailTransfer(ImageChanged() ? text::kImageChanged : text::kDownloadError);
                    return 0;
                }
                SendBlockFrame(state == DL_DATA ? CMD_DATA : CMD_DATA_LAST);
                break;
            }
            default:
                return 0;
        }
    }
    return 0;
}

void CLoaderDlg::FailTransfer(const char* message) {
    if (!ClaimEnding()) return;  // the operator's cancel ends this transfer
    m_outcome = TransferOutcome::Failed(message);
    AppendLog(std::string(message) + text::kEol);
    AbortTransfer();
}

void CLoaderDlg::RefuseCard() {
    if (!ClaimEnding()) return;
    m_outcome = TransferOutcome::Failed(m_replyLine);
    AbortTransfer();
}
