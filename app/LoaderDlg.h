// The main dialog, and at the same time the controller that owns all run-time
// state: the port, the download image, the upload target, the two frame
// buffers, the transfer mode and the log. Holds no global state: several
// controllers, each with its own port and view, can live in one process.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/DialogView.h"
#include "app/TransferOutcome.h"
#include "app/UiUpdates.h"
#include "files/File.h"
#include "files/ReadAhead.h"
#include "protocol/Frames.h"
#include "serial/SerialPort.h"

// Transfer modes. MODE_VERIFY is the read-back of the command line's --verify.
enum : int { MODE_IDLE = 0, MODE_DOWNLOAD = 1, MODE_UPLOAD = 2, MODE_VERIFY = 3 };

class CLoaderDlg {
public:
    // `view` is the window (or its stand-in); it must outlive the controller.
    // `com1` and `com2` are the port names that the two radio buttons open.
    explicit CLoaderDlg(IDialogView& view, std::string com1 = "COM1", std::string com2 = "COM2");
    // Cancels a running transfer and waits for its worker, then closes the
    // port, so that another controller can open it.
    ~CLoaderDlg();
    CLoaderDlg(const CLoaderDlg&) = delete;
    CLoaderDlg& operator=(const CLoaderDlg&) = delete;

    // Before OnInitDialog: the captions of the two radio buttons, the names
    // of the ports they open (the template's "COM1" and "COM2" otherwise).
    void SetPortCaptions(std::string com1, std::string com2);

    // Window events, UI thread.
    bool OnInitDialog();  // icon, progress range, COM1, connect probe
    void OnOpenFile();
    // "打开文件" with the file already chosen (a file dropped onto the window):
    // the same log lines and the same image as choosing `path` in the chooser.
    void OpenImage(const std::string& path);
    void OnUpload();
    void OnExit();        // ID_CANCEL: exit when idle, cancel during a transfer
    void OnDownload();
    void OnCom1();
    void OnCom2();
    // A button of the template clicked: the handler of control `id` (ID_OK,
    // Enter, does nothing).
    void OnCommand(int id);

    // Port and probe, UI thread.
    int OpenSelectedPort(int port);
    void RunConnectProbe();
    // While no transfer runs: asks the box which cartridge is inserted (81 00),
    // logs the answer as a download would, then ends the exchange with 8F 01.
    // True when the cartridge was accepted.
    bool IdentifyCartridge();
    // Reads the cartridge back and compares it with the open image as the
    // packets arrive, only as far as the image goes; ends the read-back with
    // 8F 01 once the image is covered or the first difference is found.
    void OnVerify();

    // Log pane, progress bar and control locking; any thread.
    void AppendLog(const std::string& text);
    // UI thread, while no transfer runs: empties the log pane, so that a
    // controller that runs for days does not keep every line.
    void ClearLog();
    static std::string NowText();
    void LockControls();
    void UnlockControls();
    void SetProgress(int pos);

    // Judges the answer to the first command of an exchange; any thread.
    bool HandleCardReply(const uint8_t* reply, uint32_t count);

    // State, for front ends and tests.
    int Mode() const { return m_mode.load(); }
    int PortIndex() const { return m_portIndex; }
    int CardType() const { return m_cardType; }
    uint32_t CardSize() const { return m_cardSize; }
    bool ImageOpen() const { return m_pImageFile != nullptr; }
    bool UploadFileOpen() const { return m_pUploadFile != nullptr; }
    bool WorkerExists() const { return m_pThread != nullptr; }
    PortHandle Port() const { return m_hPort; }
    std::string LogText() const;
    // How the last transfer, refusal or identification ended. UI thread, once
    // the mode is idle and no worker is left.
    const TransferOutcome& Outcome() const { return m_outcome; }

    // UI thread: waits for the worker of the last transfer, if any, to end.
    void JoinWorker();

    // The last identification or transfer found the port failed (a hang-up,
    // the device gone, or no port open). UI thread, once idle.
    bool PortFailed() const { return m_portFailed.load(); }
    // UI thread, while no transfer runs: lets go of the port, so that a
    // device that went away can come back under its name.
    void ClosePort();
    // The open image is no longer what was chosen: another program cut,
    // grew or rewrote it. Any thread.
    bool ImageChanged() const;
    // Bytes a sub-card of `type` (1: 32 Mbit, 2: 64 Mbit) holds; 0 for
    // another type.
    static uint64_t SubCardBytes(int type);

private:
    friend class CLoaderDlgTestAccess;

    // Appends `line` and CR LF to the log without showing it yet; the next
    // AppendLog shows everything appended so far at once.
    void AddLogLine(std::string_view line);

    // Frames.
    int SendCommand(uint32_t count);
    void SendAbortFrame();
    void SendBlockFrame(uint8_t command);
    void SendUploadRequest(uint8_t argument);
    int ReceiveReply(uint32_t timeoutMs);
    // Notes an IO_FAILED of the port; returns `result`.
    int Track(int result);

    // Image and target files.
    bool LoadBlock(uint32_t block);
    bool CheckImageSize();
    void StartUpload(const std::string& path);

    // Transfers.
    static unsigned DownloadThread(CLoaderDlg* dlg);
    static unsigned UploadThread(CLoaderDlg* dlg);
    static unsigned ReadBackThread(CLoaderDlg* dlg);
    unsigned RunDownload();
    unsigned RunUpload();
    unsigned RunReadBack();
    // Sends 82 00 and judges the box's answer; false when the transfer has
    // ended here.
    bool IdentifyForUpload();
    // Receives the next upload packet into m_rxBuf: its number of data bytes,
    // 0 when the cartridge has ended, or -1 when the transfer has ended here.
    int64_t ReceivePacket();
    void StartWorker(unsigned (*thread)(CLoaderDlg*));
    bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }
    bool ClaimEnding();
    void FailTransfer(const char* message);
    void RefuseCard();  // the identification refused the cartridge
    void Refuse(const char* line);  // a transfer that does not start
    void AbortTransfer();
    void CancelTransfer();

    IDialogView& m_view;
    CUiUpdates m_ui;
    std::string m_portNames[2];
    std::string m_portCaptions[2];  // empty: the template's

    int m_portIndex = 0;
    std::unique_ptr<std::thread> m_pThread;
    unsigned m_workerGeneration = 0;  // counts started workers; UI thread only
    PortHandle m_hPort = INVALID_PORT_HANDLE;
    CSerialPort m_serial;
    std::atomic<int> m_cardType{0};        // read by front ends during a transfer
    std::unique_ptr<CFile> m_pImageFile;
    std::atomic<uint32_t> m_cardSize{0};
    bool m_cardSizeSet = false;   // m_cardSize was set by this exchange's identification
    uint64_t m_imageSize = 0;
    FileStamp m_imageStamp;  // the image as it was chosen; a download sends only that
    CReadAhead m_imageRun;   // LoadBlock's runs of the image (worker only during a download)
    std::unique_ptr<CFile> m_pUploadFile;  // the partial file next to the chosen path
    std::string m_uploadPath;               // the chosen path, replaced once complete
    std::atomic<int> m_mode{MODE_IDLE};
    std::array<uint8_t, BUFFER_SIZE> m_rxBuf{};
    std::array<uint8_t, BUFFER_SIZE> m_txBuf{};
    std::string m_replyLine;  // the line HandleCardReply logged last
    // This exchange's 8F 01 has gone out already (HandleCardReply's, after an
    // unusable reply): the ending that follows does not send it again. Cleared
    // when an exchange starts; written by whoever runs the exchange.
    bool m_abortSent = false;
    TransferOutcome m_outcome;
    mutable std::mutex m_logMutex;  // m_log is appended by the worker and read by the UI
    std::string m_log;
    size_t m_logShown = 0;  // bytes of m_log handed to the pane; guarded by m_logMutex

    // One transfer's ending steps run once: whoever claims them first (the
    // worker's own end or the operator's cancel) runs them.
    std::atomic<bool> m_endingClaimed{false};
    std::atomic<bool> m_stop{false};
    // An exchange since the last identification or transfer began saw the
    // port fail.
    std::atomic<bool> m_portFailed{false};
};
