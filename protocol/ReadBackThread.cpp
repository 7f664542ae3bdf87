// The read-back after a download: the cartridge comes back packet by packet and
// each packet is compared with the image as it arrives, only as far as the
// image goes. Nothing is written to disk.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

void CLoaderDlg::OnVerify() {
    JoinWorker();
    if (!CheckImage()) return;
    BeginTransfer(MODE_VERIFY, text::kVerifyStart, &CLoaderDlg::ReadBackThread);
}

unsigned CLoaderDlg::ReadBackThread() {
    m_mode.store(MODE_VERIFY);
    if (!IdentifyForUpload()) return 0;
    SendUploadRequest(UPLOAD_FIRST_ARG);

    // The image's bytes for each packet: a buffer of the read-back's own, so
    // that the frames of a download after it are a fresh controller's.
    uint8_t* const expected = m_imageBytes.data();
    const uint64_t imageSize = m_imageSize;
    uint64_t compared = 0;
    bool differs = false;
    bool cartridgeEnded = false;
    while (compared < imageSize && !differs) {
        const std::optional<uint32_t> dataSize = ReceivePacket();
        if (!dataSize) return 0;
        if (*dataSize == 0) {
            cartridgeEnded = true;  // a cartridge smaller than the image differs where it ends
            differs = true;
            break;
        }
        const auto count =
            static_cast<size_t>(std::min<uint64_t>(*dataSize, imageSize - compared));
        if (m_pImageFile->ReadAt(compared, expected, count) != static_cast<int64_t>(count)) {
            FailTransfer(text::kVerifyImageError);
            return 0;
        }
        const auto mismatch = std::mismatch(expected, expected + count, m_rxBuf.data());
        compared += static_cast<uint64_t>(mismatch.first - expected);
        differs = mismatch.first != expected + count;
        SetProgress(static_cast<int>(compared * 100 / imageSize));
        if (compared < imageSize && !differs) SendUploadRequest(UPLOAD_NEXT_ARG);
    }

    if (!ClaimEnding()) return 0;
    char line[160];
    if (differs) {
        std::snprintf(line, sizeof line, text::kVerifyDiffers,
                      static_cast<unsigned long long>(compared),
                      static_cast<unsigned long long>(compared));
    } else {
        std::snprintf(line, sizeof line, text::kVerifySame,
                      static_cast<unsigned long long>(compared));
    }
    TransferOutcome outcome = TransferOutcome::Completed();
    outcome.compared = compared;
    if (differs) outcome.firstDifference = compared;
    // The box would go on sending the cartridge: 8F 01 ends its upload.
    std::optional<ClosingFrame> closing;
    if (!cartridgeEnded) closing = ClosingFrame{CMD_ABORT, ABORT_ARG};
    // Ends as an upload does: idle and the controls back, then the lines.
    CompleteTransfer(closing, outcome, DoneLines(line), EndLinesAt::AfterUnlock);
    return 0;
}
