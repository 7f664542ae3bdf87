#include "sim/CartBox.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "sim/CartBoxImpl.h"

namespace sim {

namespace {

constexpr uint64_t MIB = uint64_t{1} << 20;

uint64_t CapacityOf(const Options& options) {
    switch (options.card) {
        case Card::Sub32:
            return 4 * MIB;
        case Card::Sub64:
            return 8 * MIB;
        case Card::Master:
            return options.masterMiB * MIB;
        case Card::None:
        case Card::Unsupported:
            break;
    }
    return 0;
}

Options Normalized(Options options) {
    options.masterMiB = std::min<uint32_t>(options.masterMiB, 95);
    options.uploadUnits = std::clamp<uint32_t>(options.uploadUnits, 1, 255);
    return options;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string SysError(const char* what) {
    return std::string(what) + ": " + std::system_category().message(errno);
}

}  // namespace

CCartBox::Impl::Impl(Options options)
    : m_options(Normalized(std::move(options))),
      m_capacity(CapacityOf(m_options)),
      m_cartridge(m_capacity),
      m_plan(m_options.faults) {}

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

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        box.m_error = SysError("openpty");
        return false;
    }
    char name[256] = {};
    termios tio{};
    int stop[2] = {-1, -1};
    if (::ttyname_r(slave, name, sizeof name) != 0) {
        box.m_error = "cannot find the name of the pseudo-terminal";
    } else if (::tcgetattr(slave, &tio) != 0) {
        box.m_error = SysError("tcgetattr");
    } else {
        // The loader sees a raw line even before it sets one up itself.
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        if (::tcsetattr(slave, TCSANOW, &tio) != 0) box.m_error = SysError("tcsetattr");
    }
    if (box.m_error.empty() && ::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
        box.m_error = SysError("pipe2");
    }
    if (box.m_error.empty() &&
        (::fcntl(master, F_SETFL, O_NONBLOCK) != 0 || ::fcntl(master, F_SETFD, FD_CLOEXEC) != 0 ||
         ::fcntl(slave, F_SETFD, FD_CLOEXEC) != 0)) {
        box.m_error = SysError("fcntl");
    }
    if (!box.m_error.empty()) {
        CloseFd(master);
        CloseFd(slave);
        CloseFd(stop[0]);
        CloseFd(stop[1]);
        return false;
    }

    box.m_slavePath = name;
    box.m_master = master;
    box.m_ownSlave = slave;
    box.m_stopRead = stop[0];
    box.m_stopWrite = stop[1];
    box.m_started = true;
    box.m_thread = std::thread([&box] { box.Run(); });
    return true;
}

void CCartBox::Stop() {
    Impl& box = *m_impl;
    if (!box.m_thread.joinable()) return;
    const char wake = 1;
    while (::write(box.m_stopWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    box.m_thread.join();
    CloseFd(box.m_master);
    CloseFd(box.m_ownSlave);
    CloseFd(box.m_stopRead);
    CloseFd(box.m_stopWrite);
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

std::vector<uint8_t> CCartBox::Cartridge() const {
    const std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_cartridge.Bytes();
}

uint64_t CCartBox::Capacity() const {
    return m_impl->m_capacity;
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
    while (!m_quit) {
        if (m_halted) {
            Pump(std::nullopt, false);  // only the stop pipe is left to wait for
            continue;
        }
        if (m_pending.empty()) {
            Pump(std::nullopt, false);
            continue;
        }
        const Pending next = m_pending.front();
        if (Clock::now() < next.due) {
            Pump(next.due, false);
            continue;
        }
        m_pending.pop_front();
        {
            const std::lock_guard lock(m_mutex);
            m_frame = m_frames[next.index].bytes;
        }
        Handle(m_frame);
    }
}

}  // namespace sim
