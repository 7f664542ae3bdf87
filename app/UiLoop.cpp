/*
 * Queues functions from any thread and runs them, in order, on the thread that calls RunUntil or
 * RunPending.
 */
#include "app/UiLoop.h"

#include <utility>

void CUiLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(fn));
    }
    m_wake.notify_one();
}

bool CUiLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        RunPending();
        if (done()) return true;
        std::unique_lock lock(m_mutex);
        if (m_queue.empty() &&
            !m_wake.wait_until(lock, deadline, [this] { return !m_queue.empty(); })) {
            lock.unlock();
            // Time is up, but a function posted since the wait ended still runs before done() is
            // asked one last time.
            RunPending();
            return done();
        }
    }
}

void CUiLoop::RunPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        // Taken out whole so that the functions run without the lock and may call Post themselves.
        batch.swap(m_queue);
    }
    for (auto& fn : batch) fn();
}
