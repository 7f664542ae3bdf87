// The production station: one CStationBox per port, each on its own thread;
// on the front end's UI thread the boxes' states and counts, the report and
// the decision to stop. The front end (the command line's console, the
// station window) hears of it through IStationEvents.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KeepAwake.h"
#include "protocol/PostToUi.h"
#include "station/ReportWriter.h"
#include "station/StationBox.h"
#include "station/StationEvents.h"

// The exit status of a run that ended with report lines in no file.
inline constexpr int kReportUnwritten = 3;

struct StationSettings {
    bool verify = false;  // every cartridge is read back after it is written
    std::string report;   // the file that gets one JSON line per cartridge; empty: none
    uint64_t count = 0;   // stop after this many good cartridges (0: never)
    // Why a device did not open, in the operator's words (empty: not known).
    DescribeOpenFailure describeOpenFailure;
    // What was done to the report's end before the run (told as it starts).
    std::optional<ReportNews> reportMended;
};

class CStation : public IStationSink {
public:
    // `image` is the absolute path, `sha256` its digest; `ports` as opened.
    // Everything the boxes say reaches `events` through `post`. The station
    // must outlive what it posted: destroy it after StationEnded, or stop
    // the UI thread's deliveries first.
    CStation(StationSettings settings, std::string image, std::string sha256,
             const std::vector<std::string>& ports, IStationEvents& events, PostToUi post);
    ~CStation() override;  // stops and waits for every box
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // Starts the boxes. They run until stopped, the count is reached, or the
    // image fails; then, once every report line has been tried, StationEnded.
    void Start();
    // From any thread (Ctrl-C, the window's Stop): every box ends at once, a
    // transfer under way is cancelled as "退出" does (8F 01, the report line
    // of the cut cartridge); `status` is the exit status when one was cut.
    void Stop(int status);

    // UI thread.
    const std::vector<BoxState>& Boxes() const { return m_state; }
    BoxCounts Totals() const;
    bool Ended() const { return m_finished; }
    // A transfer is under way on some box (a stop would cut it).
    bool Writing() const;
    // Once ended: 0 when every cartridge was good, 1 when one failed or the
    // image did, the stop's status when it cut a transfer; whatever else,
    // kReportUnwritten while report lines are not in any file.
    int ExitStatus() const;
    // The report's writer (null: no report). It may outlive the station: a
    // front end keeps it while it holds lines that are not written.
    const std::shared_ptr<CReportWriter>& Report() const { return m_report; }

    // IStationSink, from the boxes' threads.
    void BoxLog(size_t box, std::string line) override;
    void BoxStatusChanged(size_t box, BoxStatus status) override;
    void BoxCartridge(size_t box, CartridgeRecord record) override;
    station::WriteClaim ClaimWrite() override;
    void ReturnWrite() override;
    void BoxEnded(size_t box) override;

private:
    void OnCartridge(size_t box, const CartridgeRecord& record);
    void OnStop(int status);
    void StopAll();
    void OnImageChanged();
    void Finish();

    const StationSettings m_settings;
    const std::string m_image;
    const std::string m_sha256;
    IStationEvents& m_events;
    const PostToUi m_post;
    // UI thread.
    std::vector<BoxState> m_state;
    size_t m_ended = 0;
    uint64_t m_good = 0;
    bool m_started = false;
    bool m_finished = false;     // every box has ended and every report line was tried
    bool m_stopping = false;
    bool m_interrupted = false;  // a transfer was cut short by the stop
    bool m_troubled = false;     // the image failed
    bool m_imageChanged = false; // no box starts a new cartridge
    int m_stopStatus = 0;
    // Also between cartridges: the next one may be put in at any moment.
    std::optional<CKeepAwake> m_awake;
    // Any thread: good cartridges and writes under way, against --count.
    std::atomic<uint64_t> m_claimed{0};
    // Any thread (the boxes ask whether it holds lines).
    std::shared_ptr<CReportWriter> m_report;
    // Destroyed first: the boxes' threads end before the rest goes.
    std::vector<std::unique_ptr<CStationBox>> m_boxes;
};
