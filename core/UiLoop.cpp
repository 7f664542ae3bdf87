/*
 * Queues functions from any thread under m_mutex and runs them in batches, with the mutex
 * released, on the thread that calls RunUntil or RunPending.
 */
#include "core/UiLoop.h"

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
            // RunPending locks m_mutex itself, and a std::mutex is not recursive, so it must be
            // released first.
            lock.unlock();
            RunPending();
            return done();
        }
    }
}

void CUiLoop::RunPending() {
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) return;
        m_batch.swap(m_queue);
    }
    // A function may post again (to m_queue) but never runs this loop itself.
    for (auto& fn : m_batch) fn();
    m_batch.clear();
}
