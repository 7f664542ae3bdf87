// The download: identifies the cartridge, erases it and sends the image block
// by block, one frame in flight. Each state has its handler, which acts on the
// box's reply and returns the next state.
#include <algorithm>
#include <optional>

#include "files/DownloadImage.h"
#include "protocol/EngineSteps.h"

namespace engine {
namespace {

constexpr int kSubCard64 = 2;  // the 64 Mbit sub-card takes about a minute to erase

enum DownloadState { DL_IDENTIFY = 0, DL_ERASE = 1, DL_DATA = 2, DL_LAST = 3, DL_END = 4 };

class CDownload {
public:
    CDownload(const EngineContext& ctx, CDownloadImage& image)
        : m_ctx(ctx), m_link(ctx.link), m_image(image), m_imageSize(image.Size()) {}

    std::optional<TransferResult> Run();

private:
    using Handler = DownloadState (CDownload::*)(IoResult result);
    struct Step {
        uint32_t timeoutMs;
        Handler handler;
    };
    static const Step kSteps[DL_END];

    DownloadState Identify(IoResult result);
    DownloadState Erase(IoResult result);
    DownloadState Data(IoResult result);
    DownloadState Last(IoResult result);
    // A whole `expected` reply with status 0 or 1; otherwise the transfer
    // ends here.
    bool DataReplyUsable(IoResult result, uint8_t expected);
    // Reads block `block` into the payload and sends it as `command`; false
    // when the transfer has ended here (the image is not what was chosen).
    bool SendBlock(uint32_t block, uint8_t command);
    bool LoadBlock(uint32_t block);
    DownloadState Fail(LogLine why) {
        m_ended = FailTransfer(m_ctx, std::move(why));
        return DL_END;
    }
    DownloadState FailReceive(IoResult result, LineKind timeoutLine, LineKind errorLine) {
        return Fail(LineOf(result == IO_TIMEOUT ? timeoutLine : errorLine));
    }

    const EngineContext& m_ctx;
    CBoxLink& m_link;
    CDownloadImage& m_image;
    const uint64_t m_imageSize;
    uint32_t m_acknowledged = 0;  // blocks the box has taken; block n is in flight
    std::optional<TransferResult> m_ended;
};

// The states in their order, each with the time its reply may take and its
// handler.
const CDownload::Step CDownload::kSteps[] = {
    {IDENTIFY_TIMEOUT_MS, &CDownload::Identify},  // DL_IDENTIFY
    {ERASE_TIMEOUT_MS, &CDownload::Erase},        // DL_ERASE
    {DATA_TIMEOUT_MS, &CDownload::Data},          // DL_DATA
    {DATA_TIMEOUT_MS, &CDownload::Last},          // DL_LAST
};

std::optional<TransferResult> CDownload::Run() {
    m_ctx.state.mode.store(MODE_DOWNLOAD);
    m_link.SendFirstCommand(CMD_BEGIN_DOWNLOAD);
    DownloadState state = DL_IDENTIFY;
    while (state != DL_END) {
        if (m_ctx.state.StopRequested()) return std::nullopt;
        const Step& step = kSteps[state];
        const IoResult result = m_link.ReceiveReply(step.timeoutMs);
        if (m_ctx.state.StopRequested() || result == IO_CANCELLED) return std::nullopt;
        state = (this->*step.handler)(result);
    }
    return m_ended;
}

bool CDownload::LoadBlock(uint32_t block) {
    // Only the image's own bytes are read into the payload; past the end of
    // the image the payload keeps the bytes of the frame before. Block 0 is
    // read from the disk again each time, as it starts every download and
    // ends it (the final frame), so that the image's first block is checked
    // last of all.
    const uint64_t offset = uint64_t{block} * BLOCK_SIZE;
    if (offset >= m_imageSize) return false;
    const auto count = static_cast<size_t>(std::min<uint64_t>(BLOCK_SIZE, m_imageSize - offset));
    return m_image.ReadBlock(offset, m_link.Payload(), count, block == 0);
}

bool CDownload::SendBlock(uint32_t block, uint8_t command) {
    if (!LoadBlock(block)) {
        Fail(LineOf(m_image.Changed() ? LineKind::ImageChanged : LineKind::DownloadError));
        return false;
    }
    m_link.SendBlockFrame(command);
    return true;
}

// DL_IDENTIFY: the answer to 81 00.
DownloadState CDownload::Identify(IoResult result) {
    const std::optional<CardJudgement> card = TakeIdentification(m_ctx, result, m_ended);
    if (!card) return DL_END;
    // An image that does not fit the sub-card this reply names is not written:
    // the cartridge keeps what it holds. Any other accepted answer (A0, a
    // master card's A2) names no sub-card and goes on to the erase; the type
    // of a cartridge identified before says nothing about this one.
    if (card->cardType && m_imageSize > SubCardCapacity(*card->cardType)) {
        return Fail(LineOf(LineKind::ImageTooLargeForCard, SubCardCapacity(*card->cardType)));
    }
    const auto blocks = static_cast<uint32_t>(BlockCount(m_imageSize));
    m_link.m_txBuf[0] = CMD_ERASE;
    m_link.m_txBuf[1] = 0;
    m_link.m_txBuf[2] = static_cast<uint8_t>(blocks & 0xFF);
    m_link.m_txBuf[3] = static_cast<uint8_t>((blocks >> 8) & 0xFF);
    m_link.SendCommand(ERASE_FRAME_SIZE);
    if (m_ctx.state.StopRequested()) return DL_END;
    m_ctx.events.Line(LineOf(LineKind::Erasing, m_ctx.state.cardType.load() == kSubCard64 ? 1 : 0));
    m_ctx.events.ShowLines();
    return DL_ERASE;
}

// DL_ERASE: the answer to the erase request; block 0 follows it.
DownloadState CDownload::Erase(IoResult result) {
    if (result != IO_OK || m_link.m_rxBuf[0] != RSP_ERASED || m_link.m_rxBuf[1] != STATUS_OK) {
        return FailReceive(result, LineKind::EraseTimeout, LineKind::EraseError);
    }
    m_acknowledged = 0;
    if (!SendBlock(0, CMD_DATA)) return DL_END;
    if (m_ctx.state.StopRequested()) return DL_END;
    m_ctx.events.Line(TimedLine(LineKind::EraseDone));
    m_ctx.events.ShowLines();
    return DL_DATA;
}

bool CDownload::DataReplyUsable(IoResult result, uint8_t expected) {
    const uint8_t status = m_link.m_rxBuf[1];
    if (result == IO_OK && m_link.m_rxBuf[0] == expected && (status == STATUS_OK || status == STATUS_REPEAT)) {
        return true;
    }
    FailReceive(result, LineKind::DownloadTimeout, LineKind::DownloadError);
    return false;
}

// DL_DATA: the answer to block n, the one in flight. This is the work of
// every block; nothing here allocates.
DownloadState CDownload::Data(IoResult result) {
    if (!DataReplyUsable(result, RSP_DATA)) return DL_END;
    if (m_link.m_rxBuf[1] == STATUS_REPEAT) return SendBlock(m_acknowledged, CMD_DATA) ? DL_DATA : DL_END;
    ++m_acknowledged;
    const uint64_t sent = uint64_t{m_acknowledged} * BLOCK_SIZE;
    m_ctx.events.Progress(static_cast<int>(std::min<uint64_t>(100, sent * 100 / m_imageSize)));
    if (sent < m_imageSize) return SendBlock(m_acknowledged, CMD_DATA) ? DL_DATA : DL_END;
    // Every block is in: the final frame carries the first block once more.
    return SendBlock(0, CMD_DATA_LAST) ? DL_LAST : DL_END;
}

// DL_LAST: the answer to the final frame.
DownloadState CDownload::Last(IoResult result) {
    if (!DataReplyUsable(result, RSP_DATA_LAST)) return DL_END;
    if (m_link.m_rxBuf[1] == STATUS_REPEAT) return SendBlock(0, CMD_DATA_LAST) ? DL_LAST : DL_END;
    if (m_ctx.state.ClaimEnding()) {
        m_ended = TransferResult::Completed();
        CompleteTransfer(m_ctx, ClosingFrame{CMD_DATA, 0},
                         {LineOf(LineKind::DownloadDone), TimedLine(LineKind::EndTime)},
                         EndLinesAt::BeforeCommands);
    }
    return DL_END;
}

}  // namespace

std::optional<TransferResult> RunDownload(const EngineContext& ctx, CDownloadImage& image) {
    return CDownload(ctx, image).Run();
}

}  // namespace engine
