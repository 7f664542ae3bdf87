// A UI thread for front ends without a window system (the command line, the
// tests): functions posted from any thread run on the thread that calls Run*,
// one at a time, in the order posted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class CUiLoop {
public:
    void Post(std::function<void()> fn);
    // Runs posted functions until `done()` is true (checked before each wait)
    // or `timeout` passes; returns done().
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::hours(24));
    // Runs whatever is queued now, without waiting.
    void RunPending();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::deque<std::function<void()>> m_batch;  // what RunPending runs; kept to reuse its memory
};
