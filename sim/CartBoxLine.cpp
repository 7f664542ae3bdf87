// The box's thread and its end of the line: polling, reading frames in,
// writing replies out, the loader's comings and goings, the paced line.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "sim/CartBoxImpl.h"

namespace sim {

namespace {

// Time that `count` bytes take on a 115200 baud line with 10 bits a byte.
Clock::duration LineTime(size_t count) {
    return std::chrono::nanoseconds(static_cast<int64_t>(count) * 10 * 1'000'000'000 / 115200);
}

}  // namespace

void CCartBox::Impl::Pump(std::optional<Clock::time_point> deadline, bool wantWrite) {
    std::array<pollfd, 2> fds{};
    fds[0] = {m_stopRead, POLLIN, 0};
    fds[1] = {m_master, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    const nfds_t count = m_halted ? 1 : 2;
    timespec limit{};
    timespec* timeout = nullptr;
    if (deadline) {
        const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        timeout = &limit;
    }
    if (::ppoll(fds.data(), count, timeout, nullptr) < 0) {
        if (errno != EINTR) m_quit = true;  // nothing left to wait with
        return;
    }
    if (fds[0].revents != 0) {
        m_quit = true;
        return;
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadInput();
}

bool CCartBox::Impl::WaitUntil(Clock::time_point deadline) {
    while (Running() && Clock::now() < deadline) Pump(deadline, false);
    return Running();
}

void CCartBox::Impl::ReadInput() {
    std::array<uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(m_master, buffer.data(), buffer.size());
        if (got > 0) {
            // The loader is there: from now on its closing shows as a hang-up.
            if (m_ownSlave >= 0) {
                ::close(m_ownSlave);
                m_ownSlave = -1;
            }
            const auto now = Clock::now();
            for (ssize_t i = 0; i < got; ++i) TakeByte(buffer[static_cast<size_t>(i)], now);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        // EIO: no process holds the slave end any more.
        if (m_ownSlave < 0) {
            OnPeerClosed();
        } else {
            HangUp();  // cannot happen while we hold the slave; never spin on it
        }
        return;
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
    size_t index = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_frames.push_back(Frame{bytes, now});
        m_codesSeen.set(bytes[0]);
        index = m_frames.size() - 1;
    }
    m_changed.notify_all();
    m_pending.push_back(Pending{index, due});
    if (m_options.monitor) m_options.monitor(true, bytes.data(), bytes.size());
}

void CCartBox::Impl::OnPeerClosed() {
    m_splitter.Clear();
    ++m_connection;
    // Hold the slave again, so that the master does not report a hang-up
    // until the next loader has come and gone.
    const int fd = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        HangUp();
        return;
    }
    ::tcflush(fd, TCIFLUSH);  // replies that nobody read are not for the next loader
    m_ownSlave = fd;
    {
        const std::lock_guard lock(m_mutex);
        m_peerClosed = true;
    }
    m_changed.notify_all();
    if (m_options.onLineClosed) m_options.onLineClosed();
}

bool CCartBox::Impl::Send(std::span<const uint8_t> bytes) {
    if (m_options.paced && !WaitUntil(m_outFreeAt)) return false;
    const uint64_t connection = m_connection;
    size_t done = 0;
    while (done < bytes.size()) {
        if (!Running() || m_connection != connection) return false;
        const ssize_t put = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            Pump(std::nullopt, true);  // the loader is not reading: wait for room
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            return false;  // the loader's end is gone; the reply is lost
        }
    }
    if (m_options.paced) m_outFreeAt = Clock::now() + LineTime(bytes.size());
    if (m_options.monitor) m_options.monitor(false, bytes.data(), bytes.size());
    return true;
}

void CCartBox::Impl::HangUp() {
    if (m_master >= 0) ::close(m_master);
    if (m_ownSlave >= 0) ::close(m_ownSlave);
    m_master = -1;
    m_ownSlave = -1;
    m_halted = true;
    m_pending.clear();
    if (m_options.onLineClosed) m_options.onLineClosed();
}

}  // namespace sim
