// Work handed to a window's thread from any thread: kept in order in a queue
// that one private message, posted to the window, drains on its thread.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

class CUiQueue {
public:
    // The window's own message that wakes it to run what was posted.
    explicit CUiQueue(UINT wakeMessage) : m_wakeMessage(wakeMessage) {}

    // Once the window exists (WM_CREATE): posts reach it from now on.
    void Attach(HWND window);
    // WM_DESTROY: nothing reaches the window any more; what waits is dropped.
    void Detach();
    // Any thread. Never blocks on the window's thread.
    void Post(std::function<void()> fn);
    // The wake message: runs what was posted, in order.
    void RunPosted();

private:
    const UINT m_wakeMessage;
    std::mutex m_mutex;  // guards the three below
    HWND m_window = nullptr;
    bool m_wakePosted = false;
    std::deque<std::function<void()>> m_posted;
};
