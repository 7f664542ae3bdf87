// TLS over a network port's TCP connection (TlsSocket_unix.cpp: OpenSSL;
// TlsSocket_win.cpp: the system's Schannel): the server's certificate checked
// against an authority and the host name, and our own certificate for a
// server that asks for one. The result is a CSocket like the TCP one, so the
// port reads, writes and cancels through it as it does without TLS.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "serial/Socket.h"

struct TlsSettings {
    std::string host;  // the name (or address) the server's certificate must be for
    std::string ca;    // PEM file of the authority that signed the server; empty: the system's store
    std::string cert;  // PEM file of our certificate (and its chain); empty: none
    std::string key;   // PEM file of its private key (not protected by a passphrase)
};

// Makes the TLS handshake on `tcp` within `timeoutMs` (a wake-up of the
// socket ends it at once). Null, with the reason in words in `reason`
// ("the server's certificate is not signed by the given authority", "the
// server refused our certificate", ...), when the connection is not one
// the settings allow.
std::unique_ptr<CSocket> StartTls(std::unique_ptr<CSocket> tcp, const TlsSettings& settings, uint32_t timeoutMs,
                                  std::string& reason);
