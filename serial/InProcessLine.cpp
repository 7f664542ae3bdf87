// The box's end of an in-process line.
#include "serial/InProcessLine.h"

#include <algorithm>

#include "serial/InProcessLineCore.h"

// Gives the simulated box its end of a line whose shared state is a core that the loader's port
// holds too. Wait is the blocking call: the box sleeps there until something changes, then Read
// and Write move bytes through the two rings without waiting. Each change is made under the core's
// mutex, and where the other side may be asleep on it, the matching condition variable is notified
// after the lock is released.
CInProcessLine::CInProcessLine()
    : m_core(std::make_shared<InProcessLineCore>()), m_name(RegisterInProcessLine(m_core)) {}

CInProcessLine::~CInProcessLine() {
    // The name goes first, so no new loader can find the line while it is being hung up. A port
    // already open keeps the core alive through its own shared_ptr.
    UnregisterInProcessLine(m_name);
    HangUp();
}

bool CInProcessLine::Wait(std::optional<std::chrono::steady_clock::time_point> deadline,
                          bool wantRoom) {
    InProcessLineCore& line = *m_core;
    std::unique_lock lock(line.mutex);
    const auto ready = [&] {
        if (line.woken || line.nudged) return true;
        // On a dead line queued data and room count for nothing, so the box sleeps until its
        // deadline, Wake, Nudge or Replug instead of spinning.
        if (line.hungUp || line.unplugged) return false;  // nothing more comes in or goes out
        if (!line.toBox.Empty() || line.loaderLeft) return true;
        // Lets the box move the clock on for a waiting read. With the clock stopped this would
        // hold until the box writes, and Wait would return over and over.
        if (line.loaderReading && !line.clockStopped) return true;
        return wantRoom && (!line.loaderOpen || line.toLoader.Room() > 0);
    };
    if (deadline) {
        line.boxChanged.wait_until(lock, *deadline, ready);
    } else {
        line.boxChanged.wait(lock, ready);
    }
    // Cleared whatever ended the wait, while `woken` stays set.
    line.nudged = false;
    return !line.woken;
}

CInProcessLine::ReadResult CInProcessLine::Read(uint8_t* buffer, size_t capacity) {
    InProcessLineCore& line = *m_core;
    ReadResult result;
    {
        const std::lock_guard lock(line.mutex);
        // The bytes of a loader that has gone come before the news of its going.
        size_t available = line.toBox.Size();
        // A new loader may already have written behind the old one's bytes. With 5 old and 3 new
        // bytes, reads of capacity 4 give 4, then 1, then LoaderLeft, then the 3.
        if (line.loaderLeft) available = line.bytesBeforeLeft;
        if (available > 0) {
            result.count = line.toBox.Take(buffer, std::min(capacity, available));
            result.taken = Taken::Bytes;
            if (line.loaderLeft) line.bytesBeforeLeft -= result.count;
        } else if (line.loaderLeft) {
            line.loaderLeft = false;
            result.taken = Taken::LoaderLeft;
        }
    }
    if (result.count > 0) line.loaderChanged.notify_all();  // room for the loader's writes
    return result;
}

size_t CInProcessLine::Write(const uint8_t* data, size_t count) {
    InProcessLineCore& line = *m_core;
    size_t put = 0;
    {
        const std::lock_guard lock(line.mutex);
        if (line.hungUp || line.unplugged || !line.loaderOpen) return count;  // nobody listens
        put = line.toLoader.Put(data, count);
        // A read on virtual time waits for this flag to drop, not for the ring to fill.
        if (put > 0) line.loaderReading = false;  // the loader's read has its bytes
    }
    if (put > 0) line.loaderChanged.notify_all();
    return put;
}

namespace {

// The line goes dead, hung up or unplugged (`why`): what was on its way is
// lost and the waits at both ends end.
void GoDead(InProcessLineCore& line, bool InProcessLineCore::*why) {
    {
        const std::lock_guard lock(line.mutex);
        line.*why = true;
        line.toLoader.Clear();
        line.toBox.Clear();
        line.loaderLeft = false;
        // Must go to zero with the ring, as Read trusts it not to exceed what is queued.
        line.bytesBeforeLeft = 0;
    }
    line.loaderChanged.notify_all();
    line.boxChanged.notify_all();
}

}  // namespace

void CInProcessLine::HangUp() {
    GoDead(*m_core, &InProcessLineCore::hungUp);
}

void CInProcessLine::Unplug() {
    GoDead(*m_core, &InProcessLineCore::unplugged);
}

void CInProcessLine::Replug() {
    InProcessLineCore& line = *m_core;
    {
        const std::lock_guard lock(line.mutex);
        line.unplugged = false;
        line.hungUp = false;
        // Marks older ports as dead; their destructors then leave the new loader's state alone.
        ++line.plugging;
        line.loaderOpen = false;
        line.loaderSpoke = false;
        line.loaderLeft = false;
        line.bytesBeforeLeft = 0;
        line.cancel = false;
        line.toLoader.Clear();
        line.toBox.Clear();
    }
    line.boxChanged.notify_all();
}

void CInProcessLine::Wake() {
    InProcessLineCore& line = *m_core;
    {
        const std::lock_guard lock(line.mutex);
        line.woken = true;
    }
    line.boxChanged.notify_all();
}

void CInProcessLine::UseVirtualTime() {
    const std::lock_guard lock(m_core->mutex);
    m_core->virtualTime = true;
}

void CInProcessLine::StopTime() {
    const std::lock_guard lock(m_core->mutex);
    m_core->virtualTime = true;
    m_core->clockStopped = true;
}

void CInProcessLine::AdvanceTime(uint32_t ms) {
    InProcessLineCore& line = *m_core;
    {
        const std::lock_guard lock(line.mutex);
        line.virtualNowMs += ms;
        // Signed distance: the clock wraps like a 32-bit tick counter.
        const auto left = static_cast<int32_t>(line.readDeadlineMs - line.virtualNowMs);
        // With a 400 ms wait begun at 4294967200 the deadline wraps to 304: after 100 ms the clock
        // is 4 and 300 are left, after 300 more the read ends.
        if (!line.loaderReading || left > 0) return;
        line.loaderReading = false;  // the read's wait has run out
    }
    line.loaderChanged.notify_all();
}

bool CInProcessLine::LoaderWaiting() const {
    const std::lock_guard lock(m_core->mutex);
    return m_core->loaderReading;
}

void CInProcessLine::Nudge() {
    InProcessLineCore& line = *m_core;
    {
        const std::lock_guard lock(line.mutex);
        // Kept as a flag so that a nudge sent before Wait is not lost; several before one Wait
        // count once.
        line.nudged = true;
    }
    line.boxChanged.notify_all();
}
