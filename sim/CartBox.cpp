/*
 * Runs a simulated box on a thread of its own and lets callers on other threads watch and steer
 * it. Start opens the line and launches Run, which takes in frames, runs due swaps and hands one
 * frame at a time to Handle. Callers read the shared state under m_mutex and sleep on m_changed;
 * their requests go the other way as numbered tickets that the box's thread serves after a nudge.
 * A box starts once, and Stop joins the thread before it closes the line and saves.
 */
#include "sim/CartBox.h"

#include <algorithm>
#include <utility>

#include "sim/CartBoxImpl.h"

namespace sim {

namespace {

constexpr uint64_t MIB = uint64_t{1} << 20;

// Keeps both values inside the one byte that carries them on the wire: 32 + 95 gives an upload
// status of 127, and 255 is the largest unit count. At least 1 unit, because a packet header with
// 0 ends the upload.
Options Normalized(Options options) {
    options.masterMiB = std::min<uint32_t>(options.masterMiB, 95);
    options.uploadUnits = std::clamp<uint32_t>(options.uploadUnits, 1, 255);
    return options;
}

}  // namespace

uint64_t CapacityOf(Card card, uint32_t masterMiB) {
    switch (card) {
        case Card::Sub32:
            return 4 * MIB;
        case Card::Sub64:
            return 8 * MIB;
        case Card::Master:
            return uint64_t{masterMiB} * MIB;
        case Card::None:
        case Card::Unsupported:
            break;
    }
    return 0;
}

std::unique_ptr<CBoxLine> OpenBoxLine(Link link, bool pluggable, std::string& error) {
    switch (link) {
        case Link::Default:
            return HasPseudoTerminals() ? OpenPtyLine(pluggable, error) : OpenInProcessBoxLine();
        case Link::PseudoTerminal:
            return OpenPtyLine(pluggable, error);
        case Link::InProcess:
            break;
    }
    return OpenInProcessBoxLine();
}

// Members are initialised in the order Impl declares them, m_options first, so the cartridge and
// the fault plan are built from the normalised options and not from the moved-from parameter.
CCartBox::Impl::Impl(Options options)
    : m_options(Normalized(std::move(options))),
      m_cartridge(CapacityOf(m_options.card, m_options.masterMiB)),
      m_plan(m_options.faults) {
    if (m_options.card != Card::None) Insert(m_options.card, m_options.masterMiB);
}

CCartBox::CCartBox(Options options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

CCartBox::~CCartBox() {
    Stop();
}

bool CCartBox::Start() {
    Impl& box = *m_impl;
    if (box.m_started) {
        box.m_error = "the box has already been started";
        return false;
    }
    if (!box.m_options.cartridgePath.empty() &&
        !box.m_cartridge.Load(box.m_options.cartridgePath, box.m_error)) {
        return false;
    }

    box.m_line = OpenBoxLine(box.m_options.link, box.m_options.pluggable, box.m_error);
    if (!box.m_line) return false;
    if (box.m_options.stoppedClock && !box.m_line->StopTime()) {
        box.m_line.reset();
        box.m_error = "the loader's clock stops only on the in-process line";
        return false;
    }
    box.m_slavePath = box.m_line->Name();
    box.m_started = true;
    // Started last, because the thread uses the line and the options without a lock. The reference
    // stays valid: Impl lives on the heap and the destructor joins the thread.
    box.m_thread = std::thread([&box] { box.Run(); });
    return true;
}

void CCartBox::Stop() {
    Impl& box = *m_impl;
    if (!box.m_thread.joinable()) return;
    box.m_line->Wake();
    box.m_thread.join();
    {
        // Set under the mutex so that a waiter that has just found m_stopped false cannot miss the
        // notification and sleep on.
        const std::lock_guard lock(box.m_mutex);
        box.m_stopped = true;
    }
    box.m_changed.notify_all();
    box.m_line.reset();  // the loader sees a hang-up
    // A download that never ended still leaves its blocks in the cartridge.
    if (box.m_dirty) box.Persist();
}

const std::string& CCartBox::SlavePath() const {
    return m_impl->m_slavePath;
}

const std::string& CCartBox::Error() const {
    return m_impl->m_error;
}

std::vector<Frame> CCartBox::Frames() const {
    const std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_frames;
}

bool CCartBox::WaitForFrames(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->m_mutex);
    return m_impl->m_changed.wait_for(lock, timeout,
                                      [&] { return m_impl->m_frames.size() >= count; });
}

bool CCartBox::WaitForCommand(uint8_t code, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->m_mutex);
    return m_impl->m_changed.wait_for(lock, timeout,
                                      [&] { return m_impl->m_codesSeen.test(code); });
}

// Takes a ticket from the asked counter and waits until the served counter reaches it; the member
// pointers let drain and quiet requests share the code. If two callers hold tickets 3 and 4, a
// served count of 4 releases both. A stopped box counts as having served everything.
bool CCartBox::Impl::WaitServed(uint64_t Impl::*asked, const uint64_t Impl::*served,
                                std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable() || m_stopped) return true;  // nothing comes in any more
    const uint64_t ticket = ++(this->*asked);
    // Released so that the box's thread, woken by the nudge, can take the mutex to serve the
    // request.
    lock.unlock();
    m_line->Nudge();
    lock.lock();
    return m_changed.wait_for(lock, timeout, [&] { return this->*served >= ticket || m_stopped; });
}

bool CCartBox::WaitDrained(std::chrono::milliseconds timeout) const {
    return m_impl->WaitServed(&Impl::m_drainAsked, &Impl::m_drainServed, timeout);
}

bool CCartBox::WaitAnswered(std::chrono::milliseconds timeout) const {
    return m_impl->WaitServed(&Impl::m_quietAsked, &Impl::m_quietServed, timeout);
}

// Waits without a timeout until the box's thread has carried out the request. It must not be
// called on that thread, for instance from a monitor callback, or it would wait for itself.
bool CCartBox::Impl::AskPlug(PlugRequest request) {
    Impl& box = *this;
    std::unique_lock lock(box.m_mutex);
    if (!box.m_thread.joinable() || box.m_stopped) return false;
    box.m_plugRequest = request;
    const uint64_t ticket = ++box.m_plugAsked;
    lock.unlock();
    box.m_line->Nudge();
    lock.lock();
    box.m_changed.wait(lock, [&] { return box.m_plugServed >= ticket || box.m_stopped; });
    return box.m_plugServed >= ticket && box.m_plugResult;
}

bool CCartBox::Unplug() {
    return m_impl->AskPlug(Impl::PlugRequest::Unplug);
}

bool CCartBox::Replug() {
    return m_impl->AskPlug(Impl::PlugRequest::Replug);
}

bool CCartBox::RunNextSwap() {
    return m_impl->AskPlug(Impl::PlugRequest::NextSwap);
}

bool CCartBox::Unplugged() const {
    const std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_unplugged;
}

bool CCartBox::WaitUnplugged(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->m_mutex);
    return m_impl->m_changed.wait_for(lock, timeout, [&] { return m_impl->m_unplugged; });
}

std::vector<uint8_t> CCartBox::Cartridge() const {
    const std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_cartridge.Bytes();
}

uint64_t CCartBox::Capacity() const {
    const std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_capacity;
}

std::vector<Insertion> CCartBox::Insertions() const {
    const std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_insertions;
}

bool CCartBox::WaitSwapsDone(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->m_mutex);
    return m_impl->m_changed.wait_for(lock, timeout, [&] { return m_impl->m_swapsDone; });
}

bool CCartBox::PeerClosed() const {
    const std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_peerClosed;
}

bool CCartBox::WaitPeerClosed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->m_mutex);
    return m_impl->m_changed.wait_for(lock, timeout, [&] { return m_impl->m_peerClosed; });
}

void CCartBox::Impl::Run() {
    StartSwaps();
    while (!m_quit) {
        if (!m_halted) RunDueSwap();
        if (m_halted || m_pending.empty()) {
            // Idle: when halted, only the stop pipe is left to wait for;
            // otherwise until the next swap is due. A WaitAnswered whose nudge
            // an earlier wait took is answered at once.
            std::optional<Clock::time_point> until = m_halted ? std::nullopt : m_swapDue;
            {
                const std::lock_guard lock(m_mutex);
                if (m_quietAsked > m_quietServed) until = Clock::now();
            }
            Pump(until, false, true);
            continue;
        }
        const Clock::time_point due = m_pending.front().due;
        if (Clock::now() < due) {
            // A swap may fall due before the paced frame: with the frame due in 8 ms and a swap in
            // 3, the wait ends after 3 at the latest. The box is not idle here, as a frame is
            // still unanswered.
            Pump(m_swapDue ? std::min(due, *m_swapDue) : due, false);
            continue;
        }
        // The swap takes the bytes out of the queue before their entry is dropped. Handle may take
        // in more frames while it waits; those go to m_pending and leave m_frame alone.
        m_frame.swap(m_pending.front().bytes);
        m_pending.pop_front();
        Handle(m_frame);
    }
}

}  // namespace sim
