/*
 * Open makes the pseudo-terminal pair and a wake pipe, then starts a thread in Drain that counts
 * and drops what arrives at the master. Close sends a byte through the pipe, joins the thread and
 * only then closes the descriptors, so the thread cannot poll one that is closed or reused. The
 * byte count is atomic because the reader adds to it while another thread may ask for it.
 */
#include "bench/BenchTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

void CloseFd(int& fd) {
    // The -1 makes closing again harmless: Close runs after a failed Open and once more from the
    // destructor.
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

CBenchTerminal::~CBenchTerminal() {
    Close();
}

bool CBenchTerminal::Open(int columns, std::string& error) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        error = std::string("no pseudo-terminal: ") + std::strerror(errno);
        Close();
        return false;
    }
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        Close();
        return false;
    }
    winsize size{};
    size.ws_row = 40;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(m_master, TIOCSWINSZ, &size);
    m_reader = std::thread([this] { Drain(); });
    return true;
}

void CBenchTerminal::Drain() {
    char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the master, so a stop ends the thread even while output is pending.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            m_bytes += got;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // EIO: no process has the slave open any more (ours keeps it, so
        // only once it is closed); the thread waits for its end.
        pollfd wake{m_wake[0], POLLIN, 0};
        while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
        }
        return;
    }
}

void CBenchTerminal::Close() {
    // Not joinable when Open failed before starting the thread, or after an earlier Close.
    if (m_reader.joinable()) {
        const char stop = 1;
        while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_reader.join();
    }
    CloseFd(m_wake[0]);
    CloseFd(m_wake[1]);
    CloseFd(m_slave);
    CloseFd(m_master);
}

}  // namespace bench
