// A TCP connection on POSIX sockets: non-blocking, waited on with poll
// together with an eventfd that CancelWait sets (the same wake-up as a tty's).
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/PortState.h"
#include "serial/Socket.h"

namespace {

// Each wait polls two descriptors, the connection and an eventfd, so that Wake from another thread
// can end a wait which no traffic would end. The object owns both and closes them when it goes.
class CUnixSocket final : public CSocket {
public:
    CUnixSocket(int fd, int wake) : m_fd(fd), m_wake(wake) {}
    ~CUnixSocket() override {
        ::close(m_fd);
        ::close(m_wake);
    }

    Wait WaitReadable(uint32_t ms) override { return WaitFor(POLLIN, ms); }

    // The descriptor is non-blocking, so an empty queue gives EAGAIN and becomes -2, while 0 is
    // kept for the far end's close. A caller must tell the two apart: after -2 it may wait again,
    // after 0 nothing more comes.
    long Receive(uint8_t* buffer, size_t size) override {
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, size, 0);
            // Every segment acknowledged at once: a server that sends the end
            // of a packet in a small segment of its own (Nagle) otherwise waits
            // for our delayed acknowledgement, 40 ms a packet. The kernel
            // clears the flag again on its own.
            const int on = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            if (got >= 0) return got;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
        }
    }

    Wait SendAll(const uint8_t* data, size_t count, uint32_t ms) override {
        size_t sent = 0;
        while (sent < count) {
            // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error; without it
            // the process would get SIGPIPE, which ends it by default. The kernel may take only
            // part: of 1000 bytes it takes 600, say, and the next turn offers the 400 from data +
            // 600.
            const ssize_t put = ::send(m_fd, data + sent, count - sent, MSG_NOSIGNAL);
            if (put > 0) {
                sent += static_cast<size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Wait::Failed;
            const Wait room = WaitFor(POLLOUT, ms);
            if (room != Wait::Ready) return room;
        }
        return Wait::Ready;
    }

    void Finish(uint32_t ms) override {
        ::shutdown(m_fd, SHUT_WR);
        // The unsigned difference stays right when the 32-bit tick count wraps: from 0xFFFFFFF0 to
        // 0x00000010 it gives 32 ms.
        const uint32_t start = TickMs();
        uint8_t dropped[256];
        for (;;) {
            const uint32_t elapsed = TickMs() - start;
            if (elapsed >= ms) return;
            pollfd in{m_fd, POLLIN, 0};
            if (::poll(&in, 1, static_cast<int>(ms - elapsed)) <= 0) return;
            if (::recv(m_fd, dropped, sizeof dropped, 0) <= 0) return;  // closed, or broken
        }
    }

    // The write adds one to the eventfd's counter, which stays readable until it is read, so a
    // Wake that comes before the wait begins is not lost.
    void Wake() override {
        const uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }
    // One read takes the whole counter back to zero, however many Wakes came before it. As the
    // eventfd is non-blocking, clearing when nothing was set returns at once.
    void ClearWake() override {
        uint64_t count = 0;
        (void)!::read(m_wake, &count, sizeof count);
    }
    // Polls with no waiting time and does not read the counter, so asking leaves the wake-up set.
    bool Woken() const override {
        pollfd wake{m_wake, POLLIN, 0};
        return ::poll(&wake, 1, 0) == 1;
    }

private:
    Wait WaitFor(short events, uint32_t ms) {
        pollfd fds[2] = {{m_fd, events, 0}, {m_wake, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, static_cast<int>(ms));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return Wait::Failed;
            // The wake-up is looked at before the socket: when both are ready, the answer is
            // Woken.
            if (fds[1].revents != 0) return Wait::Woken;
            if (ready == 0) return Wait::TimedOut;
            // An error or a hang-up shows in the read or write that follows.
            return Wait::Ready;
        }
    }

    int m_fd;
    int m_wake;
};

std::string Reason(int error) {
    switch (error) {
        case ECONNREFUSED:
            return "connection refused";
        case ETIMEDOUT:
            return "no answer (timed out)";
        case EHOSTUNREACH:
        case ENETUNREACH:
            return "host unreachable";
        default:
            return std::strerror(error);
    }
}

// Connects `fd` within `ms`; 0 or the error.
int ConnectWithin(int fd, const addrinfo& address, uint32_t ms) {
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    // A non-blocking connect becomes writable when it is decided, whether it succeeded or failed,
    // so the outcome has to be fetched with SO_ERROR. A refused connection makes poll return 1 and
    // then yields ECONNREFUSED here.
    pollfd pending{fd, POLLOUT, 0};
    const int ready = ::poll(&pending, 1, static_cast<int>(ms));
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

}  // namespace

std::unique_ptr<CSocket> CSocket::Connect(const std::string& host, const std::string& port, uint32_t timeoutMs,
                                          std::string& reason) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0) {
        reason = resolved == EAI_NONAME || resolved == EAI_AGAIN || resolved == EAI_FAIL
                     ? "no such host"
                     : ::gai_strerror(resolved);
        return nullptr;
    }
    int error = ECONNREFUSED;
    std::unique_ptr<CSocket> socket;
    // Addresses are tried in the resolver's order until one connects. `error` holds the latest
    // failure, so when none connects the reason is that of the last address tried.
    for (const addrinfo* address = found; address != nullptr && !socket; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        error = ConnectWithin(fd, *address, timeoutMs);
        const int wake = error == 0 ? ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
        if (error != 0 || wake < 0) {
            // errno is saved before close, which may change it. Until a CUnixSocket takes the
            // descriptor over, this loop must close it itself.
            if (error == 0) error = errno;
            ::close(fd);
            continue;
        }
        // Each frame goes out at once: the box answers only whole frames.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        socket = std::make_unique<CUnixSocket>(fd, wake);
    }
    ::freeaddrinfo(found);
    if (!socket) reason = Reason(error);
    return socket;
}
