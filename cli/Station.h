// The production station: one CStationBox per port, each on its own thread,
// and on the main thread the console, the live lines, the report, the counts
// and Ctrl-C.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/UiLoop.h"
#include "cli/Options.h"
#include "cli/Signals.h"
#include "cli/StationBox.h"
#include "cli/StatusBoard.h"

class CStation : public IStationSink {
public:
    // `image` is the absolute path, `sha256` its digest; `ports` as opened.
    CStation(const Options& options, std::string image, std::string sha256,
             const std::vector<std::string>& ports);
    ~CStation() override;
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // Runs until Ctrl-C (or the count is reached, or no box is left); prints
    // the summary; the exit status.
    int Run();

    // IStationSink, from the boxes' threads.
    void BoxLog(size_t box, std::string line) override;
    void BoxStatusChanged(size_t box, BoxStatus status) override;
    void BoxCartridge(size_t box, CartridgeRecord record) override;
    bool ClaimWrite() override;
    void ReturnWrite() override;
    void BoxEnded(size_t box) override;

private:
    struct Counts {
        uint64_t good = 0;
        uint64_t failed = 0;
        uint64_t interrupted = 0;
        uint64_t refused = 0;
        void Add(const Counts& other);
    };
    struct Box {
        std::string port;
        std::string prefix;
        BoxStatus status;
        Counts counts;
        bool ended = false;
    };

    void OnCartridge(size_t box, const CartridgeRecord& record);
    void OnStopSignal(int status);
    void StopAll();
    void ShowStatus(size_t box, bool event);
    static std::string StatusText(const BoxStatus& status, bool live);
    static std::string CountsText(const Counts& counts);
    void PrintSummary();

    const Options& m_options;
    const std::string m_image;
    const std::string m_sha256;
    // Main thread.
    CUiLoop m_loop;
    CStationConsole m_console;
    std::vector<Box> m_state;
    size_t m_portWidth = 0;
    size_t m_ended = 0;
    uint64_t m_good = 0;
    bool m_stopping = false;
    bool m_interrupted = false;  // a transfer was cut short by the stop
    bool m_troubled = false;     // a port or the report failed
    int m_stopStatus = 0;
    // Any thread: good cartridges and writes under way, against --count.
    std::atomic<uint64_t> m_claimed{0};
    // After the loop, before the signal watcher: destroyed first.
    std::vector<std::unique_ptr<CStationBox>> m_boxes;
    std::unique_ptr<CStopSignals> m_signals;
};

// The station on `ports` (each opened as a port, or a simulated box's line).
int RunStationOn(const Options& options, const std::vector<std::string>& ports);
