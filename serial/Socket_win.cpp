// A TCP connection on Winsock: the socket's events (WSAEventSelect, which
// also makes it non-blocking) are waited on together with a manual-reset
// event that CancelWait sets, as a COM port's reads wait on its stop event.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "serial/Socket.h"

namespace {

// Winsock is started once, for the life of the process.
bool StartWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

class CWinSocket final : public CSocket {
public:
    CWinSocket(SOCKET socket, WSAEVENT events, HANDLE wake) : m_socket(socket), m_events(events), m_wake(wake) {}
    ~CWinSocket() override {
        closesocket(m_socket);
        WSACloseEvent(m_events);
        CloseHandle(m_wake);
    }

    Wait WaitReadable(uint32_t ms) override {
        // An FD_READ or FD_CLOSE taken in by an earlier wait is not posted
        // again until the next recv: bytes already there, or the end, are
        // ready now.
        u_long queued = 0;
        if ((m_seen & FD_CLOSE) != 0 || (ioctlsocket(m_socket, FIONREAD, &queued) == 0 && queued > 0)) {
            return Woken() ? Wait::Woken : Wait::Ready;
        }
        return WaitFor(FD_READ | FD_CLOSE, ms);
    }

    long Receive(uint8_t* buffer, size_t size) override {
        const int got = recv(m_socket, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
        if (got >= 0) return got;
        return WSAGetLastError() == WSAEWOULDBLOCK ? -2 : -1;
    }

    Wait SendAll(const uint8_t* data, size_t count, uint32_t ms) override {
        size_t sent = 0;
        while (sent < count) {
            const int put = send(m_socket, reinterpret_cast<const char*>(data + sent), static_cast<int>(count - sent), 0);
            if (put > 0) {
                sent += static_cast<size_t>(put);
                continue;
            }
            if (put == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return Wait::Failed;
            // FD_WRITE comes once there is room again after a send that had none.
            const Wait room = WaitFor(FD_WRITE | FD_CLOSE, ms);
            if (room != Wait::Ready) return room;
        }
        return Wait::Ready;
    }

    void Finish(uint32_t ms) override {
        ::shutdown(m_socket, SD_SEND);
        const DWORD start = GetTickCount();
        char dropped[256];
        for (;;) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= ms) return;
            if (WaitReadable(ms - elapsed) != Wait::Ready) return;
            if (recv(m_socket, dropped, sizeof dropped, 0) <= 0) return;  // closed, or broken
        }
    }

    void Wake() override { SetEvent(m_wake); }
    void ClearWake() override { ResetEvent(m_wake); }
    bool Woken() const override { return WaitForSingleObject(m_wake, 0) == WAIT_OBJECT_0; }

private:
    Wait WaitFor(long events, uint32_t ms) {
        const DWORD start = GetTickCount();
        for (;;) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed > ms) return Wait::TimedOut;
            const HANDLE waits[2] = {m_events, m_wake};
            const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, ms - elapsed);
            if (woken == WAIT_OBJECT_0 + 1) return Wait::Woken;
            if (woken == WAIT_TIMEOUT) return Wait::TimedOut;
            if (woken != WAIT_OBJECT_0) return Wait::Failed;
            WSANETWORKEVENTS happened{};
            if (WSAEnumNetworkEvents(m_socket, m_events, &happened) != 0) return Wait::Failed;
            m_seen |= happened.lNetworkEvents & FD_CLOSE;
            // Whatever the other events were, the read or write that follows
            // sees them; only the ones asked for end this wait.
            if ((happened.lNetworkEvents & events) != 0) return Wait::Ready;
        }
    }

    SOCKET m_socket;
    WSAEVENT m_events;
    HANDLE m_wake;
    long m_seen = 0;  // FD_CLOSE once it has come
};

std::string Reason(int error) {
    switch (error) {
        case WSAECONNREFUSED:
            return "connection refused";
        case WSAETIMEDOUT:
            return "no answer (timed out)";
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
            return "host unreachable";
        default:
            return "Winsock error " + std::to_string(error);
    }
}

// Connects `socket` (its events already selected) within `ms`; 0 or the error.
int ConnectWithin(SOCKET socket, WSAEVENT events, const addrinfo& address, uint32_t ms) {
    if (connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return 0;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return WSAGetLastError();
    if (WaitForSingleObject(events, ms) != WAIT_OBJECT_0) return WSAETIMEDOUT;
    WSANETWORKEVENTS happened{};
    if (WSAEnumNetworkEvents(socket, events, &happened) != 0) return WSAGetLastError();
    if ((happened.lNetworkEvents & FD_CONNECT) == 0) return WSAETIMEDOUT;
    return happened.iErrorCode[FD_CONNECT_BIT];
}

}  // namespace

std::unique_ptr<CSocket> CSocket::Connect(const std::string& host, const std::string& port, uint32_t timeoutMs,
                                          std::string& reason) {
    if (!StartWinsock()) {
        reason = "Winsock did not start";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0) {
        reason = resolved == WSAHOST_NOT_FOUND || resolved == WSANO_DATA || resolved == WSATRY_AGAIN
                     ? "no such host"
                     : Reason(resolved);
        return nullptr;
    }
    int error = WSAECONNREFUSED;
    std::unique_ptr<CSocket> result;
    for (const addrinfo* address = found; address != nullptr && !result; address = address->ai_next) {
        const SOCKET socket = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (socket == INVALID_SOCKET) {
            error = WSAGetLastError();
            continue;
        }
        const WSAEVENT events = WSACreateEvent();
        const HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (events == WSA_INVALID_EVENT || wake == nullptr ||
            WSAEventSelect(socket, events, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
            error = WSAGetLastError();
        } else {
            error = ConnectWithin(socket, events, *address, timeoutMs);
        }
        if (error != 0) {
            closesocket(socket);
            if (events != WSA_INVALID_EVENT) WSACloseEvent(events);
            if (wake != nullptr) CloseHandle(wake);
            continue;
        }
        // Each frame goes out at once: the box answers only whole frames.
        const BOOL on = TRUE;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        result = std::make_unique<CWinSocket>(socket, events, wake);
    }
    freeaddrinfo(found);
    if (!result) reason = Reason(error);
    return result;
}
