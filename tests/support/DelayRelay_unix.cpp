/*
 * Joins one TCP connection to a local target and delays the bytes each way. Start opens the
 * listener and the wake pipe, then hands them to a thread in Run, which accepts a single client,
 * connects it through ConnectTarget and loops: pass on what is due, wait for the next due time or
 * new data, queue what arrives. The two ways close separately, so one can go on after the other
 * has ended. The destructor writes to the pipe to end the thread, joins it and closes the
 * descriptors.
 */
#include "support/DelayRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <system_error>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
};

// Without this, TCP may keep a small piece back until earlier ones are acknowledged, which would
// add to the delay the relay is set to.
void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One send may take only part of the bytes, so the loop goes on from where it stopped; an
// interrupted call is repeated, any other failure gives false.
bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CDelayRelay::~CDelayRelay() {
    if (m_thread.joinable()) {
        const char stop = 1;
        while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (const int fd : {m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

bool CDelayRelay::Start(int target, std::chrono::microseconds oneWay, std::string& error) {
    m_target = target;
    m_oneWay = oneWay;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The chain stops at the first failure, so errno still belongs to that call when the message
    // is built; what was opened by then is left to the destructor.
    if (m_listen < 0 ||
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 1) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        error = "the relay cannot listen: " + std::generic_category().message(errno);
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
}

int CDelayRelay::ConnectTarget() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_target));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

void CDelayRelay::Run() {
    pollfd first[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (::poll(first, 2, -1) < 0 && errno == EINTR) {
    }
    if ((first[1].revents & POLLIN) != 0) return;
    const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = ConnectTarget();
    if (server < 0) {
        ::close(client);
        return;
    }
    NoDelay(client);
    NoDelay(server);
    // Way 0: the loader to ser2net; way 1: back.
    const int from[2] = {client, server};
    const int to[2] = {server, client};
    bool open[2] = {true, true};
    bool shut[2] = {false, false};
    std::deque<Held> held[2];
    uint8_t buffer[4096];
    for (;;) {
        // What is due goes on; a way whose sender has closed closes once
        // it has passed everything on.
        const Clock::time_point now = Clock::now();
        for (int way = 0; way < 2; ++way) {
            while (!held[way].empty() && held[way].front().due <= now) {
                SendAll(to[way], held[way].front().bytes);
                held[way].pop_front();
            }
            // The end of the stream must follow the last held byte. Only the sending half is shut,
            // so the other way can still carry data.
            if (!open[way] && held[way].empty() && !shut[way]) {
                ::shutdown(to[way], SHUT_WR);
                shut[way] = true;
            }
        }
        if (shut[0] && shut[1]) break;
        Clock::time_point next = Clock::time_point::max();
        for (const auto& way : held) {
            if (!way.empty() && way.front().due < next) next = way.front().due;
        }
        timespec wait{};
        if (next != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
            // With 1.25 s left this gives 1 s and 250000000 ns. The nanosecond field lets ppoll
            // keep delays shorter than a millisecond.
            wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        }
        // poll skips a negative descriptor. A way that has ended would otherwise report itself
        // readable on each pass and the loop would spin.
        pollfd fds[3] = {{open[0] ? client : -1, POLLIN, 0},
                         {open[1] ? server : -1, POLLIN, 0},
                         {m_wake[0], POLLIN, 0}};
        const int ready =
            ::ppoll(fds, 3, next != Clock::time_point::max() ? &wait : nullptr, nullptr);
        if (ready < 0 && errno != EINTR) break;
        if ((fds[2].revents & POLLIN) != 0) break;
        for (int way = 0; way < 2; ++way) {
            if (fds[way].revents == 0) continue;
            const ssize_t got = ::recv(from[way], buffer, sizeof buffer, 0);
            if (got > 0) {
                held[way].push_back(
                    {Clock::now() + m_oneWay, std::vector<uint8_t>(buffer, buffer + got)});
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Only the reading stops; what this way still holds goes out when due.
                open[way] = false;
            }
        }
    }
    ::close(client);
    ::close(server);
}
