/*
 * Turns stop signals into plain calls on a watcher thread. BlockStopSignals keeps them pending in
 * every thread started later, and the watcher collects them with sigwait from the same set, so the
 * two must go on sharing StopSignals.
 */
#include <pthread.h>
#include <csignal>
#include <thread>

#include "cli/Signals.h"

namespace {

// SIGUSR1 only ends the watcher; it is blocked with the others so that it
// reaches nobody else.
constexpr int kEndWatcher = SIGUSR1;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);  // the terminal closed
    sigaddset(&set, kEndWatcher);
    return set;
}

}  // namespace

void BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct CStopSignals::Watcher {
    std::function<void(int)> onSignal;
    std::thread thread;

    void Run() const {
        const sigset_t set = StopSignals();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || signal == kEndWatcher) return;
            // SIGINT is 2 and gives 130; SIGTERM is 15 and gives 143.
            onSignal(128 + signal);
        }
    }
};

CStopSignals::CStopSignals(std::function<void(int status)> onSignal)
    : m_watcher(std::make_unique<Watcher>()) {
    m_watcher->onSignal = std::move(onSignal);
    m_watcher->thread = std::thread([watcher = m_watcher.get()] { watcher->Run(); });
}

CStopSignals::~CStopSignals() {
    // Sent to the watcher's thread alone; if onSignal is running, the blocked signal stays pending
    // until the next sigwait, so the join waits for that call.
    pthread_kill(m_watcher->thread.native_handle(), kEndWatcher);
    m_watcher->thread.join();
}
