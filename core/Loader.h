// One box's loader without a window: the port, the download image, the upload
// target, the frame buffers and the transfer's worker, driven through typed
// calls; what it has to say goes to ILoaderEvents. Every call is made on the
// owner's thread (the thread that runs what `post` posts).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/LoaderEvents.h"
#include "core/TransferOutcome.h"
#include "files/DownloadImage.h"
#include "files/UploadTarget.h"
#include "protocol/Engine.h"

class CLoader : private IEngineEvents {
public:
    // `events` and what `post` posts to must outlive the loader.
    CLoader(ILoaderEvents& events, PostToUi post);
    // Cancels a running transfer and waits for its worker, then closes the
    // port, so that another loader can open it.
    ~CLoader() override;
    CLoader(const CLoader&) = delete;
    CLoader& operator=(const CLoader&) = delete;

    // The port, while no transfer runs: opens `name` ("COM1", a device path,
    // "rfc2217://host:port", "sim:N") in place of the port open before;
    // `reason` gets the port layer's own words where it has them.
    PortOpenResult OpenPort(const std::string& name, std::string* reason = nullptr);
    void ClosePort();
    bool PortOpen() const { return m_link.IsOpen(); }
    PortHandle Port() const { return m_link.Port(); }
    // The last identification or transfer found the port failed.
    bool PortFailed() const { return m_link.Failed(); }
    // A transfer that ended because the port failed let go of it.
    bool PortLost() const { return m_portLost; }
    // Once the worker has ended: a port that failed during the transfer is
    // closed (PortLost), so that the device can finish going away and come
    // back under its name.
    void LetGoOfFailedPort();

    // The download image: its lines logged; false when it is not open now.
    bool OpenImage(const std::string& path);
    void CloseImage() { m_image.Close(); }
    bool ImageOpen() const { return m_image.IsOpen(); }
    uint64_t ImageSize() const { return m_image.Size(); }
    // The open image is no longer what was chosen. Any thread.
    bool ImageChanged() const { return m_image.Changed(); }

    // Exchanges outside a transfer, on the owner's thread: the connect probe
    // (one line); the identification of the cartridge (81 00, its line, then
    // 8F 01), true when the cartridge was accepted and Outcome() has the
    // answer; the judging of a first answer.
    void ConnectProbe();
    bool IdentifyCartridge();
    bool HandleCardReply(const uint8_t* reply, uint32_t count);

    // Why a download (or a read-back) cannot start with the open image, or
    // nothing when it can.
    std::optional<LogLine> DownloadRefusal() const { return engine::CheckImage(m_image); }

    // The transfers. Each logs its start and runs on a worker; TransferEnded
    // follows, also when it is refused before it starts (then false).
    bool Download();
    // Into `path`, through a partial file beside it.
    bool Upload(const std::string& path);
    // Reads the cartridge back and compares it with the open image.
    bool Verify();
    // The operator's cancel: the worker stops at once, then the abort (8F 01)
    // runs here. Nothing when no transfer runs.
    void Cancel();
    // Waits for the worker of the last transfer, if any.
    void JoinWorker();

    TransferMode Mode() const { return m_state.mode.load(); }
    bool WorkerExists() const { return m_pThread != nullptr; }
    bool UploadFileOpen() const { return m_target.IsOpen(); }
    int CardType() const { return m_state.cardType.load(); }
    uint32_t CardSize() const { return m_state.cardSize.load(); }
    // How the last transfer, refusal or identification ended; read once it
    // has ended.
    const TransferOutcome& Outcome() const { return m_outcome; }

private:
    friend class CLoaderTestAccess;

    // IEngineEvents, from the engines: handed on, the progress with its phase.
    void Line(const LogLine& line) override { m_events.Line(line); }
    void ShowLines() override { m_events.ShowLines(); }
    void Progress(int percent) override { m_events.Progress(m_state.mode.load(), percent); }
    void Commands(bool enabled) override { m_events.Commands(enabled); }

    using Run = std::optional<TransferResult> (CLoader::*)();
    std::optional<TransferResult> RunDownload();
    std::optional<TransferResult> RunUpload();
    std::optional<TransferResult> RunReadBack();
    // The separator, `firstLine` if any, the commands taken away, the start
    // line, `mode`, and the worker that runs `run`.
    void BeginTransfer(TransferMode mode, LineKind start, Run run, std::optional<LogLine> firstLine = {});
    // A transfer that does not start: its line, its outcome, TransferEnded.
    void Refuse(LogLine why);
    void TakeResult(const std::optional<TransferResult>& result);
    void JoinThread();
    // TransferEnded, once per transfer.
    void NotifyEnded();
    EngineContext Context() { return EngineContext{m_link, m_state, *this, &m_target}; }

    ILoaderEvents& m_events;
    const PostToUi m_post;
    // What a posted reap finds: this loader, or null once it is gone (both on
    // the owner's thread).
    std::shared_ptr<CLoader*> m_self;

    CBoxLink m_link;
    CTransferState m_state;
    CDownloadImage m_image;
    CUploadTarget m_target;
    // The read-back's image bytes, to compare with a packet (worker only).
    std::array<uint8_t, MAX_UPLOAD_UNITS * UNIT_SIZE> m_imageBytes{};

    // Owner's thread only.
    std::unique_ptr<std::thread> m_pThread;
    unsigned m_workerGeneration = 0;  // counts started workers
    bool m_endPending = false;        // a transfer whose TransferEnded is still due
    bool m_portLost = false;
    // The tests' stand-in for a system that has no thread to give: the next
    // worker does not start.
    bool m_refuseNextWorker = false;

    // How the last exchange ended: written by whoever ends it (the worker's
    // ending, or on the owner's thread a refusal, the cancel and the
    // identification); read on the owner's thread once it has ended.
    TransferOutcome m_outcome;
};
