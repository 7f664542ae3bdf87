// Hands a loader's events to the front end's own thread, in the order they
// were made: the loader calls this queue on whatever thread acts, the front
// end's ILoaderEvents is called on its thread only. A progress value that
// changes nothing is dropped, so a transfer posts per percent, not per block.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/LoaderEvents.h"

class CLoaderEventQueue : public ILoaderEvents {
public:
    // `target` gets the events on the thread that runs what `post` posts; it
    // must outlive this queue. Construct and destroy on that thread: what is
    // still under way when the queue goes is dropped.
    CLoaderEventQueue(ILoaderEvents& target, PostToUi post);
    ~CLoaderEventQueue() override;
    CLoaderEventQueue(const CLoaderEventQueue&) = delete;
    CLoaderEventQueue& operator=(const CLoaderEventQueue&) = delete;

    void Line(const LogLine& line) override;
    void ShowLines() override;
    void Progress(TransferMode phase, int percent) override;
    void Commands(bool enabled) override;
    void TransferEnded(const TransferOutcome& outcome) override;
    void PortGone() override;

private:
    // Shared with what is posted, so that an event that arrives after the
    // queue is gone finds no target and does nothing.
    struct Anchor {
        std::mutex mutex;
        ILoaderEvents* target = nullptr;
    };
    template <typename Fn>
    void Deliver(Fn fn);

    std::shared_ptr<Anchor> m_anchor;
    PostToUi m_post;
    std::atomic<int> m_lastProgress{-1};
};
