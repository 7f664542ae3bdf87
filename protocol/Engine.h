// The transfer engines: the download, the upload, the read-back, the
// identification and the abort, as code that takes the line to the box, the
// image or the target, and a sink for what the operator is to see, and
// returns how the exchange ended. They hold no words: what they say is a
// kind with its values (LogLine.h).
//
// A transfer runs on a worker; the operator's cancel runs on the owner's
// thread. They share a CTransferState: the cancel sets the stop and wakes the
// port; whichever claims the ending first runs the ending steps (the
// completion, or the abort with its 8F 01), exactly once.
#pragma once

#include <atomic>
#include <optional>

#include "protocol/BoxLink.h"
#include "protocol/EngineEvents.h"
#include "protocol/TransferMode.h"
#include "protocol/TransferResult.h"

class CDownloadImage;
class CUploadTarget;

struct CTransferState {
    // Written when a transfer starts, by the worker's first step, by an
    // unusable identification answer and by the endings; read by anyone.
    std::atomic<TransferMode> mode{MODE_IDLE};
    // The operator's cancel: set by the owner's thread, read by the worker
    // before and after every wait.
    std::atomic<bool> stop{false};
    std::atomic<bool> endingClaimed{false};
    // The cartridge of the last identification: written by ApplyCardJudgement.
    std::atomic<int> cardType{0};
    std::atomic<uint32_t> cardSize{0};

    bool StopRequested() const { return stop.load(std::memory_order_acquire); }
    // True for the first caller only, until the next transfer starts.
    bool ClaimEnding() { return !endingClaimed.exchange(true); }
    void BeginTransfer() {
        stop.store(false);
        endingClaimed.store(false);
    }
};

struct EngineContext {
    CBoxLink& link;
    CTransferState& state;
    IEngineEvents& events;
    // An upload's partial file, which an abort removes; may be null.
    CUploadTarget* target = nullptr;
};

namespace engine {

// The connect probe: 80 00 and its answer within 500 ms, one line.
void ConnectProbe(const EngineContext& ctx);
// Asks the box which cartridge is inserted (81 00), logs the answer, then ends
// the exchange with 8F 01. Completed when the cartridge was accepted.
TransferResult IdentifyCartridge(const EngineContext& ctx);
// Does what a judgement of a first answer says: records the cartridge, logs
// its line; on a refusal or an unusable answer gives the commands back, on an
// unusable one also sends 8F 01 and goes back to idle. Whether the exchange
// goes on.
bool ApplyCardJudgement(const EngineContext& ctx, const CardJudgement& judgement);

// The workers' runs. Each returns how its transfer ended, or nothing when
// the cancel claimed the ending (the cancel's own abort ends it then).
std::optional<TransferResult> RunDownload(const EngineContext& ctx, CDownloadImage& image);
std::optional<TransferResult> RunUpload(const EngineContext& ctx, CUploadTarget& target);
// Reads the cartridge back and compares it with `image` as far as the image
// goes; `scratch` holds a packet's worth of the image's bytes.
std::optional<TransferResult> RunReadBack(const EngineContext& ctx, CDownloadImage& image,
                                          uint8_t* scratch);

// Why a download cannot start with `image`, or nothing when it can.
std::optional<LogLine> CheckImage(const CDownloadImage& image);

// The one way a transfer ends abnormally: removes a partial upload file, logs
// the abort line of the mode, goes idle, sends 8F 01 and gives the commands
// back. On the worker after a failure, or on the owner's thread after a
// cancel has stopped the worker.
void AbortTransfer(const EngineContext& ctx);
// Claims the ending, logs `why` and aborts: the failure's result, or nothing
// when the cancel had claimed the ending.
std::optional<TransferResult> FailTransfer(const EngineContext& ctx, LogLine why);

}  // namespace engine
