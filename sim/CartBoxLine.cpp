// The box's thread and its end of the line: waiting, reading frames in,
// writing replies out, the loader's comings and goings, the paced line.
#include <algorithm>
#include <array>

#include "sim/CartBoxImpl.h"

namespace sim {

namespace {

// Time that `count` bytes take on a 115200 baud line with 10 bits a byte.
Clock::duration LineTime(size_t count) {
    return std::chrono::nanoseconds(static_cast<int64_t>(count) * 10 * 1'000'000'000 / 115200);
}

}  // namespace

void CCartBox::Impl::Pump(std::optional<Clock::time_point> deadline, bool wantWrite, bool idle) {
    if (!m_line->Wait(deadline, wantWrite && !m_halted)) {
        m_quit = true;
        return;
    }
    uint64_t quietAsked = 0;
    if (idle) {
        const std::lock_guard lock(m_mutex);
        quietAsked = m_quietAsked;
    }
    const uint64_t drainAsked = ServeRequests();
    if (!m_halted) ReadInput();
    // Everything the line held has been taken in (or the line is gone), and
    // when idle with nothing new, every frame has had its answer.
    if (drainAsked > 0 || quietAsked > 0) {
        {
            const std::lock_guard lock(m_mutex);
            if (drainAsked > 0) m_drainServed = std::max(m_drainServed, drainAsked);
            if (quietAsked > 0 && m_pending.empty()) {
                m_quietServed = std::max(m_quietServed, quietAsked);
            }
        }
        m_changed.notify_all();
    }
}

uint64_t CCartBox::Impl::ServeRequests() {
    PlugRequest request = PlugRequest::None;
    uint64_t plugAsked = 0;
    uint64_t drainAsked = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_drainAsked > m_drainServed) drainAsked = m_drainAsked;
        if (m_plugAsked > m_plugServed) {
            request = m_plugRequest;
            plugAsked = m_plugAsked;
        }
    }
    if (request != PlugRequest::None) {
        const bool done = request == PlugRequest::Unplug   ? DoUnplug()
                          : request == PlugRequest::Replug ? DoReplug()
                                                           : DoNextSwap();
        {
            const std::lock_guard lock(m_mutex);
            m_plugResult = done;
            m_plugServed = plugAsked;
        }
        m_changed.notify_all();
    }
    return drainAsked;
}

bool CCartBox::Impl::DoUnplug() {
    // Told before the line goes, so that whoever sees the loader fail finds
    // the box unplugged.
    {
        const std::lock_guard lock(m_mutex);
        m_unplugged = true;
    }
    const bool unplugged = m_line->Unplug();
    if (unplugged) {
        m_halted = true;
        m_pending.clear();
        m_splitter.Clear();
        ++m_connection;  // a reply on its way is lost with the device
    }
    {
        const std::lock_guard lock(m_mutex);
        m_unplugged = unplugged;
    }
    m_changed.notify_all();
    return unplugged;
}

bool CCartBox::Impl::DoReplug() {
    std::string error;
    if (!m_line->Replug(error)) return false;
    m_halted = false;
    m_pending.clear();
    m_splitter.Clear();
    m_repeats = {};
    m_uploading = false;
    ++m_connection;
    {
        const std::lock_guard lock(m_mutex);
        m_unplugged = false;
    }
    m_changed.notify_all();
    return true;
}

bool CCartBox::Impl::WaitUntil(Clock::time_point deadline) {
    while (Running() && Clock::now() < deadline) Pump(deadline, false);
    return Running();
}

void CCartBox::Impl::ReadInput() {
    std::array<uint8_t, 4096> buffer{};
    for (;;) {
        const CBoxLine::ReadResult got = m_line->Read(buffer);
        switch (got.taken) {
            case CBoxLine::Taken::Bytes: {
                const auto now = Clock::now();
                for (size_t i = 0; i < got.count; ++i) TakeByte(buffer[i], now);
                continue;
            }
            case CBoxLine::Taken::Nothing:
                return;
            case CBoxLine::Taken::LoaderLeft:
                OnPeerClosed();
                return;
            case CBoxLine::Taken::Failed:
                HangUp();  // never spin on a broken line
                return;
        }
    }
}

void CCartBox::Impl::TakeByte(uint8_t byte, Clock::time_point now) {
    if (m_splitter.AtStart()) m_frameStart = now;
    if (!m_splitter.Add(byte)) return;
    const std::vector<uint8_t>& bytes = m_splitter.Frame();
    Clock::time_point due = now;
    if (m_options.paced) {
        due = std::max(m_frameStart, m_inFreeAt) + LineTime(bytes.size());
        m_inFreeAt = due;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_options.keepHistory) m_frames.push_back(Frame{bytes, now});
        m_codesSeen.set(bytes[0]);
    }
    m_changed.notify_all();
    m_pending.push_back(Pending{bytes, due});
    if (m_options.monitor) m_options.monitor(true, bytes.data(), bytes.size());
}

void CCartBox::Impl::OnPeerClosed() {
    m_splitter.Clear();
    ++m_connection;
    {
        const std::lock_guard lock(m_mutex);
        m_peerClosed = true;
    }
    m_changed.notify_all();
    if (m_options.onLineClosed) m_options.onLineClosed();
}

bool CCartBox::Impl::Send(std::span<const uint8_t> bytes) {
    if (m_options.paced && !WaitUntil(m_outFreeAt)) return false;
    // The adapter's latency timer: what the box says reaches the loader only
    // when the timer runs out.
    if (m_options.latencyMs > 0 && !WaitFor(std::chrono::milliseconds(m_options.latencyMs))) {
        return false;
    }
    const uint64_t connection = m_connection;
    size_t done = 0;
    while (done < bytes.size()) {
        if (!Running() || m_connection != connection) return false;
        size_t put = 0;
        if (!m_line->Write(bytes.subspan(done), &put)) return false;  // the reply is lost
        if (put > 0) {
            done += put;
        } else {
            Pump(std::nullopt, true);  // the loader is not reading: wait for room
        }
    }
    if (m_options.paced) m_outFreeAt = Clock::now() + LineTime(bytes.size());
    if (m_options.monitor) m_options.monitor(false, bytes.data(), bytes.size());
    return true;
}

void CCartBox::Impl::HangUp() {
    m_line->HangUp();
    m_halted = true;
    m_pending.clear();
    if (m_options.onLineClosed) m_options.onLineClosed();
}

}  // namespace sim
