// The box on the master end of a pseudo-terminal; the loader opens the slave.
// The box holds the slave itself until the loader's first byte and again after
// the loader has closed it, so that the master reports a hang-up only when a
// loader that was there has gone. A self-pipe stops the box's waits, another
// one nudges them. A pluggable line is named by a symbolic link in a folder
// of its own: unplugging closes the pty and removes the link, replugging makes
// a new pty and points the link at it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// A new pty, raw at 115200 baud from the start, so that the loader sees a raw
// line even before it sets one up itself. Both ends non-blocking, close-on-exec.
bool OpenRawPty(int* master, int* slave, std::string* name, std::string& error) {
    *master = -1;
    *slave = -1;
    if (::openpty(master, slave, nullptr, nullptr, nullptr) != 0) {
        error = SysError("openpty");
        return false;
    }
    char path[256] = {};
    termios tio{};
    if (::ttyname_r(*slave, path, sizeof path) != 0) {
        error = "cannot find the name of the pseudo-terminal";
    } else if (::tcgetattr(*slave, &tio) != 0) {
        error = SysError("tcgetattr");
    } else {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        if (::tcsetattr(*slave, TCSANOW, &tio) != 0) error = SysError("tcsetattr");
    }
    if (error.empty() && (::fcntl(*master, F_SETFL, O_NONBLOCK) != 0 ||
                          ::fcntl(*master, F_SETFD, FD_CLOEXEC) != 0 ||
                          ::fcntl(*slave, F_SETFD, FD_CLOEXEC) != 0)) {
        error = SysError("fcntl");
    }
    if (!error.empty()) {
        CloseFd(*master);
        CloseFd(*slave);
        return false;
    }
    *name = path;
    return true;
}

// Points `link` at `target` in one step (a reader never finds it missing).
bool PointLink(const std::string& link, const std::string& target, std::string& error) {
    const std::string fresh = link + ".new";
    (void)::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link.c_str()) != 0) {
        error = SysError("symlink");
        (void)::unlink(fresh.c_str());
        return false;
    }
    return true;
}

class CPtyLine final : public CBoxLine {
public:
    CPtyLine(std::string name, int master, int slave, int stopRead, int stopWrite, int nudgeRead,
             int nudgeWrite)
        : m_name(std::move(name)),
          m_master(master),
          m_ownSlave(slave),
          m_stopRead(stopRead),
          m_stopWrite(stopWrite),
          m_nudgeRead(nudgeRead),
          m_nudgeWrite(nudgeWrite) {}
    ~CPtyLine() override {
        CloseFd(m_master);
        CloseFd(m_ownSlave);
        CloseFd(m_stopRead);
        CloseFd(m_stopWrite);
        CloseFd(m_nudgeRead);
        CloseFd(m_nudgeWrite);
        if (!m_folder.empty()) {
            (void)::unlink(m_name.c_str());
            (void)::rmdir(m_folder.c_str());
        }
    }
    CPtyLine(const CPtyLine&) = delete;
    CPtyLine& operator=(const CPtyLine&) = delete;

    // Names the line by a link in a new folder, for Unplug and Replug.
    bool MakePluggable(std::string& error);

    [[nodiscard]] const std::string& Name() const override { return m_name; }
    bool Wait(std::optional<Clock::time_point> deadline, bool wantRoom) override;
    ReadResult Read(std::span<uint8_t> buffer) override;
    bool Write(std::span<const uint8_t> bytes, size_t* written) override;
    void HangUp() override {
        CloseFd(m_master);
        CloseFd(m_ownSlave);
    }
    bool Unplug() override {
        if (m_folder.empty()) return false;
        HangUp();
        (void)::unlink(m_name.c_str());
        return true;
    }
    bool Replug(std::string& error) override;
    void Wake() override { Poke(m_stopWrite); }
    void Nudge() override { Poke(m_nudgeWrite); }

private:
    static void Poke(int fd) {
        const char byte = 1;
        // A full pipe (EAGAIN) is already poked.
        while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    std::string m_name;    // the slave's path, or the link to it
    std::string m_folder;  // the link's folder; empty: not pluggable
    int m_master = -1;
    int m_ownSlave = -1;  // held until the loader's first byte, and again after it closes
    int m_stopRead = -1;  // the stop pipe: Wake writes, Wait polls
    int m_stopWrite = -1;
    int m_nudgeRead = -1;  // the nudge pipe: Nudge writes, Wait polls and empties
    int m_nudgeWrite = -1;
};

bool CPtyLine::MakePluggable(std::string& error) {
    const char* base = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): read only
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                         "/cartbox-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        error = SysError("mkdtemp");
        return false;
    }
    const std::string link = folder + "/tty";
    if (!PointLink(link, m_name, error)) {
        (void)::rmdir(folder.c_str());
        return false;
    }
    m_folder = folder;
    m_name = link;
    return true;
}

bool CPtyLine::Replug(std::string& error) {
    if (m_folder.empty()) {
        error = "this line cannot be unplugged";
        return false;
    }
    HangUp();
    int master = -1;
    int slave = -1;
    std::string slavePath;
    if (!OpenRawPty(&master, &slave, &slavePath, error)) return false;
    if (!PointLink(m_name, slavePath, error)) {
        CloseFd(master);
        CloseFd(slave);
        return false;
    }
    m_master = master;
    m_ownSlave = slave;
    return true;
}

bool CPtyLine::Wait(std::optional<Clock::time_point> deadline, bool wantRoom) {
    std::array<pollfd, 3> fds{};
    fds[0] = {m_stopRead, POLLIN, 0};
    fds[1] = {m_nudgeRead, POLLIN, 0};
    fds[2] = {m_master, static_cast<short>(POLLIN | (wantRoom ? POLLOUT : 0)), 0};
    const nfds_t count = m_master >= 0 ? 3 : 2;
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
    if (fds[1].revents != 0) {
        std::array<char, 64> sink{};
        while (::read(m_nudgeRead, sink.data(), sink.size()) > 0) {
        }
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
        const int fd = ::open(m_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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

std::unique_ptr<CBoxLine> OpenPtyLine(bool pluggable, std::string& error) {
    int master = -1;
    int slave = -1;
    std::string name;
    if (!OpenRawPty(&master, &slave, &name, error)) return nullptr;
    int stop[2] = {-1, -1};
    int nudge[2] = {-1, -1};
    if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(nudge, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = SysError("pipe2");
        for (int* fd : {&master, &slave, &stop[0], &stop[1], &nudge[0], &nudge[1]}) CloseFd(*fd);
        return nullptr;
    }
    auto line = std::make_unique<CPtyLine>(name, master, slave, stop[0], stop[1], nudge[0], nudge[1]);
    if (pluggable && !line->MakePluggable(error)) return nullptr;
    return line;
}

}  // namespace sim
