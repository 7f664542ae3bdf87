// TLS with OpenSSL: the records go through a BIO pair (two fixed buffers), so
// the engine never touches the socket; TlsSocket.cpp moves the bytes.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>

#include "serial/TlsEngine.h"

namespace {

constexpr size_t kPairBuffer = 32 * 1024;  // each way; a whole record fits
constexpr int kMaxWrite = 16 * 1024;       // one record's data

bool IsAddress(const std::string& host) {
    return host.find(':') != std::string::npos ||
           std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The last error OpenSSL queued, in words; empty when none.
std::string LastError() {
    // Peeking leaves the error in the queue, so that Explain can look at its code and still ask
    // for its text.
    const unsigned long error = ERR_peek_last_error();
    if (error == 0) return {};
    const char* text = ERR_reason_error_string(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

// Bytes from the server go from Feed into m_network, across the pair to m_near and into OpenSSL;
// what OpenSSL writes comes back the same way to Drain. Set must succeed before the other methods
// are used, which Make sees to. OpenSSL holds pointers to this object for its callbacks, so it
// must stay at one address.
class COpenSslEngine final : public CTlsEngine {
public:
    explicit COpenSslEngine(const TlsSettings& settings) : m_settings(settings) {}
    ~COpenSslEngine() override {
        if (m_ssl != nullptr) SSL_free(m_ssl);  // frees the BIO pair's near end with it
        if (m_network != nullptr) BIO_free(m_network);
        if (m_context != nullptr) SSL_CTX_free(m_context);
    }
    COpenSslEngine(const COpenSslEngine&) = delete;
    COpenSslEngine& operator=(const COpenSslEngine&) = delete;

    // Returns an empty string on success, otherwise the reason. It may stop half-way: the pointers
    // start as null, and the destructor frees those that were set.
    std::string Set() {
        ERR_clear_error();
        m_context = SSL_CTX_new(TLS_client_method());
        if (m_context == nullptr) return "TLS does not start: " + LastError();
        SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        // With an authority's file given, the system's store is not loaded, so only certificates
        // that lead back to that file are accepted.
        if (!m_settings.ca.empty()) {
            if (SSL_CTX_load_verify_locations(m_context, m_settings.ca.c_str(), nullptr) != 1) {
                return "the authority's certificate " + m_settings.ca + " does not load (" + LastError() + ")";
            }
        } else if (SSL_CTX_set_default_verify_paths(m_context) != 1) {
            return "the system's certificate store does not load (" + LastError() + ")";
        }
        if (!m_settings.cert.empty()) {
            if (SSL_CTX_use_certificate_chain_file(m_context, m_settings.cert.c_str()) != 1) {
                return "our certificate " + m_settings.cert + " does not load (" + LastError() + ")";
            }
            const bool loaded = SSL_CTX_use_PrivateKey_file(m_context, m_settings.key.c_str(), SSL_FILETYPE_PEM) == 1;
            // The certificate is already in the context, so loading the key also compares the two
            // and can fail on a mismatch alone. That case falls through to the message below
            // instead of being called a file that does not load.
            if (!loaded && ERR_GET_REASON(ERR_peek_last_error()) != X509_R_KEY_VALUES_MISMATCH) {
                return "our private key " + m_settings.key + " does not load (" + LastError() + ")";
            }
            if (!loaded || SSL_CTX_check_private_key(m_context) != 1) {
                return "the private key " + m_settings.key + " is not the one of " + m_settings.cert;
            }
        }
        // A session ticket after the handshake is the server's word that it
        // took our certificate.
        SSL_CTX_set_session_cache_mode(m_context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        // The callback runs only with the client cache mode set above. Returning 0 says that it
        // kept no reference to the session, which OpenSSL then releases itself.
        SSL_CTX_sess_set_new_cb(m_context, [](SSL* ssl, SSL_SESSION*) {
            static_cast<COpenSslEngine*>(SSL_get_app_data(ssl))->m_ticket = true;
            return 0;
        });
        m_ssl = SSL_new(m_context);
        if (m_ssl == nullptr) return "TLS does not start: " + LastError();
        SSL_set_app_data(m_ssl, this);
        // With partial writes SSL_write may return after one record instead of insisting on all of
        // them. The moving buffer lets a write that found no room be repeated from another
        // address; otherwise OpenSSL refuses the repeat as a bad retry.
        SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // Called when the server asks for our certificate.
        SSL_set_cert_cb(
            m_ssl,
            [](SSL*, void* engine) {
                // Set whether or not a certificate is configured; VerdictPending and Explain both
                // rely on it. Returning 1 lets the handshake go on.
                static_cast<COpenSslEngine*>(engine)->m_asked = true;
                return 1;
            },
            this);
        if (IsAddress(m_settings.host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), m_settings.host.c_str());
        } else {
            // The name is sent in the handshake (SNI), so that a server with several names can
            // choose its certificate, and is also what the certificate is checked against. SNI
            // carries no addresses, so the other branch only sets the check.
            SSL_set_tlsext_host_name(m_ssl, m_settings.host.c_str());
            SSL_set1_host(m_ssl, m_settings.host.c_str());
        }
        BIO* near = nullptr;
        if (BIO_new_bio_pair(&near, kPairBuffer, &m_network, kPairBuffer) != 1) return "TLS does not start";
        // One BIO serves for reading and writing, and SSL takes over its single reference. m_near
        // is therefore only borrowed, while m_network stays ours to free.
        SSL_set_bio(m_ssl, near, near);
        m_near = near;
        SSL_set_connect_state(m_ssl);
        return {};
    }

    // Takes only what the pair has room for: of 40000 bytes offered to an empty buffer, 32768 go
    // in. The caller must offer the rest again after OpenSSL has read some; 0 means full, not
    // failed.
    size_t Feed(const uint8_t* data, size_t size) override {
        if (size == 0) return 0;
        const int put = BIO_write(m_network, data, static_cast<int>(std::min<size_t>(size, INT_MAX)));
        return put > 0 ? static_cast<size_t>(put) : 0;
    }

    size_t Drain(uint8_t* out, size_t room) override {
        const int got = BIO_read(m_network, out, static_cast<int>(std::min<size_t>(room, INT_MAX)));
        return got > 0 ? static_cast<size_t>(got) : 0;
    }

    Step Handshake() override {
        ERR_clear_error();
        const int done = SSL_do_handshake(m_ssl);
        if (done == 1) return Step::Done;
        const int error = SSL_get_error(m_ssl, done);
        // With a BIO pair, both answers mean that the caller must move bytes: drain what is
        // queued, feed what arrives, then call again.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return Step::More;
        m_reason = Explain();
        return Step::Failed;
    }

    // In TLS 1.2 the server checks our certificate before the handshake ends, so nothing is left
    // open there. In TLS 1.3 the ticket is taken in by SSL_read, so a caller waiting for the
    // verdict has to keep reading.
    bool VerdictPending() const override {
        return m_asked && !m_ticket && SSL_version(m_ssl) == TLS1_3_VERSION;
    }

    long Read(uint8_t* buffer, size_t size) override {
        // SSL_get_error also looks at the thread's error queue, so an error left by an earlier
        // call would make a plain "need more bytes" look like a failure.
        ERR_clear_error();
        const int got = SSL_read(m_ssl, buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)));
        if (got > 0) return got;
        switch (SSL_get_error(m_ssl, got)) {
            case SSL_ERROR_WANT_READ:
            case SSL_ERROR_WANT_WRITE:
                return -2;
            case SSL_ERROR_ZERO_RETURN:
                m_reason = "the server closed the connection";
                return 0;
            default:
                m_reason = Explain();
                return -1;
        }
    }

    // Bytes may wait inside OpenSSL or still in the pair. The socket no longer shows either as
    // readable, so a wait on it alone could stall with data at hand.
    bool Pending() const override { return SSL_has_pending(m_ssl) == 1 || BIO_ctrl_pending(m_near) > 0; }

    long Write(const uint8_t* data, size_t size) override {
        ERR_clear_error();
        // At most one record's data is offered at a time, so a longer block needs several calls:
        // 40000 bytes go as 16384, 16384 and 7232 at best.
        const int put = SSL_write(m_ssl, data, static_cast<int>(std::min<size_t>(size, kMaxWrite)));
        if (put > 0) return put;
        const int error = SSL_get_error(m_ssl, put);
        if (error == SSL_ERROR_WANT_WRITE) return 0;
        m_reason = error == SSL_ERROR_WANT_READ ? "the server wants to renegotiate, which is not done" : Explain();
        return -1;
    }

    // Puts our close_notify into the pair without waiting for the server's. It reaches the server
    // only if the caller drains once more.
    void Close() override {
        ERR_clear_error();
        (void)SSL_shutdown(m_ssl);
    }

    std::string Reason() const override { return m_reason; }

private:
    // Why the handshake or a read failed: the check of the server's
    // certificate first, then what the server said.
    std::string Explain() const {
        // The verify result comes first, because a refused certificate leaves only a general
        // "verify failed" in the error queue.
        const long verified = SSL_get_verify_result(m_ssl);
        switch (verified) {
            case X509_V_OK:
                break;
            case X509_V_ERR_HOSTNAME_MISMATCH:
            case X509_V_ERR_IP_ADDRESS_MISMATCH:
                return "the server's certificate is not for " + m_settings.host + " (wrong host name)";
            case X509_V_ERR_CERT_HAS_EXPIRED:
                return "the server's certificate has expired";
            case X509_V_ERR_CERT_NOT_YET_VALID:
                return "the server's certificate is not valid yet";
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            case X509_V_ERR_CERT_UNTRUSTED:
                return m_settings.ca.empty()
                           ? "the server's certificate is signed by an unknown authority"
                           : "the server's certificate is signed by an unknown authority (not by " + m_settings.ca + ")";
            default:
                return std::string("the server's certificate was refused: ") + X509_verify_cert_error_string(verified);
        }
        const unsigned long error = ERR_peek_last_error();
        switch (ERR_GET_REASON(error)) {
            case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
                return "the server requires a client certificate (cert= and key=)";
            case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
                // This alert has many causes, so it is put down to a missing certificate only when
                // the server asked for one and none is configured.
                if (m_asked && m_settings.cert.empty()) return "the server requires a client certificate (cert= and key=)";
                break;
            case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
            case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
            case SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN:
            case SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED:
            case SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED:
            case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
            case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
                return "the server refused our certificate (" + LastError() + ")";
            // The reply did not parse as a TLS record, as happens when a plain-text service
            // answers.
            case SSL_R_WRONG_VERSION_NUMBER:
            case SSL_R_PACKET_LENGTH_TOO_LONG:
                return "the server does not speak TLS on this port";
            default:
                break;
        }
        const std::string text = LastError();
        return text.empty() ? "TLS failed" : "TLS failed: " + text;
    }

    TlsSettings m_settings;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    BIO* m_near = nullptr;     // the pair's end that OpenSSL reads and writes
    BIO* m_network = nullptr;  // the end whose bytes go to and come from the server
    bool m_asked = false;      // the server asked for our certificate
    bool m_ticket = false;     // the server sent a session ticket
    std::string m_reason;
};

}  // namespace

std::unique_ptr<CTlsEngine> CTlsEngine::Make(const TlsSettings& settings, std::string& reason) {
    auto engine = std::make_unique<COpenSslEngine>(settings);
    // An empty reason means success, so `reason` is also cleared when an engine is returned. On
    // failure the half-built engine is destroyed here.
    reason = engine->Set();
    if (!reason.empty()) return nullptr;
    return engine;
}
