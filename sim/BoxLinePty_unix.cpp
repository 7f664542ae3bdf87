// The box on the master end of a pseudo-terminal; the loader opens the slave.
// The box holds the slave itself until the loader's first byte and again after
// the loader has closed it, so that the master reports a hang-up only when a
// loader that was there has gone. A self-pipe stops the box's waits.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "sim/BoxLine.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string SysError(const char* what) {
    return std::string(what) + ": " + std::system_category().message(errno);
}

class CPtyLine final : public CBoxLine {
public:
    CPtyLine(std::string slavePath, int master, int slave, int stopRead, int stopWrite)
        : m_slavePath(std::move(slavePath)),
          m_master(master),
          m_ownSlave(slave),
          m_stopRead(stopRead),
          m_stopWrite(stopWrite) {}
    ~CPtyLine() override {
        CloseFd(m_master);
        CloseFd(m_ownSlave);
        CloseFd(m_stopRead);
        CloseFd(m_stopWrite);
    }
    CPtyLine(const CPtyLine&) = delete;
    CPtyLine& operator=(const CPtyLine&) = delete;

    [[nodiscard]] const std::string& Name() const override { return m_slavePath; }
    bool Wait(std::optional<Clock::time_point> deadline, bool wantRoom) override;
    ReadResult Read(std::span<uint8_t> buffer) override;
    bool Write(std::span<const uint8_t> bytes, size_t* written) override;
    void HangUp() override {
        CloseFd(m_master);
        CloseFd(m_ownSlave);
    }
    void Wake() override {
        const char wake = 1;
        while (::write(m_stopWrite, &wake, 1) < 0 && errno == EINTR) {
        }
    }

private:
    std::string m_slavePath;
    int m_master = -1;
    int m_ownSlave = -1;  // held until the loader's first byte, and again after it closes
    int m_stopRead = -1;  // the stop pipe: Wake writes, Wait polls
    int m_stopWrite = -1;
};

bool CPtyLine::Wait(std::optional<Clock::time_point> deadline, bool wantRoom) {
    std::array<pollfd, 2> fds{};
    fds[0] = {m_stopRead, POLLIN, 0};
    fds[1] = {m_master, static_cast<short>(POLLIN | (wantRoom ? POLLOUT : 0)), 0};
    const nfds_t count = m_master >= 0 ? 2 : 1;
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
        return errno == EINTR;  // otherwise nothing is left to wait with
    }
    return fds[0].revents == 0;
}

CBoxLine::ReadResult CPtyLine::Read(std::span<uint8_t> buffer) {
    if (m_master < 0) return {};
    for (;;) {
        const ssize_t got = ::read(m_master, buffer.data(), buffer.size());
        if (got > 0) {
            // The loader is there: from now on its closing shows as a hang-up.
            CloseFd(m_ownSlave);
            return {Taken::Bytes, static_cast<size_t>(got)};
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return {};
        // EIO: no process holds the slave end any more.
        if (m_ownSlave >= 0) return {Taken::Failed, 0};  // cannot be while we hold it
        // Hold the slave again, so that the master does not report a hang-up
        // until the next loader has come and gone.
        const int fd = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return {Taken::Failed, 0};
        ::tcflush(fd, TCIFLUSH);  // replies that nobody read are not for the next loader
        m_ownSlave = fd;
        return {Taken::LoaderLeft, 0};
    }
}

bool CPtyLine::Write(std::span<const uint8_t> bytes, size_t* written) {
    *written = 0;
    if (m_master < 0) return false;
    for (;;) {
        const ssize_t put = ::write(m_master, bytes.data(), bytes.size());
        if (put >= 0) {
            *written = static_cast<size_t>(put);
            return true;
        }
        if (errno == EINTR) continue;
        return errno == EAGAIN;  // full: the loader is not reading; else its end is gone
    }
}

}  // namespace

bool HasPseudoTerminals() {
    return true;
}

std::unique_ptr<CBoxLine> OpenPtyLine(std::string& error) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = SysError("openpty");
        return nullptr;
    }
    char name[256] = {};
    termios tio{};
    int stop[2] = {-1, -1};
    if (::ttyname_r(slave, name, sizeof name) != 0) {
        error = "cannot find the name of the pseudo-terminal";
    } else if (::tcgetattr(slave, &tio) != 0) {
        error = SysError("tcgetattr");
    } else {
        // The loader sees a raw line even before it sets one up itself.
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        if (::tcsetattr(slave, TCSANOW, &tio) != 0) error = SysError("tcsetattr");
    }
    if (error.empty() && ::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = SysError("pipe2");
    }
    if (error.empty() &&
        (::fcntl(master, F_SETFL, O_NONBLOCK) != 0 || ::fcntl(master, F_SETFD, FD_CLOEXEC) != 0 ||
         ::fcntl(slave, F_SETFD, FD_CLOEXEC) != 0)) {
        error = SysError("fcntl");
    }
    if (!error.empty()) {
        CloseFd(master);
        CloseFd(slave);
        CloseFd(stop[0]);
        CloseFd(stop[1]);
        return nullptr;
    }
    return std::make_unique<CPtyLine>(name, master, slave, stop[0], stop[1]);
}

}  // namespace sim
