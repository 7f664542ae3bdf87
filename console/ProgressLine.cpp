/*
 * Keeps one slot per transfer and draws the active ones as a single line. Start, Set and Stop
 * change a slot and redraw at once; Render builds the text anew each time from the slots and the
 * clock. Slots are tracked even when the line is not enabled, but then nothing is written.
 */
#include "console/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "words/Columns.h"
#include "console/Terminal.h"
#include "words/CommandTexts.h"

namespace {

constexpr int kBarWidth = 20;
const std::string kEraseLine = "\r\x1b[K";  // to column 0, clear to the end of the line

// The unit is chosen before rounding, and MiB is the largest: 1536 gives "1.5 KiB", 2 GiB gives
// "2048.0 MiB".
std::string Bytes(double bytes) {
    char text[32];
    if (bytes < 1024.0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else if (bytes < 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    }
    return text;
}

// Rounds before splitting, so 59.6 s becomes "1:00" and not "0:60". There are no hours: 3600 s is
// "60:00".
std::string Duration(double seconds) {
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

CProgressLine::CProgressLine(bool enabled, std::FILE* out) : m_enabled(enabled), m_out(out) {}

// The number returned is the slot's index; slots are not removed, so it stays valid.
int CProgressLine::AddSlot(std::string name) {
    m_slots.push_back(Slot{std::move(name), {}, {}, 0, false, {}});
    return static_cast<int>(m_slots.size()) - 1;
}

void CProgressLine::Start(int slot, std::string label, std::function<uint64_t()> total) {
    Slot& s = m_slots[static_cast<size_t>(slot)];
    s.label = std::move(label);
    s.total = std::move(total);
    s.percent = 0;
    s.active = true;
    s.started = std::chrono::steady_clock::now();
    Show();
}

void CProgressLine::Set(int slot, int percent) {
    Slot& s = m_slots[static_cast<size_t>(slot)];
    // A percentage that comes after Stop must not bring the slot back.
    if (!s.active) return;
    // The clamp also keeps the bar's two lengths in Render from going below zero.
    s.percent = std::clamp(percent, 0, 100);
    Show();
}

void CProgressLine::Stop(int slot) {
    m_slots[static_cast<size_t>(slot)].active = false;
    // Show writes nothing when no slot is active, so the old line has to be erased here first.
    Hide();
    Show();
}

void CProgressLine::Hide() {
    if (!m_enabled || !m_shown) return;
    WriteText(m_out, kEraseLine);
    std::fflush(m_out);
    m_shown = false;
}

void CProgressLine::Show() {
    if (!m_enabled) return;
    std::string line = Render();
    if (line.empty()) return;
    // A line that wrapped could not be redrawn in place.
    const auto columns = static_cast<size_t>(std::max(StderrColumns() - 1, 10));
    line = FitColumns(line, columns);
    WriteText(m_out, kEraseLine + line);
    std::fflush(m_out);
    m_shown = true;
}

std::string CProgressLine::Render() const {
    double done = 0;
    double total = 0;
    double elapsed = 0;
    std::string line;
    int active = 0;
    // Counted in a pass of its own, because one transfer gets a bar and several get a name each.
    for (const Slot& s : m_slots) active += s.active ? 1 : 0;
    if (active == 0) return {};
    for (const Slot& s : m_slots) {
        if (!s.active) continue;
        const auto bytes = static_cast<double>(s.total ? s.total() : 0);
        total += bytes;
        done += bytes * s.percent / 100.0;
        // The longest-running slot sets the time for the shared speed.
        elapsed = std::max(
            elapsed,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count());
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%%", s.percent);
        if (active == 1) {
            // Rounds down: 99 % fills 19 of the 20 places, and the bar is full only at 100 %.
            const int filled = s.percent * kBarWidth / 100;
            line = s.label + " " + percent + " [" + std::string(static_cast<size_t>(filled), '#') +
                   std::string(static_cast<size_t>(kBarWidth - filled), '.') + "]";
        } else {
            const std::string name = s.name.starts_with("/dev/") ? s.name.substr(5) : s.name;
            line += (line.empty() ? "" : "  ") + name + " " + s.label + " " + percent;
        }
    }
    line += "  " + Bytes(done) + " / " + Bytes(total);
    const double speed = elapsed > 0 ? done / elapsed : 0;
    // No speed yet, or a total not known, would mean dividing by zero. For 1 MiB at 50 % after 10
    // s the line ends "512.0 KiB / 1.0 MiB  51.2 KiB/s" and the time left, 0:10.
    if (speed > 0) {
        line += "  " + Bytes(speed) + "/s  " + Say(CommandText::TimeLeft, Duration((total - done) / speed));
    }
    return line;
}
