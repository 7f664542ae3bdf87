#include "core/WriteRun.h"

#include <utility>

#include "core/VerifyLine.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string FailureText(const TransferOutcome& outcome) {
    if (outcome.end == TransferEnd::Cancelled) return "interrupted";
    return outcome.line.empty() ? std::string("no answer") : outcome.line;
}

void CWriteRun::Start() {
    m_end = {};
    m_phase = WritePhase::Writing;
    m_started = Clock::now();
    m_loader.Download();
}

bool CWriteRun::OnTransferEnded(const TransferOutcome& outcome) {
    if (m_phase == WritePhase::Done || m_phase == WritePhase::Idle) return m_phase == WritePhase::Done;
    m_end.outcome = outcome;
    const bool verifying = m_phase == WritePhase::Verifying;
    (verifying ? m_end.verifySeconds : m_end.writeSeconds) = SecondsSince(m_started);
    if (outcome.end == TransferEnd::Cancelled) {
        Finish(WriteResult::Interrupted, "interrupted");
    } else if (outcome.end != TransferEnd::Completed) {
        Finish(WriteResult::Failed, FailureText(outcome));
    } else if (!verifying && m_verify) {
        m_phase = WritePhase::Verifying;
        m_started = Clock::now();
        m_loader.Verify();
    } else if (verifying) {
        m_end.verifyLine = VerifyLine(outcome);
        if (outcome.Succeeded()) {
            Finish(WriteResult::Good, {});
        } else {
            Finish(WriteResult::Failed, *m_end.verifyLine);
        }
    } else {
        Finish(WriteResult::Good, {});
    }
    return Done();
}

void CWriteRun::Cancel() {
    if (m_phase != WritePhase::Writing && m_phase != WritePhase::Verifying) return;
    m_loader.Cancel();
    // A transfer that the cancel did not reach (it had ended, or was refused)
    // ends here all the same.
    if (!Done()) Finish(WriteResult::Interrupted, "interrupted");
}

void CWriteRun::Finish(WriteResult result, std::string failure) {
    m_phase = WritePhase::Done;
    m_end.result = result;
    m_end.failure = std::move(failure);
}
