// The station window without its toolkit: starts a run on the set-up the
// window holds (CStationRun), remembers its ports, hands the station's events
// to the window as tiles and header lines, searches for boxes off the UI
// thread, and decides what Stop and the close box do while boxes write (the
// question first). While report lines cannot be written it says so and lets
// the operator name another file; lines that no file took when the run ends
// are kept (a new run waits, closing asks) until one does. Lives on the window's UI thread; both windows, the Qt one
// and the Win32 one, draw what it tells them and pass it the operator's clicks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "protocol/PortSearch.h"
#include "station/StationRun.h"
#include "station/StationWindowView.h"
#include "words/WindowTexts.h"

class CStationWindowController : public IStationEvents {
public:
    explicit CStationWindowController(IStationWindowView& view);
    ~CStationWindowController() override;  // a run under way stops, its boxes end
    CStationWindowController(const CStationWindowController&) = delete;
    CStationWindowController& operator=(const CStationWindowController&) = delete;

    // Start, as the button does: a run on the view's set-up (its report by
    // default beside the image); once it has started, its checked ports are
    // remembered. While a search is under way, the run starts once the
    // search has checked what it found. False when no run began now (a
    // message box says why, or the search is awaited).
    bool Start();
    // The operator's Stop. A stop that would cut a cartridge being written
    // asks first (WindowText::CutQuestion): Yes stops every box, No keeps them going.
    void RequestStop();
    // The window's close box: true when the window may close now (no run,
    // or it ended while the question was open). Otherwise the run goes on
    // (No), or every box stops and CloseWindow follows once all have ended.
    bool RequestClose();
    // Every box ends now, without a question: a transfer under way is cut
    // (8F 01) and its cartridge gets its report line. RunState::Ready
    // follows once all have ended.
    void Stop();
    // "Find boxes": every port present asked, off the UI thread; the ports
    // where a box answers are checked, and the notice says which.
    void FindBoxes();
    // "Report to another file": while report lines are held, the operator
    // names another file (ChooseReportFile); the kept lines go there first,
    // in order, then every later one.
    void ChooseOtherReport();

    bool Running() const { return m_run != nullptr; }
    bool Searching() const { return m_search.Running(); }
    // A box is writing or verifying: a stop would cut a cartridge.
    bool Writing() const { return m_run && m_run->Station().Writing(); }
    // The window's clock, once a second: the elapsed time and the rate.
    void Tick();
    // What the last run ended with (as cartloader-cli station's exit status).
    int LastStatus() const { return m_lastStatus; }
    // Report lines in no file yet: the run's, or those of the last run,
    // which the window keeps until a file takes them.
    size_t UnwrittenLines() const;

    // IStationEvents, UI thread.
    void BoxChanged(size_t box, const BoxState& state, bool event) override;
    void BoxLine(size_t, const std::string&) override {}
    void BoxCartridge(size_t box, const CartridgeRecord& record) override;
    void StationProblem(const std::string& text) override;
    void ReportChanged(const ReportNews& news) override;
    void StationEnded() override;

private:
    // True when the stop may go on: nothing would be cut, or the operator
    // said Yes.
    bool StopAgreed();
    void StopBoxes();
    void ShowTotals();
    void Ended();
    // The writer of the run's report, or the last run's that keeps lines; null: none.
    CReportWriter* Report() const;
    // "N report lines are not written yet (path: reason)" with `id`'s words.
    std::string KeptLinesText(WindowText id) const;

    IStationWindowView& m_view;
    std::unique_ptr<CStationRun> m_run;
    // The last run's report while it keeps lines that no file took yet.
    std::shared_ptr<CReportWriter> m_keptReport;
    bool m_verify = false;         // the run's set-up, for its line
    std::string m_imageText;
    std::string m_imageLine;
    std::chrono::steady_clock::time_point m_started;
    std::optional<std::chrono::steady_clock::time_point> m_endedAt;  // the clock stops as the run ends
    BoxCounts m_totals;
    uint64_t m_count = 0;          // the run's count (0: none)
    int m_lastStatus = 0;
    bool m_stopping = false;       // the run ends because it was stopped
    bool m_closeWhenEnded = false; // the window closes once the run has ended
    bool m_troubleShown = false;   // the station said what went wrong in the notice
    bool m_startWhenFound = false; // Start came during a search
    CPortSearch m_search;          // last: it ends first, and delivers nothing then
};
