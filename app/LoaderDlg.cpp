#include "app/LoaderDlg.h"

#include <utility>

#include "app/Texts.h"
#include "core/PortWords.h"

CLoaderDlg::CLoaderDlg(IDialogView& view, std::string com1, std::string com2)
    : m_view(view), m_ui(view), m_portNames{std::move(com1), std::move(com2)} {}

CLoaderDlg::~CLoaderDlg() {
    // Never leave a worker running on a controller that is going away.
    if (m_mode.load() != MODE_IDLE) CancelTransfer();
    JoinWorker();
    CSerialPort::Close(m_hPort);
}

void CLoaderDlg::SetPortCaptions(std::string com1, std::string com2) {
    m_portCaptions[0] = std::move(com1);
    m_portCaptions[1] = std::move(com2);
}

bool CLoaderDlg::OnInitDialog() {
    {
        std::lock_guard lock(m_logMutex);
        m_view.SetLogText(m_log);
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
    if (OpenSelectedPort(m_portIndex) == 0) return true;
    RunConnectProbe();
    return true;
}

int CLoaderDlg::OpenSelectedPort(int port) {
    const std::string& name = m_portNames[port == 0 ? 0 : 1];
    if (m_hPort != INVALID_PORT_HANDLE) {
        CSerialPort::Close(m_hPort);
        m_hPort = INVALID_PORT_HANDLE;
    }
    m_openResult = m_serial.Open(&m_hPort, name, BOX_LINE, &m_openReason);
    if (m_openResult == PortOpenResult::Opened) {
        // A port that opens is a new start: an earlier failure is over.
        m_portLost = false;
        m_portFailed.store(false);
        ShowPortToolTip(port);
        return 1;
    }
    m_view.ShowMessageBox(OpenFailureBox(m_openResult));
    m_view.ShowMessageBox(port == 0 ? text::kCom1OpenError : text::kCom2OpenError);
    return 0;
}

void CLoaderDlg::RunConnectProbe() {
    m_txBuf[0] = CMD_CONNECT;
    m_txBuf[1] = 0;
    SendCommand(COMMAND_SIZE);
    if (ReceiveReply(CONNECT_TIMEOUT_MS) == IO_OK) {
        HandleCardReply(m_rxBuf.data(), REPLY_SIZE);
    } else {
        AddLogLine(text::kNoDeviceOnCom1);
    }
    AppendLog({});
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
    if (m_mode.load() != MODE_IDLE) {
        CancelTransfer();
        return;
    }
    // A worker whose transfer was refused may still be finishing its abort.
    JoinWorker();
    if (m_pImageFile) {
        m_pImageFile->Close();
        m_pImageFile.reset();
        CSerialPort::Close(m_hPort);
        m_hPort = INVALID_PORT_HANDLE;
    }
    m_view.EndDialog(ID_CANCEL);
}

IoResult CLoaderDlg::SendCommand(uint32_t count) {
    return Track(m_serial.Send(m_hPort, m_txBuf.data(), count));
}

IoResult CLoaderDlg::Track(IoResult result) {
    if (result == IO_FAILED) m_portFailed.store(true);
    return result;
}

void CLoaderDlg::LetGoOfFailedPort() {
    if (!m_portFailed.load() || m_hPort == INVALID_PORT_HANDLE) return;
    CSerialPort::Close(m_hPort);
    m_hPort = INVALID_PORT_HANDLE;
    m_portLost = true;
}

bool CLoaderDlg::ReopenLostPort() {
    JoinWorker();
    LetGoOfFailedPort();
    if (!m_portLost) return true;
    if (OpenSelectedPort(m_portIndex) == 0) return false;
    AppendLog(std::string(m_portIndex == 0 ? text::kCom1Opened : text::kCom2Opened) + text::kEol);
    return true;
}

void CLoaderDlg::ClosePort() {
    JoinWorker();
    CSerialPort::Close(m_hPort);
    m_hPort = INVALID_PORT_HANDLE;
}

IoResult CLoaderDlg::ReceiveReply(uint32_t timeoutMs) {
    uint32_t received = 0;
    const IoResult result =
        Track(m_serial.Receive(m_hPort, m_rxBuf.data(), REPLY_SIZE, &received, timeoutMs));
    if (result == IO_OK && received != REPLY_SIZE) return IO_FAILED;
    return result;
}

void CLoaderDlg::JoinWorker() {
    if (!m_pThread) return;
    if (m_pThread->joinable()) m_pThread->join();
    m_pThread.reset();
}

bool CLoaderDlg::ClaimEnding() {
    return !m_endingClaimed.exchange(true);
}

void CLoaderDlg::CancelTransfer() {
    if (!ClaimEnding()) {
        // The worker is already ending its transfer itself; let it finish.
        JoinWorker();
        return;
    }
    m_stop.store(true, std::memory_order_release);
    CSerialPort::CancelWait(m_hPort);
    JoinWorker();
    CSerialPort::ClearCancel(m_hPort);
    m_outcome = TransferOutcome::Cancelled();
    AbortTransfer();
    LetGoOfFailedPort();
}

std::string CLoaderDlg::LogText() const {
    std::lock_guard lock(m_logMutex);
    return m_log;
}
