/*
 * Runs ser2net as a child process in front of a device and follows its state through the kernel's
 * socket table instead of connecting. The constructor settles the port, builds the configuration
 * around it and polls until the port listens or 30 seconds pass. Up, WaitIdle and Name then work
 * from that same port number.
 */
#include "support/Ser2net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// How many sockets on 127.0.0.1:`port` the kernel's table of TCP sockets
// holds in `state` (0A listening, 01 established): looking does not open the
// device behind it.
int Sockets(int port, const char* state) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, found;
        fields >> slot >> address >> remote >> found;
        // Only the local end is compared, so a loopback connection counts once, by the server's
        // socket and not the client's.
        if (address == local && found == state) ++count;
    }
    return count;
}

}  // namespace

bool LoopbackListening(int port) {
    return Sockets(port, "0A") > 0;
}

// Binding to port 0 lets the kernel pick a free port, and getsockname tells which. The socket
// never listens; closing it gives the number back for ser2net to bind. A failed bind returns 0,
// which Up treats as not up.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

CSer2net::CSer2net(const std::string& program, const std::string& device, bool rfc2217, int port, bool noDelay)
    : m_port(port != 0 ? port : FreeLoopbackPort()), m_rfc2217(rfc2217) {
    const std::string at = (noDelay ? "tcp(nodelay),127.0.0.1," : "tcp,127.0.0.1,") + std::to_string(m_port);
    m_process = std::make_unique<CChildProcess>(
        program, std::vector<std::string>{"-n", "-u", "-Y", "connection: &box", "-Y",
                                          "  accepter: " + (rfc2217 ? "telnet(rfc2217)," + at : at), "-Y",
                                          "  connector: serialdev," + device + ",115200n81,local"});
    // Running out of time is not reported here; the caller learns it from Up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!LoopbackListening(m_port) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

CSer2net::~CSer2net() {
    Kill();
}

bool CSer2net::Up() const {
    return m_port != 0 && LoopbackListening(m_port);
}

bool CSer2net::WaitIdle() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Sockets(m_port, "01") > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The reset makes a second call do nothing, so the destructor may follow an explicit Kill.
void CSer2net::Kill() {
    if (m_process) m_process->Stop(SIGKILL);
    m_process.reset();
}

std::string CSer2net::Name() const {
    return (m_rfc2217 ? "rfc2217://127.0.0.1:" : "socket://127.0.0.1:") + std::to_string(m_port);
}
