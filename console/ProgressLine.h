// One line on standard error that shows how far the transfers have come:
// percent, bytes, speed and time left, redrawn in place with CR. Shown only
// when standard error is a terminal; log lines are printed around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class CProgressLine {
public:
    // `out` is written only when `enabled`.
    CProgressLine(bool enabled, std::FILE* out);

    // A transfer to show; `name` tells it apart when there are several.
    int AddSlot(std::string name);
    // A new phase of the slot's transfer: `label` such as "download", and the
    // bytes that 100 % stands for (asked at each redraw, 0 while not known).
    void Start(int slot, std::string label, std::function<uint64_t()> total);
    // The percentage the transfer has reached.
    void Set(int slot, int percent);
    // The slot's phase has ended; it no longer shows.
    void Stop(int slot);

    // Take the line off the terminal before other output, and put it back.
    void Hide();
    void Show();

private:
    struct Slot {
        std::string name;
        std::string label;
        std::function<uint64_t()> total;
        int percent = 0;
        bool active = false;
        std::chrono::steady_clock::time_point started;
    };
    std::string Render() const;

    bool m_enabled;
    std::FILE* m_out;
    bool m_shown = false;
    std::vector<Slot> m_slots;
};
