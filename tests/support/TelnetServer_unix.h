// A stand-in device server on 127.0.0.1 for the network port's tests: one
// connection, played by a function of the test on the server's thread, and
// the pieces of RFC 2217 that such a server sends and reads.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "serial/Telnet.h"

namespace telnet_server {

using Bytes = std::vector<uint8_t>;

// One connection: `play` runs on the server's thread with the accepted socket.
class CStandInServer {
public:
    explicit CStandInServer(std::function<void(int)> play) : m_play(std::move(play)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 1) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0) return;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            m_play(fd);
            ::close(fd);
        });
    }
    ~CStandInServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    CStandInServer(const CStandInServer&) = delete;
    CStandInServer& operator=(const CStandInServer&) = delete;

    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }

private:
    std::function<void(int)> m_play;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

inline void Send(int fd, const Bytes& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads until `count` bytes have come (or the client closed).
inline Bytes Receive(int fd, size_t count) {
    Bytes bytes;
    uint8_t chunk[256];
    while (bytes.size() < count) {
        const ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

// Takes whatever comes until the client lets go.
inline void UntilClosed(int fd) {
    uint8_t chunk[256];
    while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
}

inline Bytes Answer(uint8_t command, uint32_t value, size_t size) {
    Bytes out;
    telnet::ComPortRequest(static_cast<uint8_t>(command + telnet::kServerReply), value, size, out);
    return out;
}

// What the client sends first: its offers and its five settings.
inline constexpr size_t kOpening = 3 * 3 + (4 + 4 + 2) + 3 * (4 + 1 + 2) + (4 + 1 + 2);

// The settings' answers, one piece at a time, with a notice and a foreign
// option between them.
inline void AnswerSettings(int fd, uint32_t baud = 115200) {
    using namespace telnet;
    using namespace std::chrono_literals;
    Receive(fd, kOpening);
    Send(fd, {IAC, DO, COM_PORT_OPTION, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, DO, 24});
    const Bytes baudAnswer = Answer(SET_BAUDRATE, baud, 4);
    Send(fd, Bytes(baudAnswer.begin(), baudAnswer.begin() + 5));
    std::this_thread::sleep_for(5ms);  // the rest in a later packet
    Send(fd, Bytes(baudAnswer.begin() + 5, baudAnswer.end()));
    Send(fd, Answer(NOTIFY_LINESTATE, 0x60, 1));
    Send(fd, Answer(SET_DATASIZE, 8, 1));
    Send(fd, Answer(SET_PARITY, kParityNone, 1));
    Send(fd, Answer(SET_STOPSIZE, kStopOne, 1));
}

}  // namespace telnet_server
