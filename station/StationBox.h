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

#include "core/LoaderEvents.h"
#include "core/UiLoop.h"
#include "serial/SerialPort.h"
#include "station/BoxDecision.h"
#include "station/BoxStatus.h"

class CLoader;
class CWriteRun;

// Why the device at `devicePath` did not open, in words an operator can act
// on (the command line's words for each reason; `reason`: the port layer's
// own words, where it had them).
using DescribeOpenFailure = std::function<std::string(PortOpenResult result, const std::string& devicePath,
                                                      const std::string& reason)>;

// What the box tells the station. Called on the box's thread.
class IStationSink {
public:
    virtual ~IStationSink() = default;
    virtual void BoxLog(size_t box, std::string line) = 0;
    virtual void BoxStatusChanged(size_t box, BoxStatus status) = 0;
    virtual void BoxCartridge(size_t box, CartridgeRecord record) = 0;
    // Whether the box may write a new cartridge now: not once enough good
    // cartridges are done or under way, nor while report lines wait to be
    // written. A granted claim that did not give a good cartridge is handed back.
    virtual station::WriteClaim ClaimWrite() = 0;
    virtual void ReturnWrite() = 0;
    virtual void BoxEnded(size_t box) = 0;
};

class CStationBox : private ILoaderEvents {
public:
    CStationBox(size_t index, std::string port, std::string image, bool verify,
                DescribeOpenFailure describeOpenFailure, IStationSink& sink);
    ~CStationBox() override;  // Stop(), then waits for the thread
    CStationBox(const CStationBox&) = delete;
    CStationBox& operator=(const CStationBox&) = delete;

    void Start();
    // From any thread: cancels a transfer under way as "退出" does and ends
    // the box's thread soon.
    void Stop();
    // From any thread: the box starts no new cartridge; a transfer under way
    // ends as it would, then the box's thread ends.
    void FinishAndStop();
    const std::string& Port() const { return m_port; }

private:
    void Run();
    // Asks about the slot every kPollPeriod and does what each answer means,
    // until the box is stopped or the image fails.
    void ServeSlot(CLoader& loader);
    // Opens the port when it is closed, then asks about the slot.
    station::SlotReading Ask(CLoader& loader, bool closed);
    station::SlotReading Poll(CLoader& loader);
    // The image is not what the box started with: says so; the box ends.
    bool ImageGone(const CLoader& loader);
    // Writes the cartridge (and reads it back); what that came to.
    station::WriteOutcome Write(CLoader& loader);
    // Does what `decision` says: hands a write back, reports the cartridge,
    // lets go of the port, shows the new state.
    void CarryOut(CLoader& loader, const station::Decision& decision);
    // Runs the box's loop until `run` has ended; false when the station was
    // stopped first (the transfer is cancelled).
    bool RunTransfer(CWriteRun& run);
    // ILoaderEvents, on the box's thread.
    void Line(const LogLine& line) override;
    void ShowLines() override;
    void Progress(TransferMode phase, int percent) override;
    void Commands(bool) override {}
    void TransferEnded(const TransferOutcome& outcome) override;
    void OnLine(const std::string& line);
    void OnProgress(int percent);
    void SetStatus(BoxPhase phase, Failure reason = {});
    void SetStatus(const BoxStatus& status);
    bool Stopping() const { return m_stop.load(); }
    bool Ending() const { return m_stop.load() || m_finish.load(); }

    const size_t m_index;
    const std::string m_port;
    const std::string m_image;
    const bool m_verify;
    const DescribeOpenFailure m_describeOpenFailure;
    IStationSink& m_sink;
    CUiLoop m_loop;  // the box's UI thread runs it
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finish{false};
    std::thread m_thread;

    // The box's thread only.
    BoxStatus m_status;
    bool m_polling = false;  // lines of a poll are held back until it has ended
    std::vector<std::string> m_pollLines;
    std::vector<std::string> m_lastPollLines;  // shown only when they change
    std::string m_cartridge;                   // the cartridge the last poll named
    std::string m_openFailure;                 // the last reason the port did not open
    std::vector<std::string> m_unshown;        // the loader's lines not shown yet
    CWriteRun* m_write = nullptr;              // the cartridge's run under way
};
