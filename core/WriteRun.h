// A cartridge written with the open image and, when asked, read back and
// compared with it: the one run of the command line and the station. Driven
// by the loader's TransferEnded, on the owner's thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/Failure.h"
#include "core/Loader.h"

// Why a transfer that did not complete failed: interrupted, the log's line
// that says why, or no answer.
Failure FailureOf(const TransferOutcome& outcome);

enum class WritePhase { Idle, Writing, Verifying, Done };

enum class WriteResult {
    Good,         // written (and read back the same)
    Failed,       // the download failed, or the read-back did or differs
    Interrupted,  // cancelled
};

struct WriteRunEnd {
    WriteResult result = WriteResult::Failed;
    // Unless good: why (the log's line, or the read-back's first difference).
    Failure failure;
    TransferOutcome outcome;  // of the last transfer
    // A read-back that went through: how it compared, in the operator's language.
    std::optional<std::string> verifyLine;
    std::optional<double> writeSeconds;
    std::optional<double> verifySeconds;
};

class CWriteRun {
public:
    CWriteRun(CLoader& loader, bool verify) : m_loader(loader), m_verify(verify) {}

    // Starts the download of the open image.
    void Start();
    // The loader's TransferEnded: the next step. True once the run is over.
    bool OnTransferEnded(const TransferOutcome& outcome);
    // Cancels the transfer under way, which ends as interrupted; a transfer
    // that has just ended on its own keeps its own ending. Either way the
    // run is over once the TransferEnded that follows has been handed in.
    void Cancel();

    WritePhase Phase() const { return m_phase; }
    bool Done() const { return m_phase == WritePhase::Done; }
    const WriteRunEnd& End() const { return m_end; }

private:
    using Clock = std::chrono::steady_clock;
    void Finish(WriteResult result, Failure failure);

    CLoader& m_loader;
    const bool m_verify;
    WritePhase m_phase = WritePhase::Idle;
    bool m_cancelled = false;
    Clock::time_point m_started;
    WriteRunEnd m_end;
};
