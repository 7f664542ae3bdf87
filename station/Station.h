// The production station: one CStationBox per port, each on its own thread,
// and on the main thread the console, the live lines, the report and the
// counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/UiLoop.h"
#include "console/Console.h"
#include "station/StationBox.h"

struct StationSettings {
    bool verify = false;  // every cartridge is read back after it is written
    std::string report;   // the file that gets one JSON line per cartridge; empty: none
    uint64_t count = 0;   // stop after this many good cartridges (0: never)
    // Why a device did not open, in the operator's words (empty: not known).
    DescribeOpenFailure describeOpenFailure;
};

class CStation : public IStationSink {
public:
    // `image` is the absolute path, `sha256` its digest; `ports` as opened.
    // The live rows, one per box, are kept on `console`, which outlives the
    // station.
    CStation(StationSettings settings, std::string image, std::string sha256,
             const std::vector<std::string>& ports, CConsole& console);
    ~CStation() override;
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // Runs until stopped (or the count is reached, or no box is left);
    // prints the summary; the exit status.
    int Run();
    // From any thread (Ctrl-C): every box ends at once, a transfer under way
    // is cancelled; `status` is the exit status when one was cut.
    void Stop(int status);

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
    void OnStop(int status);
    void StopAll();
    void OnImageChanged();
    void ShowStatus(size_t box, bool event);
    static std::string StatusText(const BoxStatus& status, bool live);
    static std::string CountsText(const Counts& counts);
    void PrintSummary();

    const StationSettings m_settings;
    const std::string m_image;
    const std::string m_sha256;
    // Main thread.
    CUiLoop m_loop;
    CConsole& m_console;
    std::vector<Box> m_state;
    size_t m_portWidth = 0;
    size_t m_ended = 0;
    uint64_t m_good = 0;
    bool m_stopping = false;
    bool m_interrupted = false;  // a transfer was cut short by the stop
    bool m_troubled = false;     // the image or the report failed
    bool m_imageChanged = false; // no box starts a new cartridge
    int m_stopStatus = 0;
    // Any thread: good cartridges and writes under way, against --count.
    std::atomic<uint64_t> m_claimed{0};
    // After the loop: destroyed first.
    std::vector<std::unique_ptr<CStationBox>> m_boxes;
};
