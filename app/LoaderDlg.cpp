/*
 * Turns window events into calls on the loader, and what the loader reports into log lines and
 * control states. Clicks come in through OnCommand; several handlers first wait for the worker of
 * the last transfer, which may still be using the port. Downloads and uploads also pass through
 * ReopenLostPort, which opens the selected port again if a failure made the loader drop it. Loader
 * events can come from the worker, so they reach the window by way of m_ui.
 */
#include "app/LoaderDlg.h"

#include <utility>

#include "core/LoaderWords.h"
#include "core/PortWords.h"
#include "core/Texts.h"

namespace {

FileChooser ImageChooser() {
    return {text::kBinPattern,
            {{text::kBinFilter, text::kBinPattern}, {text::kAllFilter, text::kAllPattern}}};
}

FileChooser TargetChooser() {
    return {"", {{text::kBinFilter, text::kBinPattern}, {text::kAllFilter, text::kAllPattern}}};
}

}  // namespace

CLoaderDlg::CLoaderDlg(IDialogView& view, std::string com1, std::string com2)
    : m_view(view),
      m_ui(view),
      m_portNames{std::move(com1), std::move(com2)},
      m_loader(*this, [this](std::function<void()> fn) { m_ui.Post(std::move(fn)); }) {}

CLoaderDlg::~CLoaderDlg() {
    // Never leave a worker running on a controller that is going away.
    m_loader.Cancel();
    // Cancel comes first, or this wait would last until the transfer ended by itself. The port
    // closes last, as the worker may still be using it.
    m_loader.JoinWorker();
    m_loader.ClosePort();
}

void CLoaderDlg::SetPortCaptions(std::string com1, std::string com2) {
    m_portCaptions[0] = std::move(com1);
    m_portCaptions[1] = std::move(com2);
}

bool CLoaderDlg::OnInitDialog() {
    {
        std::lock_guard lock(m_logMutex);
        m_view.SetLogText(m_log);
        // Set under the same lock as the pane's text, so that the next AppendLog sends only what
        // was added after this point.
        m_logShown = m_log.size();
    }
    m_view.SetWindowIcon();
    m_view.SetProgressRange(0, 100);
    m_view.SetProgressPos(0);
    for (const int index : {0, 1}) {
        if (!m_portCaptions[index].empty()) {
            m_view.SetControlText(index == 0 ? IDC_COM1 : IDC_COM2, m_portCaptions[index]);
        }
    }
    m_view.CheckRadio(m_portIndex == 0 ? IDC_COM1 : IDC_COM2);
    // The window opens even when the port does not; only the connect probe is skipped.
    if (OpenSelectedPort(m_portIndex) == 0) return true;
    RunConnectProbe();
    return true;
}

int CLoaderDlg::OpenSelectedPort(int port) {
    // `port` is 0 or 2, as m_portIndex holds it, not an array index: 2 selects m_portNames[1].
    const std::string& name = m_portNames[port == 0 ? 0 : 1];
    m_openReason.clear();
    m_openResult = m_loader.OpenPort(name, &m_openReason);
    if (m_openResult == PortOpenResult::Opened) {
        ShowPortToolTip(port);
        return 1;
    }
    m_view.ShowMessageBox(OpenFailureBox(m_openResult));
    m_view.ShowMessageBox(port == 0 ? text::kCom1OpenError : text::kCom2OpenError);
    return 0;
}

void CLoaderDlg::RunConnectProbe() {
    m_loader.ConnectProbe();
}

bool CLoaderDlg::IdentifyCartridge() {
    return m_loader.IdentifyCartridge();
}

bool CLoaderDlg::HandleCardReply(const uint8_t* reply, uint32_t count) {
    return m_loader.HandleCardReply(reply, count);
}

void CLoaderDlg::OnCom1() {
    JoinWorker();
    m_portIndex = 0;
    if (OpenSelectedPort(m_portIndex) == 1) AppendLog(std::string(text::kCom1Opened) + text::kEol);
}

void CLoaderDlg::OnCom2() {
    JoinWorker();
    m_portIndex = 2;
    if (OpenSelectedPort(m_portIndex) == 1) AppendLog(std::string(text::kCom2Opened) + text::kEol);
}

void CLoaderDlg::OnCommand(int id) {
    switch (id) {
        case IDC_OPEN_FILE:
            OnOpenFile();
            break;
        case IDC_UPLOAD:
            OnUpload();
            break;
        case ID_CANCEL:
            OnExit();
            break;
        case IDC_DOWNLOAD:
            OnDownload();
            break;
        case IDC_COM1:
            OnCom1();
            break;
        case IDC_COM2:
            OnCom2();
            break;
        default:
            break;  // ID_OK: nothing
    }
}

void CLoaderDlg::OnExit() {
    if (m_loader.Mode() != MODE_IDLE) {
        // Asks the transfer to stop without waiting for it, and the window stays open; a later
        // click in idle mode closes it.
        m_loader.Cancel();
        return;
    }
    // A worker whose transfer was refused may still be finishing its abort.
    JoinWorker();
    // With no image open, the port is left to the destructor, which closes it.
    if (m_loader.ImageOpen()) {
        m_loader.CloseImage();
        m_loader.ClosePort();
    }
    m_view.EndDialog(ID_CANCEL);
}

void CLoaderDlg::OnOpenFile() {
    JoinWorker();
    const std::optional<std::string> path = m_view.ChooseOpenFile(ImageChooser());
    if (!path) return;
    OpenImage(*path);
}

void CLoaderDlg::OpenImage(const std::string& path) {
    m_loader.OpenImage(path);
}

void CLoaderDlg::OnDownload() {
    // The image first: without one there is nothing to open the port for.
    if (m_loader.DownloadRefusal()) {
        m_loader.Download();  // refused, with its line
        return;
    }
    if (!ReopenLostPort()) return;
    m_loader.Download();
}

void CLoaderDlg::OnUpload() {
    // Before the chooser, so that nobody picks a target for a port that will not open.
    if (!ReopenLostPort()) return;
    const std::optional<std::string> path = m_view.ChooseSaveFile(TargetChooser());
    if (!path) return;
    UploadTo(*path);
}

void CLoaderDlg::UploadTo(const std::string& path) {
    // Needed for callers that come straight here with a path; after OnUpload there is normally
    // nothing left to reopen.
    if (!ReopenLostPort()) return;
    m_loader.Upload(path);
}

void CLoaderDlg::OnVerify() {
    m_loader.Verify();
}

bool CLoaderDlg::ReopenLostPort() {
    JoinWorker();
    // The worker must be done before its port is let go, and PortLost is asked only afterwards, so
    // that it reflects a port dropped here.
    m_loader.LetGoOfFailedPort();
    if (!m_loader.PortLost()) return true;
    if (OpenSelectedPort(m_portIndex) == 0) return false;
    AppendLog(std::string(m_portIndex == 0 ? text::kCom1Opened : text::kCom2Opened) + text::kEol);
    return true;
}

void CLoaderDlg::ClosePort() {
    m_loader.ClosePort();
}

void CLoaderDlg::Line(const LogLine& line) {
    // Only stored here: the pane gets it with the next ShowLines or AppendLog, so several lines go
    // over as one update.
    AddLogLine(LineText(line));
}

void CLoaderDlg::Commands(bool enabled) {
    if (enabled) {
        UnlockControls();
    } else {
        LockControls();
    }
}

std::string CLoaderDlg::LogText() const {
    std::lock_guard lock(m_logMutex);
    return m_log;
}
