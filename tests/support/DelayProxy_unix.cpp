/*
 * Relays TCP connections on the loopback interface, one at a time, and delays what passes through.
 * The constructor listens on a port the system picks and starts a thread in Run, which accepts a
 * client, connects it to the target and serves the pair until either side ends. Each read is
 * queued with the time it falls due, and SendDue passes on what has reached that time. The
 * destructor wakes the thread through a pipe and waits for it.
 */
#include "support/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Piece {
    Clock::time_point due;
    std::vector<char> bytes;
};

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends what is due from `queue` to `fd`; false when the far side is gone.
bool SendDue(std::deque<Piece>& queue, int fd) {
    while (!queue.empty() && queue.front().due <= Clock::now()) {
        const auto& bytes = queue.front().bytes;
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) return false;
        queue.pop_front();
    }
    return true;
}

}  // namespace

CDelayProxy::CDelayProxy(int targetPort, std::chrono::milliseconds oneWay)
    : m_targetPort(targetPort), m_oneWay(oneWay) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in `address` is still 0, which asks for a free one; getsockname then writes the
    // number chosen back into `address`.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe(m_stop) != 0) {
        // Port() stays 0 and no thread runs; the destructor closes whatever was opened.
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

CDelayProxy::~CDelayProxy() {
    if (m_thread.joinable()) {
        (void)!::write(m_stop[1], "x", 1);
        // Run uses the descriptors until it returns, so the join has to come before the closes.
        m_thread.join();
    }
    for (const int fd : {m_listener, m_stop[0], m_stop[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void CDelayProxy::Run() {
    for (;;) {
        pollfd waiting[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0 || waiting[1].revents != 0) return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) continue;
        const int server = Connect(m_targetPort);
        std::deque<Piece> toServer;
        std::deque<Piece> toClient;
        // With no target to reach, the loop is skipped and the client just sees its connection
        // close.
        bool open = server >= 0;
        while (open) {
            int wait = -1;
            for (const auto* queue : {&toServer, &toClient}) {
                if (queue->empty()) continue;
                // Rounds down to whole milliseconds: a piece due in 2.7 ms gives a wait of 2, then
                // of 0 until it is due, so the rounding never makes it late.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(queue->front().due - Clock::now());
                const int ms = static_cast<int>(std::max<long long>(0, left.count()));
                wait = wait < 0 ? ms : std::min(wait, ms);
            }
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 3, wait) < 0) break;
            // The stop byte is never read, so whichever poll comes next sees it, here or in the
            // outer loop.
            if (fds[2].revents != 0) {
                ::close(client);
                ::close(server);
                return;
            }
            const auto take = [&](int from, std::deque<Piece>& queue) {
                char buffer[4096];
                const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
                if (got <= 0) return false;
                // The delay counts from arrival and is the same for every piece, so each queue is
                // in order of due time and only its front needs checking.
                queue.push_back({Clock::now() + m_oneWay, std::vector<char>(buffer, buffer + got)});
                return true;
            };
            if (fds[0].revents != 0 && !take(client, toServer)) open = false;
            if (fds[1].revents != 0 && !take(server, toClient)) open = false;
            if (!SendDue(toServer, server) || !SendDue(toClient, client)) open = false;
        }
        ::close(client);
        if (server >= 0) ::close(server);
    }
}
