#include "protocol/PortSearch.h"

#include <utility>

// Lives until both the search's post and the UI thread are done with it; only
// the UI thread reads or writes its fields.
struct CPortSearch::Delivery {
    CPortSearch* search;  // null once the search is gone: the answers go nowhere
    Answers answers;
};

CPortSearch::CPortSearch(PostToUi post) : m_post(std::move(post)) {}

CPortSearch::~CPortSearch() {
    if (m_delivery) m_delivery->search = nullptr;
    if (m_thread.joinable()) m_thread.join();
}

bool CPortSearch::Start(Answers answers) {
    if (m_running) return false;
    // The thread of the last search has posted its answers and is ending.
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    m_delivery = std::make_shared<Delivery>(Delivery{this, std::move(answers)});
    m_thread = std::thread([post = m_post, delivery = m_delivery] {
        std::vector<PortAnswer> found = AskPorts(DiscoveryCandidates());
        post([delivery, found = std::move(found)] {
            if (delivery->search == nullptr) return;
            delivery->search->m_running = false;
            delivery->search->m_delivery.reset();
            // Last: the front end may start the next search from here.
            delivery->answers(found);
        });
    });
    return true;
}
