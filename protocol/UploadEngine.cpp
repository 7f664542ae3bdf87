// The upload and the read-back: the box identifies the cartridge (82 00), then
// sends it packet by packet, each asked for with 8A. The upload writes the
// packets into the partial file, which takes the chosen name once complete;
// the read-back compares them with the image as they arrive.
#include <algorithm>
#include <optional>
#include <string>

#include "files/DownloadImage.h"
#include "files/UploadTarget.h"
#include "protocol/EngineSteps.h"

namespace engine {
namespace {

// What an upload's packets share: the identification and the packets'
// receipt. Ends the transfer itself where it cannot go on.
class CPackets {
public:
    explicit CPackets(const EngineContext& ctx) : m_ctx(ctx), m_link(ctx.link) {}

    // Sends 82 00 and takes the box's answer; nothing when the transfer has
    // ended here.
    std::optional<CardJudgement> Identify() {
        m_link.SendFirstCommand(CMD_BEGIN_UPLOAD);
        const IoResult result = m_link.ReceiveReply(IDENTIFY_TIMEOUT_MS);
        if (m_ctx.state.StopRequested() || result == IO_CANCELLED) return std::nullopt;
        return TakeIdentification(m_ctx, result, ended);
    }

    // Receives the next packet into m_rxBuf: its number of data bytes (0 when
    // the cartridge has ended), or nothing when the transfer has ended here.
    std::optional<uint32_t> Receive() {
        if (m_ctx.state.StopRequested()) return std::nullopt;
        IoResult result = m_link.ReceiveReply(UPLOAD_HEADER_TIMEOUT_MS);
        if (m_ctx.state.StopRequested() || result == IO_CANCELLED) return std::nullopt;
        if (result != IO_OK || m_link.m_rxBuf[0] != RSP_UPLOAD_DATA) return FailReceive(result);
        const uint32_t units = m_link.m_rxBuf[1];
        if (units == 0) return 0;
        // Its body would not fit the receive buffer.
        if (units > MAX_UPLOAD_UNITS) return Fail(LineKind::UploadError);
        const uint32_t bodySize = units * UNIT_SIZE + 2;  // the two bytes after the data are not kept
        result = m_link.ReceiveBody(bodySize, UPLOAD_BODY_TIMEOUT_MS);
        if (m_ctx.state.StopRequested() || result == IO_CANCELLED) return std::nullopt;
        if (result != IO_OK) return FailReceive(result);
        return units * UNIT_SIZE;
    }

    std::nullopt_t Fail(LineKind why) {
        ended = FailTransfer(m_ctx, LineOf(why));
        return std::nullopt;
    }

    std::optional<TransferResult> ended;

private:
    std::nullopt_t FailReceive(IoResult result) {
        return Fail(result == IO_TIMEOUT ? LineKind::UploadTimeout : LineKind::UploadError);
    }

    const EngineContext& m_ctx;
    CBoxLink& m_link;
};

}  // namespace

std::optional<TransferResult> RunUpload(const EngineContext& ctx, CUploadTarget& target) {
    ctx.state.mode.store(MODE_UPLOAD);
    CPackets packets(ctx);
    const std::optional<CardJudgement> card = packets.Identify();
    if (!card) return packets.ended;
    // Without a capacity from this identification the bar stays at 0.
    const uint64_t capacity = card->cardSize.value_or(0);
    ctx.link.SendUploadRequest(UPLOAD_FIRST_ARG);

    uint64_t count = 0;
    for (;;) {
        const std::optional<uint32_t> dataSize = packets.Receive();
        if (!dataSize) return packets.ended;
        if (*dataSize == 0) break;
        if (!target.Write(ctx.link.m_rxBuf.data(), *dataSize)) {
            packets.Fail(LineKind::UploadError);
            return packets.ended;
        }
        ++count;
        const uint64_t packetSize = uint64_t{*dataSize} + 2;
        const uint64_t percent = capacity == 0 ? 0 : count * packetSize * 100 / capacity;
        ctx.events.Progress(static_cast<int>(std::min<uint64_t>(100, percent)));
        ctx.link.SendUploadRequest(UPLOAD_NEXT_ARG);
    }

    if (!ctx.state.ClaimEnding()) return std::nullopt;
    std::string keptAt;
    std::string oldFileAt;
    if (!target.Commit(&keptAt, &oldFileAt)) {
        // The file did not reach the disk whole, or could not take the chosen
        // name: the data stays where the log says, and so does the old file,
        // which a partial file's removal must not touch. The box has ended
        // its upload and is told nothing more.
        if (oldFileAt.empty()) {
            CompleteTransfer(ctx, std::nullopt,
                             {LineOf(LineKind::CannotSave), PathLine(LineKind::UploadKeptAt, keptAt)},
                             EndLinesAt::AfterCommands);
        } else {
            CompleteTransfer(ctx, std::nullopt,
                             {LineOf(LineKind::CannotSave), PathLine(LineKind::UploadKeptAt, keptAt),
                              PathLine(LineKind::OldFileAt, oldFileAt)},
                             EndLinesAt::AfterCommands);
        }
        return TransferResult::Failed(LineOf(LineKind::CannotSave));
    }
    CompleteTransfer(ctx, std::nullopt, {LineOf(LineKind::UploadDone), TimedLine(LineKind::EndTime)},
                     EndLinesAt::AfterCommands);
    return TransferResult::Completed();
}

std::optional<TransferResult> RunReadBack(const EngineContext& ctx, CDownloadImage& image,
                                          uint8_t* scratch) {
    ctx.state.mode.store(MODE_VERIFY);
    CPackets packets(ctx);
    if (!packets.Identify()) return packets.ended;
    ctx.link.SendUploadRequest(UPLOAD_FIRST_ARG);

    const uint64_t imageSize = image.Size();
    uint64_t compared = 0;
    bool differs = false;
    bool cartridgeEnded = false;
    while (compared < imageSize && !differs) {
        const std::optional<uint32_t> dataSize = packets.Receive();
        if (!dataSize) return packets.ended;
        if (*dataSize == 0) {
            cartridgeEnded = true;  // a cartridge smaller than the image differs where it ends
            differs = true;
            break;
        }
        const auto count = static_cast<size_t>(std::min<uint64_t>(*dataSize, imageSize - compared));
        if (image.ReadAt(compared, scratch, count) != static_cast<int64_t>(count)) {
            packets.Fail(LineKind::VerifyImageError);
            return packets.ended;
        }
        const auto mismatch = std::mismatch(scratch, scratch + count, ctx.link.m_rxBuf.data());
        compared += static_cast<uint64_t>(mismatch.first - scratch);
        differs = mismatch.first != scratch + count;
        ctx.events.Progress(static_cast<int>(compared * 100 / imageSize));
        if (compared < imageSize && !differs) ctx.link.SendUploadRequest(UPLOAD_NEXT_ARG);
    }

    if (!ctx.state.ClaimEnding()) return std::nullopt;
    TransferResult outcome = TransferResult::Completed();
    outcome.compared = compared;
    if (differs) outcome.firstDifference = compared;
    // The box would go on sending the cartridge: 8F 01 ends its upload.
    std::optional<ClosingFrame> closing;
    if (!cartridgeEnded) closing = ClosingFrame{CMD_ABORT, ABORT_ARG};
    // Ends as an upload does: idle and the commands back, then the lines.
    CompleteTransfer(ctx, closing,
                     {LineOf(differs ? LineKind::VerifyDiffers : LineKind::VerifySame, compared),
                      TimedLine(LineKind::EndTime)},
                     EndLinesAt::AfterCommands);
    return outcome;
}

}  // namespace engine
