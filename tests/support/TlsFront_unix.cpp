/*
 * Runs socat as a child that takes TLS on a free loopback port and passes the decrypted bytes to
 * the port `behind`. The constructor blocks until the port listens or 30 seconds have passed. It
 * does not report which of the two happened, so callers ask Up() afterwards.
 */
#include "support/TlsFront.h"

#include <chrono>
#include <thread>
#include <vector>

#include "support/Ser2net.h"

CTlsFront::CTlsFront(const std::string& socat, int behind, const std::string& cert, const std::string& key,
                     const std::string& clientAuthority)
    : m_port(FreeLoopbackPort()) {
    // One child per connection (fork), each a TLS server that requires a
    // certificate the authority signed (verify=1) and passes the bytes on.
    const std::string listen = "OPENSSL-LISTEN:" + std::to_string(m_port) + ",bind=127.0.0.1,reuseaddr,fork,cert=" +
                               cert + ",key=" + key + ",cafile=" + clientAuthority + ",verify=1";
    ChildSetup setup;
    setup.out = ChildStream::Discard;
    setup.err = ChildStream::Discard;
    m_process = std::make_unique<CChildProcess>(
        socat, std::vector<std::string>{listen, "TCP:127.0.0.1:" + std::to_string(behind)}, setup);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!LoopbackListening(m_port) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks the port afresh on each call, so the answer can change after the constructor's wait.
bool CTlsFront::Up() const {
    return m_port != 0 && LoopbackListening(m_port);
}
