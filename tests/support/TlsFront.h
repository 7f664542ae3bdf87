// A TLS server in front of a TCP port on 127.0.0.1 (socat's OPENSSL-LISTEN),
// as a line puts one in front of its ser2net: its certificate and key, and
// the authority whose certificates it requires of every client.
#pragma once

#include <memory>
#include <string>

#include "support/ChildProcess.h"

class CTlsFront {
public:
    // Waits until it listens on a free port of its own.
    CTlsFront(const std::string& socat, int behind, const std::string& cert, const std::string& key,
              const std::string& clientAuthority);
    bool Up() const;
    int Port() const { return m_port; }

private:
    int m_port;
    std::unique_ptr<CChildProcess> m_process;
};
