/*
 * Turns each event into a closure holding copies of its arguments and posts it, so the caller
 * never waits for the front end. The closures share the anchor, not the queue, and look up the
 * target only when they run.
 */
#include "core/LoaderEventQueue.h"

#include <utility>

CLoaderEventQueue::CLoaderEventQueue(ILoaderEvents& target, PostToUi post)
    : m_anchor(std::make_shared<Anchor>()), m_post(std::move(post)) {
    m_anchor->target = &target;
}

CLoaderEventQueue::~CLoaderEventQueue() {
    const std::lock_guard lock(m_anchor->mutex);
    m_anchor->target = nullptr;
}

template <typename Fn>
void CLoaderEventQueue::Deliver(Fn fn) {
    m_post([anchor = m_anchor, fn = std::move(fn)] {
        ILoaderEvents* target = nullptr;
        {
            const std::lock_guard lock(anchor->mutex);
            target = anchor->target;
        }
        // Called with the lock released, so a handler may destroy the queue without deadlocking on
        // the anchor's mutex.
        if (target != nullptr) fn(*target);
    });
}

void CLoaderEventQueue::Line(const LogLine& line) {
    Deliver([line](ILoaderEvents& target) { target.Line(line); });
}

void CLoaderEventQueue::ShowLines() {
    Deliver([](ILoaderEvents& target) { target.ShowLines(); });
}

void CLoaderEventQueue::Progress(TransferMode phase, int percent) {
    // Values 41, 41, 42 post twice. The initial -1 lets a first 0 through.
    if (m_lastProgress.exchange(percent) == percent) return;
    Deliver([phase, percent](ILoaderEvents& target) { target.Progress(phase, percent); });
}

void CLoaderEventQueue::Commands(bool enabled) {
    // The front end's progress returns to 0 with Commands, so a following 0 would change nothing
    // and is dropped.
    m_lastProgress.store(0);
    Deliver([enabled](ILoaderEvents& target) { target.Commands(enabled); });
}

void CLoaderEventQueue::TransferEnded(const TransferOutcome& outcome) {
    Deliver([outcome](ILoaderEvents& target) { target.TransferEnded(outcome); });
}

void CLoaderEventQueue::PortGone() {
    Deliver([](ILoaderEvents& target) { target.PortGone(); });
}
