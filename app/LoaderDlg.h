// The main dialog: the window's handlers, its log pane, its progress bar and
// the locking of its controls, presented over one box's loader (CLoader),
// which owns the port, the image, the upload target, the frame buffers and
// the transfer's worker. What the loader says arrives as kinds with values
// (ILoaderEvents) and becomes the log's words here. Holds no global state:
// several dialogs, each with its own loader and view, can live in one process.
//
// Where the members live:
//   app/LoaderDlg.cpp            construction and destruction, OnInitDialog,
//                                OnCommand, OnExit, the ports (OpenSelectedPort,
//                                OnCom1, OnCom2, ClosePort, ReopenLostPort),
//                                RunConnectProbe, the transfers' handlers
//                                (OnOpenFile, OpenImage, OnDownload, OnUpload,
//                                UploadTo, OnVerify), the loader's events
//   app/PortChoice.cpp           ChoosePort, FindBoxFor, ShowPortToolTip
//   app/LogPane.cpp              AppendLog, AddLogLine, ClearLog, NowText,
//                                LockControls, UnlockControls, SetProgress
//
// Threads: the UI thread runs every handler. The loader's events come from
// the transfer's worker during a transfer; CUiUpdates hands what they do to
// the window to the UI thread in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/DialogView.h"
#include "app/UiUpdates.h"
#include "core/Loader.h"
#include "core/TransferOutcome.h"
#include "protocol/CardJudgement.h"
#include "protocol/Frames.h"
#include "serial/SerialPort.h"

class CLoaderDlg : private ILoaderEvents {
public:
    // `view` is the window (or its stand-in); it must outlive the controller.
    // `com1` and `com2` are the port names that the two radio buttons open.
    explicit CLoaderDlg(IDialogView& view, std::string com1 = "COM1", std::string com2 = "COM2");
    // Cancels a running transfer and waits for its worker, then closes the
    // port, so that another controller can open it.
    ~CLoaderDlg() override;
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
    TransferMode Mode() const { return m_loader.Mode(); }
    int PortIndex() const { return m_portIndex; }
    // Which step of the last port selection failed (None when it opened).
    PortOpenResult OpenResult() const { return m_openResult; }
    // Why, in the port layer's words where it had them (a network port's).
    const std::string& OpenFailureReason() const { return m_openReason; }
    int CardType() const { return m_loader.CardType(); }
    uint32_t CardSize() const { return m_loader.CardSize(); }
    bool ImageOpen() const { return m_loader.ImageOpen(); }
    bool UploadFileOpen() const { return m_loader.UploadFileOpen(); }
    bool WorkerExists() const { return m_loader.WorkerExists(); }
    PortHandle Port() const { return m_loader.Port(); }
    std::string LogText() const;
    // How the last transfer, refusal or identification ended. UI thread, once
    // the mode is idle and no worker is left.
    const TransferOutcome& Outcome() const { return m_loader.Outcome(); }

    // UI thread: waits for the worker of the last transfer, if any, to end.
    void JoinWorker() { m_loader.JoinWorker(); }

    // The last identification or transfer found the port failed (a hang-up,
    // the device gone, or no port open). UI thread, once idle.
    bool PortFailed() const { return m_loader.PortFailed(); }
    // UI thread, while no transfer runs: lets go of the port, so that a
    // device that went away can come back under its name.
    void ClosePort();
    // A transfer that ended because the port failed let go of it (the
    // adapter was pulled); the next download or upload opens it again first.
    bool PortLost() const { return m_loader.PortLost(); }
    // The open image is no longer what was chosen: another program cut,
    // grew or rewrote it. Any thread.
    bool ImageChanged() const { return m_loader.ImageChanged(); }

private:
    friend class CLoaderDlgTestAccess;

    // Appends `line` and CR LF to the log without showing it yet; the next
    // AppendLog shows everything appended so far at once.
    void AddLogLine(std::string_view line);

    // ILoaderEvents: what the loader says, as the window shows it.
    void Line(const LogLine& line) override;
    void ShowLines() override { AppendLog({}); }
    void Progress(TransferMode, int percent) override { SetProgress(percent); }
    void Commands(bool enabled) override;
    void TransferEnded(const TransferOutcome&) override {}

    // UI thread, before a download or an upload: opens the port that the
    // loader let go of after it failed, as its button would. False (the
    // open's boxes shown) when it still does not open.
    bool ReopenLostPort();
    // Reads the open port's adapter latency timer (AdapterLatency) and shows
    // it, with the device, in the port button's tool tip.
    void ShowPortToolTip(int port);

    // Set at construction, UI thread.
    IDialogView& m_view;
    CUiUpdates m_ui;
    std::string m_portNames[2];
    std::string m_portCaptions[2];  // empty: the template's

    // UI thread only (written and read there).
    int m_portIndex = 0;
    PortOpenResult m_openResult = PortOpenResult::Opened;
    std::string m_openReason;
    std::optional<unsigned> m_adapterLatency;  // of the port last opened

    // The log: appended by both threads, read by the UI thread (LogText).
    mutable std::mutex m_logMutex;
    std::string m_log;      // guarded by m_logMutex
    size_t m_logShown = 0;  // bytes of m_log handed to the pane; guarded by m_logMutex

    // The box's loader: after everything its events use, so that it goes
    // first (its destructor stops the worker).
    CLoader m_loader;
};
