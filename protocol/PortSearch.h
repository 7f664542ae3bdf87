// The search for boxes (PortDiscovery.h: every searchable port asked at once)
// on a thread of its own, so that the front end's UI thread never waits the
// half second a silent port takes; the answers reach the UI thread through
// the front end's post function. The station windows' "Find boxes" and the
// command line's --port auto and --port all use it (the command line waits
// for the answers).
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/PortDiscovery.h"
#include "protocol/PostToUi.h"

class CPortSearch {
public:
    // On the UI thread, with the answers of every port asked, in the order of
    // DiscoveryCandidates() (none when no port is present).
    using Answers = std::function<void(const std::vector<PortAnswer>& answers)>;

    explicit CPortSearch(PostToUi post);
    // Waits for a search under way to end; its answers are not delivered.
    ~CPortSearch();
    CPortSearch(const CPortSearch&) = delete;
    CPortSearch& operator=(const CPortSearch&) = delete;

    // Starts a search, unless one is under way (false). Returns at once;
    // `answers` runs later, on the UI thread, through the post function.
    bool Start(Answers answers);
    // A search was started and its answers have not been delivered yet.
    bool Running() const { return m_running; }

private:
    struct Delivery;  // what the search thread's post carries to the UI thread

    const PostToUi m_post;
    bool m_running = false;              // UI thread
    std::shared_ptr<Delivery> m_delivery;  // the search under way's
    std::thread m_thread;
};
