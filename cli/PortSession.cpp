#include "cli/PortSession.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/Texts.h"
#include "cli/Verify.h"
#include "files/Utf8Path.h"
#include "serial/SerialPort.h"

CPortSession::CPortSession(CUiLoop& loop, CConsole& console, std::string port, std::string prefix)
    : m_console(console),
      m_port(std::move(port)),
      m_view(loop, console, std::move(prefix), console.Progress().AddSlot(m_port)),
      m_dlg(m_view, m_port, m_port) {}

CPortSession::~CPortSession() {
    if (!m_copy.empty()) {
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(m_copy), ignored);
    }
}

bool CPortSession::Open() {
    if (m_dlg.OpenSelectedPort(0) == 1) return true;
    // The port layer's box names the cause; the controller's own box follows it.
    const std::string cause = m_view.Boxes().empty() ? "cannot be opened" : m_view.Boxes().front();
    Finish(false, "cannot open " + DevicePathFor(m_port) + ": " + cause);
    m_console.Error(m_failure);
    return false;
}

void CPortSession::Probe() {
    m_mark = m_view.Lines().size();
    m_dlg.RunConnectProbe();
    const bool accepted = m_dlg.IdentifyCartridge();
    Finish(accepted, accepted ? std::string() : FailureLine());
}

void CPortSession::StartDownload(const std::string& image, bool verify) {
    m_image = image;
    m_verify = verify;
    m_view.AnswerOpen(image);
    m_mark = m_view.Lines().size();
    m_dlg.OnOpenFile();
    if (!m_dlg.ImageOpen()) return Finish(false, FailureLine());
    Begin(Step::Download, "download");
    m_dlg.OnDownload();
}

void CPortSession::StartUpload(const std::string& path) {
    m_view.AnswerSave(path);
    Begin(Step::Upload, "upload");
    m_dlg.OnUpload();
}

void CPortSession::Begin(Step step, const char* label) {
    m_step = step;
    m_mark = m_view.Lines().size();
    if (step == Step::Download) {
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(PathFromUtf8(m_image), error);
        m_console.Progress().Start(m_view.ProgressSlot(), label, [size] { return size; });
    } else {
        // The cartridge's capacity is known once the box has identified it.
        m_console.Progress().Start(m_view.ProgressSlot(), label,
                                   [this] { return uint64_t{m_dlg.CardSize()}; });
    }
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
    switch (m_step) {
        case Step::Download:
            if (!Logged(text::kDownloadDone)) return Finish(false, FailureLine());
            if (!m_verify) return Finish(true, {});
            m_copy = TemporaryPath("cartloader-verify");
            m_view.AnswerSave(m_copy);
            Begin(Step::Verify, "verify");
            m_dlg.OnUpload();
            return;
        case Step::Verify: {
            if (!Logged(text::kUploadDone)) return Finish(false, FailureLine());
            bool same = false;
            const std::string line = CompareWithImage(m_image, m_copy, same);
            m_view.Print(line);
            std::error_code ignored;
            std::filesystem::remove(PathFromUtf8(m_copy), ignored);
            m_copy.clear();
            return Finish(same, same ? std::string() : line);
        }
        case Step::Upload:
            return Finish(Logged(text::kUploadDone),
                          Logged(text::kUploadDone) ? "" : FailureLine());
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

bool CPortSession::Logged(const char* line) const {
    const auto& lines = m_view.Lines();
    return std::find(lines.begin() + static_cast<long>(std::min(m_mark, lines.size())), lines.end(),
                     line) != lines.end();
}

std::string CPortSession::FailureLine() const {
    // The line that says what went wrong is the last one, or the one before
    // the abort line that follows it.
    const auto& lines = m_view.Lines();
    if (lines.size() <= m_mark) return "no answer";
    size_t last = lines.size() - 1;
    const bool abortLine =
        lines[last] == text::kDownloadAborted || lines[last] == text::kUploadAborted;
    if (abortLine && last > m_mark) --last;
    return lines[last];
}

void CPortSession::Finish(bool succeeded, std::string failure) {
    m_step = Step::Done;
    m_succeeded = succeeded;
    m_failure = std::move(failure);
}
