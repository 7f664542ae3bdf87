// The exchanges outside the workers' loops: the connect probe, the
// identification, the judging of a first answer, and the two endings (the
// completion and the abort).
#include <string>

#include "files/DownloadImage.h"
#include "files/UploadTarget.h"
#include "protocol/EngineSteps.h"

namespace engine {

bool ApplyCardJudgement(const EngineContext& ctx, const CardJudgement& judgement) {
    if (judgement.cardType) ctx.state.cardType.store(*judgement.cardType);
    if (judgement.cardSize) ctx.state.cardSize.store(*judgement.cardSize);
    ctx.events.Line(judgement.line);
    if (judgement.go == CardGo::Unusable) {
        // Not an answer to a first command at all: the exchange ends here.
        ctx.state.mode.store(MODE_IDLE);
        ctx.link.SendAbortFrame();
    }
    if (judgement.go != CardGo::Accept) ctx.events.Commands(true);
    ctx.events.ShowLines();
    return judgement.go == CardGo::Accept;
}

void ConnectProbe(const EngineContext& ctx) {
    ctx.link.m_txBuf[0] = CMD_CONNECT;
    ctx.link.m_txBuf[1] = 0;
    ctx.link.SendCommand(COMMAND_SIZE);
    if (ctx.link.ReceiveReply(CONNECT_TIMEOUT_MS) == IO_OK) {
        ApplyCardJudgement(ctx, JudgeCardReply(ctx.link.m_rxBuf.data(), REPLY_SIZE));
    } else {
        ctx.events.Line(LineOf(LineKind::NoDeviceOnCom1));
    }
    ctx.events.ShowLines();
}

TransferResult IdentifyCartridge(const EngineContext& ctx) {
    ctx.link.ForgetFailure();
    ctx.link.SendFirstCommand(CMD_BEGIN_DOWNLOAD);
    const IoResult result = ctx.link.ReceiveReply(IDENTIFY_TIMEOUT_MS);
    const CardJudgement judgement = JudgeIdentification(result, ctx.link.m_rxBuf.data());
    const bool accepted = judgement.go == CardGo::Accept;
    if (judgement.go == CardGo::NoReply) {
        ctx.events.Line(judgement.line);
        ctx.events.ShowLines();
    } else {
        ApplyCardJudgement(ctx, judgement);
    }
    TransferResult outcome = accepted ? TransferResult::Completed() : TransferResult::Failed(judgement.line);
    if (result == IO_OK) outcome.reply = std::array<uint8_t, 2>{ctx.link.m_rxBuf[0], ctx.link.m_rxBuf[1]};
    outcome.identification = judgement;
    // The box waits for an erase request now: tell it that none follows. An
    // unusable answer has had its 8F 01 from ApplyCardJudgement already, and
    // no transfer's ending follows it here.
    if (judgement.go != CardGo::Unusable) ctx.link.SendAbortFrame();
    return outcome;
}

std::optional<CardJudgement> TakeIdentification(const EngineContext& ctx, IoResult result,
                                                std::optional<TransferResult>& ended) {
    const CardJudgement judgement = JudgeIdentification(result, ctx.link.m_rxBuf.data());
    if (judgement.go == CardGo::NoReply) {
        ended = FailTransfer(ctx, judgement.line);
        return std::nullopt;
    }
    if (!ApplyCardJudgement(ctx, judgement)) {
        // The reply's own line is logged; the transfer's ending follows it.
        if (ctx.state.ClaimEnding()) {
            ended = TransferResult::Failed(judgement.line);
            AbortTransfer(ctx);
        }
        return std::nullopt;
    }
    return judgement;
}

std::optional<LogLine> CheckImage(const CDownloadImage& image) {
    // An empty image has nothing to send and no progress to show; an image of
    // more than 65535 blocks cannot be announced in the erase request.
    if (!image.IsOpen()) return LineOf(LineKind::PleaseOpenFile);
    if (image.Size() == 0) return LineOf(LineKind::EmptyImage);
    if (BlockCount(image.Size()) > MAX_ERASE_BLOCKS) return LineOf(LineKind::ImageTooLarge);
    return std::nullopt;
}

void CompleteTransfer(const EngineContext& ctx, std::optional<ClosingFrame> closing,
                      std::initializer_list<LogLine> lines, EndLinesAt at) {
    if (closing) {
        ctx.link.m_txBuf[0] = closing->command;
        ctx.link.m_txBuf[1] = closing->argument;
        ctx.link.SendCommand(COMMAND_SIZE);
    }
    const auto log = [&] {
        for (const LogLine& line : lines) ctx.events.Line(line);
        ctx.events.ShowLines();
    };
    if (at == EndLinesAt::BeforeCommands) log();
    ctx.state.mode.store(MODE_IDLE);
    ctx.events.Commands(true);
    if (at == EndLinesAt::AfterCommands) log();
}

std::optional<TransferResult> FailTransfer(const EngineContext& ctx, LogLine why) {
    if (!ctx.state.ClaimEnding()) return std::nullopt;  // the operator's cancel ends this transfer
    ctx.events.Line(why);
    ctx.events.ShowLines();
    AbortTransfer(ctx);
    return TransferResult::Failed(std::move(why));
}

void AbortTransfer(const EngineContext& ctx) {
    const TransferMode mode = ctx.state.mode.load();
    // A partial upload file never stays behind, also when the identification
    // reply was unusable and the mode already went back to idle.
    if (ctx.target != nullptr && ctx.target->IsOpen()) {
        std::string path;
        if (!ctx.target->Discard(&path)) ctx.events.Line(PathLine(LineKind::CannotRemove, path));
    }
    if (mode == MODE_UPLOAD) ctx.events.Line(LineOf(LineKind::UploadAborted));
    if (mode == MODE_DOWNLOAD) ctx.events.Line(LineOf(LineKind::DownloadAborted));
    if (mode == MODE_VERIFY) ctx.events.Line(LineOf(LineKind::VerifyAborted));
    ctx.events.ShowLines();
    ctx.state.mode.store(MODE_IDLE);
    // Also in idle: after an unusable identification reply the reply handler
    // has told the box 8F 01 already, and the box is told once more here.
    ctx.link.SendAbortFrame();
    ctx.events.Commands(true);
}

}  // namespace engine
