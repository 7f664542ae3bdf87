// The TLS records of one connection, apart from any socket: bytes from the
// server go in, bytes for the server come out, and between them the
// handshake, the data both ways and the close. TlsEngine_unix.cpp does it
// with OpenSSL, TlsEngine_win.cpp with Schannel; TlsSocket.cpp moves the
// bytes between an engine and the TCP connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/TlsSocket.h"

class CTlsEngine {
public:
    virtual ~CTlsEngine() = default;

    // Null, with the reason in `reason`, when the settings cannot be used (a
    // file that does not load, a key that is not the certificate's).
    static std::unique_ptr<CTlsEngine> Make(const TlsSettings& settings, std::string& reason);

    enum class Step { Done, More, Failed };
    // Takes what it can of `size` bytes from the server; how many it took.
    virtual size_t Feed(const uint8_t* data, size_t size) = 0;
    // Gives up to `room` bytes that must go to the server; how many.
    virtual size_t Drain(uint8_t* out, size_t room) = 0;

    // Goes on with the handshake: Done, More (bytes to drain, or more from
    // the server needed) or Failed (Reason says why).
    virtual Step Handshake() = 0;
    // After the handshake: true while the server may still refuse our
    // certificate (TLS 1.3 says so only after the handshake), until it shows
    // that it took it (a session ticket, data).
    virtual bool VerdictPending() const = 0;

    // Decrypted data: the count; 0 when the server closed the connection
    // (close_notify); -1 after a failure (Reason says why); -2 when more
    // bytes from the server are needed.
    virtual long Read(uint8_t* buffer, size_t size) = 0;
    // Data still held decrypted, or whole records not yet read.
    virtual bool Pending() const = 0;
    // Encrypts `size` bytes for Drain: how many it took (0 when Drain must
    // make room first); -1 after a failure.
    virtual long Write(const uint8_t* data, size_t size) = 0;
    // Says close_notify (for Drain).
    virtual void Close() = 0;

    // Why the handshake or a read failed, in words.
    virtual std::string Reason() const = 0;
};
