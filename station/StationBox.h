// One box of the station, on a thread of its own with its own controller:
// asks the box about its slot every kPollPeriod, and does what the answer
// means (BoxDecision.h): writes a new cartridge (and reads it back), reports
// the result, waits until the cartridge is taken out, and opens the port
// again by its name when the device went away; until it is stopped.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/UiLoop.h"
#include "serial/SerialPort.h"
#include "station/BoxDecision.h"

class CLoaderDlg;

// Why the device at `devicePath` did not open, in words an operator can act
// on (the command line's words for each reason; `reason`: the port layer's
// own words, where it had them).
using DescribeOpenFailure = std::function<std::string(PortOpenResult result, const std::string& devicePath,
                                                      const std::string& reason)>;

enum class BoxPhase {
    Starting,
    PutIn,         // the slot is empty: put a cartridge in
    Writing,
    Verifying,
    TakeOutGood,   // the cartridge in the box is good: take it out
    TakeOutFailed, // the cartridge in the box failed or is not to write: take it out
    NoAnswer,      // the box does not answer
    Unplugged,     // the port is gone: the box is opened again once it is back
    CountReached,  // enough good cartridges: this one is not written
    ImageChanged,  // the image is not what the station started with: no new cartridge
    Failed,        // the image cannot be opened
    Stopped,
};

struct BoxStatus {
    BoxPhase phase = BoxPhase::Starting;
    int percent = 0;     // Writing, Verifying
    std::string reason;  // TakeOutFailed, NoAnswer, ImageChanged, Failed: the line that says why
    std::string cartridge;  // the cartridge the box's last answer named ("32Mb子卡"), or empty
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
    CStationBox(size_t index, std::string port, std::string image, bool verify,
                DescribeOpenFailure describeOpenFailure, IStationSink& sink);
    ~CStationBox();  // Stop(), then waits for the thread
    CStationBox(const CStationBox&) = delete;
    CStationBox& operator=(const CStationBox&) = delete;

    void Start();
    // From any thread: cancels a transfer under way as "退出" does and ends
    // the box's thread soon.
    void Stop();
    // From any thread: the box starts no new cartridge; a transfer under way
    // ends as it would, then the box's thread ends.
    void Retire();
    const std::string& Port() const { return m_port; }

private:
    void Run();
    void Serve(CLoaderDlg& dlg);
    // Opens the port when it is closed, then asks about the slot.
    station::Seen Ask(CLoaderDlg& dlg, bool closed);
    station::Seen Poll(CLoaderDlg& dlg);
    // The image is not what the box started with: says so; the box ends.
    bool ImageGone(const CLoaderDlg& dlg);
    // What the box shows for `act` (all but Write); a refused cartridge is
    // reported and becomes the `result` shown while it stays.
    void Show(CLoaderDlg& dlg, station::Act act, BoxStatus& result);
    // After a cartridge's turn: a port that failed is let go, to be opened
    // again by its name.
    void AfterWrite(CLoaderDlg& dlg, station::Slot& slot);
    // Writes the cartridge (and reads it back); what the operator is to do next.
    BoxStatus Write(CLoaderDlg& dlg);
    // Runs the box's loop until the transfer started on `dlg` has ended;
    // false when the station was stopped first (the transfer is cancelled).
    bool RunTransfer(CLoaderDlg& dlg);
    void OnLine(const std::string& line);
    void OnProgress(int percent);
    void SetStatus(BoxPhase phase, std::string reason = {});
    bool Stopping() const { return m_stop.load(); }
    bool Ending() const { return m_stop.load() || m_retire.load(); }

    const size_t m_index;
    const std::string m_port;
    const std::string m_image;
    const bool m_verify;
    const DescribeOpenFailure m_describeOpenFailure;
    IStationSink& m_sink;
    CUiLoop m_loop;  // the box's UI thread runs it
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_retire{false};
    std::thread m_thread;

    // The box's thread only.
    BoxStatus m_status;
    bool m_polling = false;  // lines of a poll are held back until it has ended
    std::vector<std::string> m_pollLines;
    std::vector<std::string> m_lastPollLines;  // shown only when they change
    std::string m_cartridge;                   // the cartridge the last poll named
    std::string m_openFailure;                 // the last reason the port did not open
};
