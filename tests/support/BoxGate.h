// Holds the box's answer to one command until the test opens the gate. The
// box's thread waits in its monitor, after it has taken the frame in and before
// it answers, so a worker that waits for that answer stays where it is (an
// erase may take three minutes) and what the test reads cannot change under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sim/CartBox.h"

class CBoxGate {
public:
    // Makes the box of `options` hold its answer to the first frame that
    // starts with `code`. Call before the box starts.
    void HoldAt(sim::Options& options, uint8_t code) {
        options.monitor = [state = m_state, code](bool fromLoader, const uint8_t* bytes, size_t) {
            if (!fromLoader || bytes[0] != code) return;
            std::unique_lock lock(state->mutex);
            if (state->reached) return;
            state->reached = true;
            state->changed.notify_all();
            // Bounded, so that a test that fails before opening cannot hang the box.
            state->changed.wait_for(lock, std::chrono::minutes(2), [&] { return state->open; });
        };
    }

    // Waits until the box holds the frame; false on timeout.
    bool WaitReached(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, timeout, [&] { return m_state->reached; });
    }

    void Open() {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->open = true;
        }
        m_state->changed.notify_all();
    }

    CBoxGate() = default;
    ~CBoxGate() { Open(); }
    CBoxGate(const CBoxGate&) = delete;
    CBoxGate& operator=(const CBoxGate&) = delete;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;  // the held frame has come
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
