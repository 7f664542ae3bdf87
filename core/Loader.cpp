/*
 * Runs downloads, uploads and read-backs on a worker thread and brings each to a single end report
 * on the owner's thread. A start checks its image or creates its target, then BeginTransfer logs,
 * resets the shared state and launches the worker, which stores its outcome and posts a reap that
 * joins it and reports. Cancel, a refusal and a thread that cannot start reach the same
 * NotifyEnded without that post. The worker uses m_link, m_state, m_image and m_target through
 * Context(), so OpenImage and ClosePort join it first.
 */
#include "core/Loader.h"

#include <system_error>
#include <utility>

#include "core/KeepAwake.h"
#include "words/SystemTexts.h"

CLoader::CLoader(ILoaderEvents& events, PostToUi post)
    : m_events(events), m_post(std::move(post)), m_self(std::make_shared<CLoader*>(this)) {}

// The shared cell is nulled first, so a reap still queued when the loader goes finds null and
// returns. Cancel may still send TransferEnded from here.
CLoader::~CLoader() {
    *m_self = nullptr;
    // Never leave a worker running on a loader that is going away.
    if (m_state.mode.load() != MODE_IDLE) Cancel();
    // Cancel skips a worker whose mode is already idle, but its thread must still be joined:
    // destroying a joinable std::thread ends the program.
    JoinThread();
    m_link.Close();
}

PortOpenResult CLoader::OpenPort(const std::string& name, std::string* reason) {
    const PortOpenResult failure = m_link.Open(name, reason);
    if (failure == PortOpenResult::Opened) m_portLost = false;  // a port that opens is a new start
    return failure;
}

void CLoader::ClosePort() {
    JoinWorker();
    m_link.Close();
}

void CLoader::LetGoOfFailedPort() {
    // A port already closed gets no second PortGone.
    if (!m_link.Failed() || !m_link.IsOpen()) return;
    m_link.Close();
    m_portLost = true;
    m_events.PortGone();
}

bool CLoader::OpenImage(const std::string& path) {
    // The last worker may still be reading m_image. If its end is still due, TransferEnded comes
    // before the lines below.
    JoinWorker();
    m_events.Line(LineOf(LineKind::Separator));
    m_events.Line(PathLine(LineKind::DownloadFile, path));
    FileStatus status;
    switch (m_image.Open(path, &status)) {
        case CDownloadImage::OpenResult::Opened:
            m_events.Line(LineOf(LineKind::FileSize, status.size));
            m_events.Line(LogLine{LineKind::FileDate, 0, status.mtime, {}});
            break;
        case CDownloadImage::OpenResult::CannotOpen:
            m_state.mode.store(MODE_IDLE);
            m_events.Line(LineOf(LineKind::CannotOpenFile));
            break;
        case CDownloadImage::OpenResult::NoStatus:
            break;
    }
    m_events.ShowLines();
    return m_image.IsOpen();
}

void CLoader::ConnectProbe() {
    engine::ConnectProbe(Context());
}

bool CLoader::IdentifyCartridge() {
    m_outcome = TransferOutcome(engine::IdentifyCartridge(Context()));
    return m_outcome.end == TransferEnd::Completed;
}

bool CLoader::HandleCardReply(const uint8_t* reply, uint32_t count) {
    return engine::ApplyCardJudgement(Context(), JudgeCardReply(reply, count));
}

bool CLoader::Download() {
    if (const std::optional<LogLine> refusal = engine::CheckImage(m_image)) {
        Refuse(*refusal);
        return false;
    }
    BeginTransfer(MODE_DOWNLOAD, LineKind::DownloadStart, &CLoader::RunDownload);
    return true;
}

bool CLoader::Upload(const std::string& path) {
    // Created before BeginTransfer, so a path that cannot be used is refused without a start line
    // or a worker.
    if (!m_target.Create(path)) {
        m_state.mode.store(MODE_IDLE);
        Refuse(LineOf(LineKind::CannotSave));
        return false;
    }
    BeginTransfer(MODE_UPLOAD, LineKind::UploadStart, &CLoader::RunUpload, PathLine(LineKind::UploadTo, path));
    return true;
}

bool CLoader::Verify() {
    JoinWorker();
    if (const std::optional<LogLine> refusal = engine::CheckImage(m_image)) {
        Refuse(*refusal);
        return false;
    }
    BeginTransfer(MODE_VERIFY, LineKind::VerifyStart, &CLoader::RunReadBack);
    return true;
}

std::optional<TransferResult> CLoader::RunDownload() {
    return engine::RunDownload(Context(), m_image);
}

std::optional<TransferResult> CLoader::RunUpload() {
    return engine::RunUpload(Context(), m_target);
}

std::optional<TransferResult> CLoader::RunReadBack() {
    return engine::RunReadBack(Context(), m_image, m_imageBytes.data());
}

void CLoader::Refuse(LogLine why) {
    m_outcome = TransferOutcome::Failed(why);
    m_events.Line(why);
    m_events.ShowLines();
    // NotifyEnded reports only while an end is pending, so a refusal sets the flag itself.
    // TransferEnded thus arrives before the refused call returns false.
    m_endPending = true;
    NotifyEnded();
}

void CLoader::TakeResult(const std::optional<TransferResult>& result) {
    // An empty result leaves the outcome as it stands.
    if (result) m_outcome = TransferOutcome(*result);
}

void CLoader::BeginTransfer(TransferMode mode, LineKind start, Run run, std::optional<LogLine> firstLine) {
    m_events.Line(LineOf(LineKind::TransferSeparator));
    if (firstLine) m_events.Line(*firstLine);
    m_events.Commands(false);
    m_events.Line(TimedLine(start));
    m_state.mode.store(mode);
    m_events.ShowLines();

    // State, link and outcome are reset before the thread exists, so the worker cannot see the
    // last transfer's leftovers.
    m_state.BeginTransfer();
    m_link.ForgetFailure();
    m_outcome = TransferOutcome{};
    m_endPending = true;
    // Tells a late reap from a current one. If worker 1 is cancelled and worker 2 starts before
    // reap 1 runs, 1 no longer equals 2 and the reap returns instead of blocking on worker 2.
    const unsigned generation = ++m_workerGeneration;
    try {
        // The exchange clears the flag, so one start is refused and takes the same path as a real
        // thread failure.
        if (std::exchange(m_refuseNextWorker, false)) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        m_pThread = std::make_unique<std::thread>([this, run, generation, self = m_self] {
            {
                const CKeepAwake awake(std::string(Say(SystemText::TransferUnderway)).c_str());
                TakeResult((this->*run)());
            }
            // Let the owner's thread reap this worker, unless a cancel already has.
            m_post([self, generation] {
                // The null test must come first: the generation can be read only from a loader
                // that still exists.
                CLoader* const loader = *self;
                if (loader == nullptr || generation != loader->m_workerGeneration) return;
                // Join first, since the worker uses the port; report last, so that the handler
                // finds no worker and may start a new transfer.
                loader->JoinThread();
                loader->LetGoOfFailedPort();
                loader->NotifyEnded();
            });
        });
    } catch (const std::system_error&) {
        // No worker: the transfer fails at once, as any failure ends it.
        m_pThread.reset();
        // The end is reported from inside BeginTransfer here, so Download, Upload or Verify still
        // returns true afterwards.
        TakeResult(engine::FailTransfer(Context(), LineOf(LineKind::WorkerNotStarted)));
        NotifyEnded();
    }
}

void CLoader::Cancel() {
    if (m_state.mode.load() == MODE_IDLE) return;
    // Only one side may end a transfer. If the worker claimed it first, its own outcome stands and
    // no abort is sent.
    if (!m_state.ClaimEnding()) {
        // The worker is already ending its transfer itself; let it finish.
        JoinWorker();
        return;
    }
    // Stop is set before the wait is broken, so a worker that wakes finds it. The link's cancel is
    // cleared only after the join, and before the abort needs the link again.
    m_state.stop.store(true, std::memory_order_release);
    m_link.CancelWait();
    JoinThread();
    m_link.ClearCancel();
    m_outcome = TransferOutcome::Cancelled();
    engine::AbortTransfer(Context());
    LetGoOfFailedPort();
    NotifyEnded();
}

void CLoader::JoinThread() {
    if (!m_pThread) return;
    if (m_pThread->joinable()) m_pThread->join();
    m_pThread.reset();
}

void CLoader::JoinWorker() {
    JoinThread();
    // Reports an end whose reap has not run yet; that reap then finds no thread and nothing
    // pending.
    if (m_state.mode.load() == MODE_IDLE) NotifyEnded();
}

void CLoader::NotifyEnded() {
    // Cleared before the call, so a handler that starts another transfer can set the flag again
    // without losing it.
    if (!std::exchange(m_endPending, false)) return;
    m_events.TransferEnded(m_outcome);
}
