/*
 * Drives one loader through a command and keeps the result for the caller to read. The loader's
 * events come back through m_events and the shared loop: log lines are gathered and then printed,
 * percentages go to the session's progress slot, and the end of a transfer either finishes the
 * session or moves a download on to its read-back. Each path to an end goes through Finish, which
 * sets the state that Done, Succeeded and Failure report.
 */
#include "cli/PortSession.h"

#include <utility>

#include "core/LoaderWords.h"
#include "core/PortProblem.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"
#include "words/CommandTexts.h"
#include "words/StationTexts.h"

// The slot is named from m_port because `port` has been moved from by then. Both callbacks keep a
// reference to the loop, so the loop must outlive the session.
CPortSession::CPortSession(CUiLoop& loop, CConsole& console, std::string port, std::string prefix)
    : m_console(console),
      m_port(std::move(port)),
      m_prefix(std::move(prefix)),
      m_slot(console.Progress().AddSlot(m_port)),
      m_events(*this, [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); }),
      m_loader(m_events, [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); }) {}

CPortSession::~CPortSession() = default;

bool CPortSession::Open() {
    std::string reason;
    const PortOpenResult failure = m_loader.OpenPort(m_port, &reason);
    if (failure == PortOpenResult::Opened) return true;
    const std::string device = DevicePathFor(m_port);
    // Finish comes first because it fills m_failure, which the error line prints.
    Finish(false, Say(StationText::CannotOpen, device, OpenFailureText(failure, device, reason)));
    m_console.Error(m_failure);
    return false;
}

void CPortSession::Probe() {
    m_loader.ConnectProbe();
    // The identification alone decides the result; what the probe returns is not looked at.
    const bool accepted = m_loader.IdentifyCartridge();
    Finish(accepted, accepted ? std::string() : FailureWords(FailureOf(m_loader.Outcome())));
}

void CPortSession::StartDownload(const std::string& image, bool verify) {
    // An image that does not open ends the session before a progress line or a transfer exists.
    if (!m_loader.OpenImage(image)) return Finish(false, FailureWords(Failure::Of(LineOf(LineKind::CannotOpenFile))));
    m_write.emplace(m_loader, verify);
    // Set before ShowProgress, which picks the size to show by the step, and before Start, since
    // TransferEnded ignores an end that comes outside a step.
    m_step = Step::Write;
    ShowProgress(Say(CommandText::DownloadLabel));
    m_write->Start();
}

void CPortSession::StartUpload(const std::string& path) {
    m_step = Step::Upload;
    ShowProgress(Say(CommandText::UploadLabel));
    m_loader.Upload(path);
}

void CPortSession::ShowProgress(std::string_view label) {
    WarnOfSlowAdapter();
    if (m_step == Step::Upload) {
        // The cartridge's capacity is known once the box has identified it.
        m_console.Progress().Start(m_slot, std::string(label), [this] { return uint64_t{m_loader.CardSize()}; });
    } else {
        m_console.Progress().Start(m_slot, std::string(label), [this] { return m_loader.ImageSize(); });
    }
}

void CPortSession::WarnOfSlowAdapter() {
    const std::optional<unsigned> timer = AdapterLatencyTimer(m_port);
    // Nothing is said when the timer is unknown or exactly at the limit.
    if (timer && *timer > kSlowLatencyTimerMs) m_console.Error(SlowAdapterText(m_port, *timer));
}

void CPortSession::Line(const LogLine& line) {
    m_unshown.push_back(LineText(line));
}

void CPortSession::ShowLines() {
    for (const std::string& line : m_unshown) m_console.Print(m_prefix, line);
    m_unshown.clear();
}

void CPortSession::Progress(TransferMode, int percent) {
    m_console.Progress().Set(m_slot, percent);
}

void CPortSession::TransferEnded(const TransferOutcome& outcome) {
    m_console.Progress().Stop(m_slot);
    if (m_step == Step::Upload) {
        const bool good = outcome.end == TransferEnd::Completed;
        return Finish(good, good ? std::string() : FailureWords(FailureOf(outcome)));
    }
    // After Cancel the step is Done, so an end that is delivered late cannot replace the
    // interrupted result.
    if (m_step != Step::Write || !m_write) return;
    // Read before OnTransferEnded, which may move the run to its next phase; the verify label is
    // put up just once, when writing gives way to reading back.
    const bool wasWriting = m_write->Phase() == WritePhase::Writing;
    if (!m_write->OnTransferEnded(outcome)) {
        // The read-back has begun.
        if (wasWriting) {
            m_console.Progress().Start(m_slot, std::string(Say(CommandText::VerifyLabel)),
                                       [this] { return m_loader.ImageSize(); });
        }
        return;
    }
    const WriteRunEnd& end = m_write->End();
    if (end.verifyLine) m_console.Print(m_prefix, *end.verifyLine);
    Finish(end.result == WriteResult::Good, FailureWords(end.failure));
}

void CPortSession::Cancel() {
    // A session that has ended keeps its own result, so a stop does not turn a finished download
    // or a port that would not open into an interruption.
    if (m_step == Step::Done) return;
    m_loader.Cancel();
    m_console.Progress().Stop(m_slot);
    Finish(false, FailureWords(Failure::Interrupted()));
}

void CPortSession::Finish(bool succeeded, std::string failure) {
    m_step = Step::Done;
    m_succeeded = succeeded;
    m_failure = std::move(failure);
}
