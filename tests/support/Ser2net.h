// Debian's ser2net in front of a device (a simulated box's pseudo-terminal),
// started by a test on 127.0.0.1 with a configuration of its own, as
// telnet(rfc2217) or as raw tcp, and killed when the test is done with it.
#pragma once

#include <memory>
#include <string>

#include "support/ChildProcess.h"

// A TCP port on 127.0.0.1 that nobody listens on now.
int FreeLoopbackPort();
// True while something listens on 127.0.0.1:`port` (the kernel's table of
// TCP sockets says so: looking does not connect).
bool LoopbackListening(int port);

class CSer2net {
public:
    // `program`: ser2net's path; `port` 0: a free one. Waits until it listens.
    // `noDelay`: each write goes out at once (tcp(nodelay)), as behind a TLS
    // server on the same machine, which acknowledges late.
    CSer2net(const std::string& program, const std::string& device, bool rfc2217, int port = 0,
             bool noDelay = false);
    ~CSer2net();
    CSer2net(const CSer2net&) = delete;
    CSer2net& operator=(const CSer2net&) = delete;

    bool Up() const;
    // Waits until no connection to it is left (a client that has ended may
    // still be being let go of); false after 30 s.
    bool WaitIdle() const;
    void Kill();
    int Port() const { return m_port; }
    // "rfc2217://127.0.0.1:N" or "socket://127.0.0.1:N".
    std::string Name() const;

private:
    int m_port;
    bool m_rfc2217;
    std::unique_ptr<CChildProcess> m_process;
};
