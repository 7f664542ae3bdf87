// One loader ready for a download, for the bench: its port open on a box's
// line and the image opened, its events on the shared UI loop. The bench
// times the phases by the events' kinds as they reach the UI thread.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/Loader.h"
#include "core/LoaderEventQueue.h"
#include "core/UiLoop.h"

namespace bench {

class CBenchLoader : private ILoaderEvents {
public:
    // Construct on the thread that runs `loop`.
    CBenchLoader(CUiLoop& loop, const std::string& slavePath, const std::string& imagePath);
    CBenchLoader(const CBenchLoader&) = delete;
    CBenchLoader& operator=(const CBenchLoader&) = delete;

    // Empty when the port is open and the image chosen, else the reason.
    const std::string& Error() const { return m_error; }
    void StartDownload();
    void StartVerify();  // the read-back after a download
    // The transfer started last has ended (its worker is gone).
    bool Ended() const { return m_ended; }
    const TransferOutcome& Outcome() const { return m_loader.Outcome(); }
    bool Succeeded() const { return m_ended && m_loader.Outcome().Succeeded(); }
    int ProgressUpdates() const { return m_progressUpdates; }

    // Called on the UI thread for each log line and each progress value as
    // they arrive. Must not allocate where allocations are being counted.
    std::function<void(const LogLine& line)> onLine;
    std::function<void(int percent)> onProgress;

private:
    void Line(const LogLine& line) override {
        if (onLine) onLine(line);
    }
    void ShowLines() override {}
    void Progress(TransferMode, int percent) override;
    void Commands(bool) override {}
    void TransferEnded(const TransferOutcome&) override { m_ended = true; }

    CLoaderEventQueue m_events;
    CLoader m_loader;
    std::string m_error;
    bool m_ended = false;
    int m_progressUpdates = 0;
};

// Runs `loop` until the transfer of every loader has ended, at most
// `timeout`; false on timeout. `finished`, when given, gets for each loader
// the time its end arrived.
bool RunUntilEnded(CUiLoop& loop, std::span<CBenchLoader* const> loaders, std::chrono::milliseconds timeout,
                   std::vector<std::chrono::steady_clock::time_point>* finished = nullptr);

}  // namespace bench
