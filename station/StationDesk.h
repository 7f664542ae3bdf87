// The station window without its toolkit: starts a run from the set-up
// (CStationRun: the image read and its digest taken, the report tried, the
// simulated boxes when asked for), hands the station's events to the window
// as tiles and header lines, and stops. Lives on the window's UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimBoxes.h"
#include "station/StationDeskView.h"
#include "station/StationRun.h"

struct DeskSetup {
    std::string image;
    std::vector<std::string> ports;
    bool verify = false;
    uint64_t count = 0;   // 0: no count
    std::string report;   // empty: beside the image, dated
    SimSetup sim;         // enabled: simulated boxes instead of the ports (at least one per port)
};

class CStationDesk : public IStationEvents {
public:
    explicit CStationDesk(IStationDeskView& view);
    ~CStationDesk() override;
    CStationDesk(const CStationDesk&) = delete;
    CStationDesk& operator=(const CStationDesk&) = delete;

    // Starts a run; false (after a message box) when the image cannot be
    // read, no port is given or the report cannot be written.
    bool Start(const DeskSetup& setup);
    // Every box ends; a transfer under way is cancelled (8F 01) and its
    // cartridge gets its report line. SetRunning(false) follows once all
    // have ended.
    void Stop();
    bool Running() const { return m_run != nullptr; }
    // A box is writing or verifying: a stop would cut a cartridge.
    bool Writing() const { return m_run && m_run->Station().Writing(); }
    // The window's clock, once a second: the elapsed time and the rate.
    void Tick();
    // What the last run ended with (as cartloader-cli station's exit status).
    int LastStatus() const { return m_lastStatus; }

    // IStationEvents, UI thread.
    void BoxChanged(size_t box, const BoxState& state, bool event) override;
    void BoxLine(size_t, const std::string&) override {}
    void BoxCartridge(size_t box, const CartridgeRecord& record) override;
    void StationProblem(const std::string& text) override;
    void StationEnded() override;

private:
    void ShowTotals();

    IStationDeskView& m_view;
    std::string m_imageLine;
    std::chrono::steady_clock::time_point m_started;
    BoxCounts m_totals;
    int m_lastStatus = 0;
    std::unique_ptr<CStationRun> m_run;
};
