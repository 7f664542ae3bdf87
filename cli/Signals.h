// Ctrl-C (SIGINT) and SIGTERM, taken by a thread of their own and handed on as
// an ordinary call: no work happens in a signal handler.
#pragma once

#include <functional>
#include <memory>

// Blocks the stop signals in the calling thread and so in every thread it
// starts later. Call first in main, before any thread exists.
void BlockStopSignals();

class CStopSignals {
public:
    // Starts the watcher thread. `onSignal` runs on it, once per signal, with
    // the exit status that the signal calls for (128 + its number).
    explicit CStopSignals(std::function<void(int status)> onSignal);
    // Ends the watcher thread; no call of `onSignal` runs afterwards.
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

private:
    struct Watcher;
    std::unique_ptr<Watcher> m_watcher;
};
