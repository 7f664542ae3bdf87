#include "platform/UiQueue_win.h"

#include <utility>

void CUiQueue::Attach(HWND window) {
    std::lock_guard lock(m_mutex);
    m_window = window;
}

void CUiQueue::Detach() {
    std::lock_guard lock(m_mutex);
    m_window = nullptr;
    m_posted.clear();
}

void CUiQueue::Post(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    if (m_window == nullptr) return;  // the window is gone: nothing may reach it
    m_posted.push_back(std::move(fn));
    if (!m_wakePosted) {
        // Never SendMessage from a worker: the window's thread may be waiting for it.
        m_wakePosted = PostMessageW(m_window, m_wakeMessage, 0, 0) != 0;
    }
}

void CUiQueue::RunPosted() {
    // One at a time and in order: while one runs (a modal box it opens
    // included) the ones after it wait, since no second wake-up is posted
    // until the queue has run dry.
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty()) {
                m_wakePosted = false;
                return;
            }
            fn = std::move(m_posted.front());
            m_posted.pop_front();
        }
        fn();
    }
}
