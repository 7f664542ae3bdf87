// One box of the station, on a thread of its own with its own controller:
// waits for a cartridge, writes it (and reads it back), reports the result,
// waits until the cartridge is taken out, and again, until it is stopped.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/UiLoop.h"

class CLoaderDlg;
class CStationView;

enum class BoxPhase {
    Starting,
    Waiting,      // for a cartridge
    Writing,
    Verifying,
    Done,         // the last cartridge is good; waiting for it to be taken out
    Failed,       // the last cartridge failed (or the port cannot be opened)
    Refused,      // the cartridge in the box is not one to write
    NoAnswer,     // the box does not answer
    CountReached, // enough good cartridges: this one is not written
    Stopped,
};

struct BoxStatus {
    BoxPhase phase = BoxPhase::Starting;
    int percent = 0;     // Writing, Verifying
    std::string reason;  // Failed, Refused, NoAnswer: the line that says why
};

enum class CartridgeResult { Good, Failed, Interrupted, Refused };

struct CartridgeRecord {
    CartridgeResult result = CartridgeResult::Good;
    std::string cartridge;  // "32Mb子卡", or empty when not known
    std::string failure;    // the line that says why, unless good
    std::optional<double> writeSeconds;
    std::optional<double> verifySeconds;
};

// What the box tells the station. Called on the box's thread.
class IStationSink {
public:
    virtual ~IStationSink() = default;
    virtual void BoxLog(size_t box, std::string line) = 0;
    virtual void BoxStatusChanged(size_t box, BoxStatus status) = 0;
    virtual void BoxCartridge(size_t box, CartridgeRecord record) = 0;
    // Whether the box may write a cartridge now (false once enough good
    // cartridges are done or under way); a claim that did not give a good
    // cartridge is handed back.
    virtual bool ClaimWrite() = 0;
    virtual void ReturnWrite() = 0;
    virtual void BoxEnded(size_t box) = 0;
};

class CStationBox {
public:
    CStationBox(size_t index, std::string port, std::string image, bool verify, IStationSink& sink);
    ~CStationBox();  // Stop(), then waits for the thread
    CStationBox(const CStationBox&) = delete;
    CStationBox& operator=(const CStationBox&) = delete;

    void Start();
    // From any thread: cancels a transfer under way as "退出" does and ends
    // the box's thread soon.
    void Stop();
    const std::string& Port() const { return m_port; }

private:
    enum class Seen { Accepted, Empty, Refused, NoAnswer };

    void Run();
    void Serve(CLoaderDlg& dlg, CStationView& view);
    Seen Poll(CLoaderDlg& dlg);
    void Write(CLoaderDlg& dlg);
    // Runs the box's loop until the transfer started on `dlg` has ended;
    // false when the station was stopped first (the transfer is cancelled).
    bool RunTransfer(CLoaderDlg& dlg);
    void OnLine(const std::string& line);
    void OnProgress(int percent);
    void SetStatus(BoxPhase phase, std::string reason = {});
    bool Stopping() const { return m_stop.load(); }

    const size_t m_index;
    const std::string m_port;
    const std::string m_image;
    const bool m_verify;
    IStationSink& m_sink;
    CUiLoop m_loop;  // the box's UI thread runs it
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    // The box's thread only.
    BoxStatus m_status;
    bool m_polling = false;  // lines of a poll are held back until it has ended
    std::vector<std::string> m_pollLines;
    std::vector<std::string> m_lastPollLines;  // shown only when they change
};
