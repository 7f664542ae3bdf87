/*
 * Steps a cartridge write through m_phase: Start begins the download, and the ending handed to
 * OnTransferEnded either starts the read-back or goes to Finish, which closes the run. Cancel
 * never closes it; the run reaches Done only when the ending that follows comes in. The phase, the
 * start time and m_end are shared by these steps without a lock, so they belong on one thread.
 */
#include "core/WriteRun.h"

#include <utility>

#include "core/VerifyLine.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Failure FailureOf(const TransferOutcome& outcome) {
    if (outcome.end == TransferEnd::Cancelled) return Failure::Interrupted();
    return Failure::Of(outcome.failure);
}

void CWriteRun::Start() {
    m_end = {};
    m_cancelled = false;
    m_phase = WritePhase::Writing;
    m_started = Clock::now();
    m_loader.Download();
}

bool CWriteRun::OnTransferEnded(const TransferOutcome& outcome) {
    // An ending outside a run changes nothing: it returns false before Start and true after Done,
    // and m_end keeps its result.
    if (m_phase == WritePhase::Done || m_phase == WritePhase::Idle) return m_phase == WritePhase::Done;
    m_end.outcome = outcome;
    const bool verifying = m_phase == WritePhase::Verifying;
    (verifying ? m_end.verifySeconds : m_end.writeSeconds) = SecondsSince(m_started);
    // Tested before the general failure below, which would otherwise report a cancelled transfer
    // as Failed.
    if (outcome.end == TransferEnd::Cancelled) {
        Finish(WriteResult::Interrupted, Failure::Interrupted());
    } else if (outcome.end != TransferEnd::Completed) {
        Finish(WriteResult::Failed, FailureOf(outcome));
    } else if (!verifying && m_verify && m_cancelled) {
        // Written, but stopped before the read-back could begin.
        Finish(WriteResult::Interrupted, Failure::Interrupted());
    } else if (!verifying && m_verify) {
        // The phase moves before Verify so that the next ending counts as the read-back's, and the
        // restarted clock keeps the writing time out of verifySeconds.
        m_phase = WritePhase::Verifying;
        m_started = Clock::now();
        m_loader.Verify();
    } else if (verifying) {
        m_end.verifyLine = VerifyLine(outcome);
        if (outcome.Succeeded()) {
            Finish(WriteResult::Good, {});
        } else {
            Finish(WriteResult::Failed, Failure::Of(LineOf(LineKind::VerifyDiffers, *outcome.firstDifference)));
        }
    } else {
        Finish(WriteResult::Good, {});
    }
    return Done();
}

void CWriteRun::Cancel() {
    if (m_phase != WritePhase::Writing && m_phase != WritePhase::Verifying) return;
    // Matters when the download still ends as Completed: OnTransferEnded then skips a requested
    // read-back and reports Interrupted.
    m_cancelled = true;
    if (m_loader.Mode() != MODE_IDLE) {
        m_loader.Cancel();
    } else {
        // The transfer has ended on its own and its worker is finishing: its
        // own ending counts (a cartridge written to the end is good), and it
        // follows as TransferEnded once the worker is joined.
        m_loader.JoinWorker();
    }
}

void CWriteRun::Finish(WriteResult result, Failure failure) {
    m_phase = WritePhase::Done;
    m_end.result = result;
    m_end.failure = std::move(failure);
}
