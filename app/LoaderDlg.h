// The main dialog, and at the same time the controller that owns all run-time
// state: the port, the download image, the upload target, the two frame
// buffers, the transfer mode and the log. Holds no global state: several
// controllers, each with its own port and view, can live in one process.
//
// Where the members live:
//   app/LoaderDlg.cpp            construction and destruction, OnInitDialog,
//                                OnCommand, OnExit, the ports (OpenSelectedPort,
//                                OnCom1, OnCom2, ClosePort, LetGoOfFailedPort,
//                                ReopenLostPort), RunConnectProbe,
//                                SendCommand, ReceiveReply, Track, JoinWorker,
//                                ClaimEnding, CancelTransfer, LogText
//   app/PortChoice.cpp           ChoosePort, FindBoxFor, ShowPortToolTip
//   app/LogPane.cpp              AppendLog, AddLogLine, ClearLog, NowText,
//                                LockControls, UnlockControls, SetProgress
//   files/DownloadImage.cpp      OnOpenFile, OpenImage, LoadBlock, ImageChanged
//   files/UploadTarget.cpp       OnUpload, UploadTo (the target file)
//   protocol/CardReply.cpp       HandleCardReply, ApplyCardJudgement,
//                                TakeIdentification (the judging itself is
//                                JudgeCardReply in protocol/CardJudgement.cpp)
//   protocol/Identify.cpp        IdentifyCartridge
//   protocol/Transfer.cpp        BeginTransfer, SendFirstCommand,
//                                CompleteTransfer: what every transfer does alike
//   protocol/DownloadThread.cpp  OnDownload, CheckImage, Refuse, DownloadThread
//                                and its state handlers
//                                (kDownloadSteps, DownloadIdentify, DownloadErase,
//                                DownloadData, DownloadLast), DataReplyUsable,
//                                SendBlock, SendBlockFrame
//   protocol/UploadThread.cpp    StartUpload, UploadThread,
//                                IdentifyForUpload, ReceivePacket,
//                                SendUploadRequest
//   protocol/ReadBackThread.cpp  OnVerify, ReadBackThread
//   protocol/AbortTransfer.cpp   AbortTransfer, FailTransfer, FailReceive,
//                                RefuseCard, SendAbortFrame
//
// Threads: the UI thread runs everything but DownloadThread, UploadThread and
// ReadBackThread and what they call, which run on the transfer's worker. The
// members say below which thread writes them and who reads them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/DialogView.h"
#include "app/TransferOutcome.h"
#include "app/UiUpdates.h"
#include "files/File.h"
#include "files/ReadAhead.h"
#include "protocol/CardJudgement.h"
#include "protocol/Frames.h"
#include "serial/SerialPort.h"

// Transfer modes. MODE_VERIFY is the read-back of the command line's --verify.
enum TransferMode : int { MODE_IDLE = 0, MODE_DOWNLOAD = 1, MODE_UPLOAD = 2, MODE_VERIFY = 3 };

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
    // "上传" with the target already chosen (the command line's path): the
    // same as choosing `path` in the chooser.
    void UploadTo(const std::string& path);
    void OnExit();        // ID_CANCEL: exit when idle, cancel during a transfer
    void OnDownload();
    void OnCom1();
    void OnCom2();
    // A button of the template clicked: the handler of control `id` (ID_OK,
    // Enter, does nothing).
    void OnCommand(int id);

    // A port button's menu, UI thread, while no transfer runs. ChoosePort:
    // button IDC_COM1 or IDC_COM2 opens `name` from now on; shown as its
    // caption, then taken as a click on it would be (close, open, its line or
    // its boxes). FindBoxFor: lets go of the port, asks the ports present
    // (not Bluetooth ports, not the console) and chooses for `button` the
    // first where a box answers; false, with a box saying so and the port of
    // before opened again, when none answers.
    void ChoosePort(int button, std::string name);
    bool FindBoxFor(int button);
    // The latency timer of the adapter behind the port last opened, where the
    // system shows one; read once at the open.
    std::optional<unsigned> AdapterLatency() const { return m_adapterLatency; }
    // The port that button IDC_COM1 or IDC_COM2 opens.
    const std::string& PortName(int button) const { return m_portNames[button == IDC_COM2 ? 1 : 0]; }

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

    // Judges the answer to the first command of an exchange (JudgeCardReply)
    // and applies the judgement (ApplyCardJudgement); any thread.
    bool HandleCardReply(const uint8_t* reply, uint32_t count);

    // State, for front ends and tests.
    TransferMode Mode() const { return m_mode.load(); }
    int PortIndex() const { return m_portIndex; }
    // How the last port selection's open ended: Opened, or the step that failed.
    PortOpenResult OpenResult() const { return m_openResult; }
    // Why, in the port layer's words where it had them (a network port's).
    const std::string& OpenFailureReason() const { return m_openReason; }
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
    // A transfer that ended because the port failed let go of it (the
    // adapter was pulled); the next download or upload opens it again first.
    bool PortLost() const { return m_portLost; }
    // The open image is no longer what was chosen: another program cut,
    // grew or rewrote it. Any thread.
    bool ImageChanged() const;

private:
    friend class CLoaderDlgTestAccess;

    // Appends `line` and CR LF to the log without showing it yet; the next
    // AppendLog shows everything appended so far at once.
    void AddLogLine(std::string_view line);

    // Frames.
    IoResult SendCommand(uint32_t count);
    void SendAbortFrame();
    void SendBlockFrame(uint8_t command);
    void SendUploadRequest(uint8_t argument);
    IoResult ReceiveReply(uint32_t timeoutMs);
    // Notes an IO_FAILED of the port; returns `result`.
    IoResult Track(IoResult result);
    // UI thread, once the worker has ended: a port that failed during the
    // transfer is closed, so that the device can finish going away and come
    // back under its name.
    void LetGoOfFailedPort();
    // UI thread, before a download or an upload: opens the port that
    // LetGoOfFailedPort closed, as its button would. False (the open's boxes
    // shown) when it still does not open.
    bool ReopenLostPort();
    // Reads the open port's adapter latency timer (AdapterLatency) and shows
    // it, with the device, in the port button's tool tip.
    void ShowPortToolTip(int port);

    // Image and target files.
    bool LoadBlock(uint32_t block);
    // An image is open that a download can send; otherwise logs why not.
    bool CheckImage();
    void StartUpload(const std::string& path);

    // What every transfer does alike. BeginTransfer, UI thread: the
    // separator, `firstLine` if any, the controls locked, `startText` with the
    // time, `mode`, and the worker `thread`. SendFirstCommand: the line reset,
    // then `command` 00. CompleteTransfer, on the worker once it has claimed
    // the ending of a transfer that the box went through with: `closing` if
    // the box needs one, the outcome, then `endLines` (whole lines) logged
    // before or after the mode goes idle and the controls come back.
    // DoneLines: `doneLine` and the end time, as a completion logs them.
    struct ClosingFrame {
        uint8_t command;
        uint8_t argument;
    };
    enum class EndLinesAt { BeforeUnlock, AfterUnlock };
    using Worker = unsigned (CLoaderDlg::*)();
    void BeginTransfer(TransferMode mode, const char* startText, Worker worker,
                       std::string_view firstLine = {});
    void SendFirstCommand(uint8_t command);
    void CompleteTransfer(std::optional<ClosingFrame> closing, const TransferOutcome& outcome,
                          std::string_view endLines, EndLinesAt at);
    static std::string DoneLines(std::string_view doneLine);

    // The identification. ApplyCardJudgement does what a judgement says
    // (records the cartridge, logs, and on a refusal or an unusable answer
    // gives the controls back; on an unusable answer also sends 8F 01 and
    // goes back to idle) and returns whether the exchange goes on.
    // TakeIdentification, on the worker: judges and applies the reply that
    // `result` brought; when the transfer cannot go on, ends it and returns
    // nothing.
    bool ApplyCardJudgement(const CardJudgement& judgement);
    std::optional<CardJudgement> TakeIdentification(IoResult result);

    // The download worker: one handler per state, in this order, each acting
    // on the state's reply (the receive's `result`, the bytes in m_rxBuf)
    // and returning the next state.
    enum DownloadState { DL_IDENTIFY = 0, DL_ERASE = 1, DL_DATA = 2, DL_LAST = 3, DL_END = 4 };
    struct DownloadRun {
        uint64_t imageSize = 0;
        uint32_t acknowledged = 0;  // blocks the box has taken; block n is in flight
    };
    using DownloadHandler = DownloadState (CLoaderDlg::*)(IoResult result, DownloadRun& run);
    struct DownloadStep {
        uint32_t timeoutMs;
        DownloadHandler handler;
    };
    static const DownloadStep kDownloadSteps[DL_END];
    unsigned DownloadThread();
    DownloadState DownloadIdentify(IoResult result, DownloadRun& run);
    DownloadState DownloadErase(IoResult result, DownloadRun& run);
    DownloadState DownloadData(IoResult result, DownloadRun& run);
    DownloadState DownloadLast(IoResult result, DownloadRun& run);
    // A whole `expected` reply with status 0 or 1; otherwise the transfer
    // ends here.
    bool DataReplyUsable(IoResult result, uint8_t expected);
    // LoadBlock `block` and send it as `command`; false when the transfer has
    // ended here (the image is not what was chosen).
    bool SendBlock(uint32_t block, uint8_t command);

    // The upload and the read-back.
    unsigned UploadThread();
    unsigned ReadBackThread();
    // Sends 82 00 and takes the box's answer; nothing when the transfer has
    // ended here.
    std::optional<CardJudgement> IdentifyForUpload();
    // Receives the next upload packet into m_rxBuf: its number of data bytes
    // (0 when the cartridge has ended), or nothing when the transfer has
    // ended here.
    std::optional<uint32_t> ReceivePacket();

    // The endings that are no completion.
    bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }
    bool ClaimEnding();
    void FailTransfer(const char* message);
    // FailTransfer with `timeoutLine` when `result` is IO_TIMEOUT, else `errorLine`.
    void FailReceive(IoResult result, const char* timeoutLine, const char* errorLine);
    void RefuseCard(const std::string& line);  // the identification refused the cartridge
    void Refuse(const char* line);  // a transfer that does not start
    void AbortTransfer();
    void CancelTransfer();

    // Set at construction, UI thread.
    IDialogView& m_view;
    CUiUpdates m_ui;
    std::string m_portNames[2];
    std::string m_portCaptions[2];  // empty: the template's

    // UI thread only (written and read there).
    int m_portIndex = 0;
    PortOpenResult m_openResult = PortOpenResult::Opened;
    std::string m_openReason;
    bool m_portLost = false;  // LetGoOfFailedPort closed the port; it opens again first
    std::optional<unsigned> m_adapterLatency;  // of the port last opened
    std::unique_ptr<std::thread> m_pThread;
    unsigned m_workerGeneration = 0;  // counts started workers
    // The tests' stand-in for a system that has no thread to give: the next
    // worker does not start.
    bool m_refuseNextWorker = false;

    // Written by the UI thread while no transfer runs (the port's open and
    // close, "打开文件"); read by the worker.
    PortHandle m_hPort = INVALID_PORT_HANDLE;
    CSerialPort m_serial;
    std::unique_ptr<CFile> m_pImageFile;
    uint64_t m_imageSize = 0;
    FileStamp m_imageStamp;  // the image as it was chosen; a download sends only that
    CReadAhead m_imageRun;     // LoadBlock's runs of the image (worker only during a download)
    std::string m_uploadPath;  // the chosen path, replaced once complete; OnUpload

    // The partial file next to the chosen path: created by OnUpload, then the
    // worker's (written, committed); AbortTransfer removes it on the worker,
    // or on the UI thread once a cancel has stopped the worker.
    std::unique_ptr<CFile> m_pUploadFile;

    // The cartridge: written by ApplyCardJudgement, on the worker during a
    // transfer and on the UI thread for the probe and IdentifyCartridge; read
    // by the download worker and by front ends during a transfer (CardType,
    // CardSize).
    std::atomic<int> m_cardType{0};
    std::atomic<uint32_t> m_cardSize{0};

    // The transfer mode: written by BeginTransfer and OpenImage/OnUpload (UI
    // thread), the worker's first step, ApplyCardJudgement on an unusable
    // answer, CompleteTransfer (worker) and AbortTransfer (worker, or UI after
    // a cancel); read by OnExit, the destructor, AbortTransfer and front ends
    // (Mode).
    std::atomic<TransferMode> m_mode{MODE_IDLE};

    // The frame buffers: used by whichever thread talks to the box, one at a
    // time (the UI thread for the probe, IdentifyCartridge and a cancel's
    // abort, once the worker has stopped; the worker otherwise).
    std::array<uint8_t, BUFFER_SIZE> m_rxBuf{};
    std::array<uint8_t, BUFFER_SIZE> m_txBuf{};
    // The read-back's image bytes, to compare with a packet (worker only).
    std::array<uint8_t, MAX_UPLOAD_UNITS * UNIT_SIZE> m_imageBytes{};

    // How the last exchange ended: written by whoever ends it (the worker's
    // ending, or on the UI thread BeginTransfer, Refuse, CancelTransfer and
    // IdentifyCartridge); read by the UI thread once idle with no worker left.
    TransferOutcome m_outcome;

    // The log: appended by both threads, read by the UI thread (LogText).
    mutable std::mutex m_logMutex;
    std::string m_log;      // guarded by m_logMutex
    size_t m_logShown = 0;  // bytes of m_log handed to the pane; guarded by m_logMutex

    // One transfer's ending steps run once: whoever claims them first (the
    // worker's own end or the operator's cancel) runs them. Cleared by
    // BeginTransfer; claimed by ClaimEnding on the worker (FailTransfer,
    // RefuseCard, the completions) or on the UI thread (CancelTransfer).
    std::atomic<bool> m_endingClaimed{false};
    // The operator's cancel: cleared by BeginTransfer, set by CancelTransfer
    // (UI thread); read by the worker (StopRequested) before and after every
    // wait.
    std::atomic<bool> m_stop{false};
    // An exchange since the last identification or transfer began saw the
    // port fail: cleared by BeginTransfer and IdentifyCartridge (UI thread),
    // set by Track on whichever thread talks to the box; read by the UI thread
    // once idle (PortFailed).
    std::atomic<bool> m_portFailed{false};
};
