#include "cli/PortSession.h"

#include <filesystem>
#include <utility>

#include "app/Texts.h"
#include "serial/PortList.h"
#include "core/PortProblem.h"
#include "console/Verify.h"
#include "text/Utf8Path.h"
#include "serial/SerialPort.h"

CPortSession::CPortSession(CUiLoop& loop, CConsole& console, std::string port, std::string prefix)
    : m_console(console),
      m_port(std::move(port)),
      m_view(loop, console, std::move(prefix), console.Progress().AddSlot(m_port)),
      m_dlg(m_view, m_port, m_port) {}

CPortSession::~CPortSession() = default;

bool CPortSession::Open() {
    if (m_dlg.OpenSelectedPort(0) == 1) return true;
    const std::string device = DevicePathFor(m_port);
    Finish(false, "cannot open " + device + ": " +
                      OpenFailureText(m_dlg.OpenResult(), device, m_dlg.OpenFailureReason()));
    m_console.Error(m_failure);
    return false;
}

void CPortSession::Probe() {
    m_dlg.RunConnectProbe();
    const bool accepted = m_dlg.IdentifyCartridge();
    Finish(accepted, accepted ? std::string() : m_dlg.Outcome().line);
}

void CPortSession::StartDownload(const std::string& image, bool verify) {
    m_image = image;
    m_verify = verify;
    m_dlg.OpenImage(image);
    if (!m_dlg.ImageOpen()) return Finish(false, text::kCannotOpenFile);
    Begin(Step::Download, "download");
    m_dlg.OnDownload();
}

void CPortSession::StartUpload(const std::string& path) {
    Begin(Step::Upload, "upload");
    m_dlg.UploadTo(path);
}

void CPortSession::Begin(Step step, const char* label) {
    m_step = step;
    if (step != Step::Verify) WarnOfSlowAdapter();
    if (step != Step::Upload) {
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(PathFromUtf8(m_image), error);
        m_console.Progress().Start(m_view.ProgressSlot(), label, [size] { return size; });
    } else {
        // The cartridge's capacity is known once the box has identified it.
        m_console.Progress().Start(m_view.ProgressSlot(), label,
                                   [this] { return uint64_t{m_dlg.CardSize()}; });
    }
}

void CPortSession::WarnOfSlowAdapter() {
    const std::optional<unsigned> timer = m_dlg.AdapterLatency();
    if (timer && *timer > kSlowLatencyTimerMs) m_console.Error(SlowAdapterText(m_port, *timer));
}

bool CPortSession::Advance() {
    if (m_step == Step::Done || m_step == Step::Idle) return true;
    if (m_dlg.Mode() != MODE_IDLE && !m_dlg.WorkerExists()) {
        // The worker could not be started: end the transfer as the operator would.
        m_dlg.OnExit();
    }
    if (m_dlg.Mode() != MODE_IDLE || m_dlg.WorkerExists()) return false;
    EndStep();
    return m_step == Step::Done;
}

void CPortSession::EndStep() {
    m_console.Progress().Stop(m_view.ProgressSlot());
    const TransferOutcome& outcome = m_dlg.Outcome();
    if (outcome.end != TransferEnd::Completed) return Finish(false, FailureText(outcome));
    switch (m_step) {
        case Step::Download:
            if (!m_verify) return Finish(true, {});
            Begin(Step::Verify, "verify");
            m_dlg.OnVerify();
            return;
        case Step::Verify: {
            const std::string line = VerifyLine(outcome);
            m_view.Print(line);
            return Finish(outcome.Succeeded(), outcome.Succeeded() ? std::string() : line);
        }
        case Step::Upload:
            return Finish(true, {});
        case Step::Idle:
        case Step::Done:
            return;
    }
}

void CPortSession::Cancel() {
    if (m_step == Step::Done) return;
    if (m_dlg.Mode() != MODE_IDLE) m_dlg.OnExit();
    m_console.Progress().Stop(m_view.ProgressSlot());
    Finish(false, "interrupted");
}

std::string CPortSession::FailureText(const TransferOutcome& outcome) {
    if (outcome.end == TransferEnd::Cancelled) return "interrupted";
    return outcome.line.empty() ? std::string("no answer") : outcome.line;
}

void CPortSession::Finish(bool succeeded, std::string failure) {
    m_step = Step::Done;
    m_succeeded = succeeded;
    m_failure = std::move(failure);
}
