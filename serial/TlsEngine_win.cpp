// TLS with Schannel, the system's own: the records are made and taken apart
// in the engine's fixed buffers (EncryptMessage, DecryptMessage in place),
// never on the socket. The server's certificate is checked here, not by
// Schannel, so that an authority of the line's own can be named (ca=) and
// each refusal said in words. Our certificate comes from PEM files: the key
// (RSA) is imported into a key set of this process only.
#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "serial/TlsEngine.h"
#include "text/WideText.h"

namespace {

// Reading needs a whole record in m_in at once, because DecryptMessage answers
// SEC_E_INCOMPLETE_MESSAGE until the last byte is there. At 24576 bytes the buffer is above the 5
// + 16384 + 2048 = 18437 that a TLS 1.2 record may take; a buffer smaller than a record would fill
// up and Read would ask for more forever.
constexpr size_t kBuffer = 24 * 1024;  // a whole record of each kind, and more
// ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate each token, so Initialize has to free it. With
// ISC_REQ_MANUAL_CRED_VALIDATION the handshake succeeds whatever the server's certificate is, so
// CheckServer must run before the connection is used.
constexpr DWORD kFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                         ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_USE_SUPPLIED_CREDS |
                         ISC_REQ_MANUAL_CRED_VALIDATION;

// The checks the SSL policy leaves out (SECURITY_FLAG_IGNORE_REVOCATION and
// SECURITY_FLAG_IGNORE_UNKNOWN_CA of wininet.h): the revocation lists a line's
// own authority does not publish, and an authority that is ours but not the
// system's.
constexpr DWORD kIgnoreRevocation = 0x00000080;
constexpr DWORD kIgnoreUnknownAuthority = 0x00000100;

// The cast to unsigned keeps a negative status at eight digits: SEC_E_ILLEGAL_MESSAGE gives
// "0x80090326", ten characters and the final zero, which fit in the 16.
std::string Code(long status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

// False means only that the file did not open. An empty file gives true and an empty text, in
// which PemBlocks then finds nothing, so callers must check the blocks as well.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream file(std::filesystem::path(WidePath(path)), std::ios::binary);
    if (!file) return false;
    std::ostringstream all;
    all << file.rdbuf();
    text = all.str();
    return true;
}

// The blocks "-----BEGIN kind-----" ... "-----END kind-----" of `text`, decoded.
std::vector<std::vector<BYTE>> PemBlocks(const std::string& text, const std::string& kind) {
    std::vector<std::vector<BYTE>> blocks;
    const std::string begin = "-----BEGIN " + kind + "-----";
    const std::string end = "-----END " + kind + "-----";
    for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at)) {
        const size_t start = at + begin.size();
        const size_t stop = text.find(end, start);
        if (stop == std::string::npos) break;
        const std::string base64 = text.substr(start, stop - start);
        DWORD size = 0;
        // The first call has no output buffer and only asks for the size; the second one decodes,
        // and `size` then holds what was really written.
        if (CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, nullptr,
                                 &size, nullptr, nullptr)) {
            std::vector<BYTE> der(size);
            if (CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64,
                                     der.data(), &size, nullptr, nullptr)) {
                der.resize(size);
                blocks.push_back(std::move(der));
            }
        }
        at = stop + end.size();
    }
    return blocks;
}

// What a CryptDecodeObjectEx with CRYPT_DECODE_ALLOC_FLAG gives, freed with it.
struct Decoded {
    void* data = nullptr;
    DWORD size = 0;
    ~Decoded() {
        if (data != nullptr) LocalFree(data);
    }
    bool From(LPCSTR type, const BYTE* der, DWORD length) {
        // With the allocate flag the output argument is the address of the pointer, not of a
        // buffer. The pointer is overwritten without a look at the old one, so an object serves
        // for a single decode.
        return CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, type, der, length,
                                   CRYPT_DECODE_ALLOC_FLAG, nullptr, &data, &size) != FALSE;
    }
};

// One DER element at `at` in `der`: its tag, and its contents as
// [start, end); false when it does not fit.
bool DerElement(const std::vector<BYTE>& der, size_t at, BYTE& tag, size_t& start, size_t& end) {
    if (at + 2 > der.size()) return false;
    tag = der[at];
    size_t length = der[at + 1];
    start = at + 2;
    // The long form: the low seven bits count the length bytes that follow, the highest first. 82
    // 01 0A means two bytes, so the length is 0x01 << 8 | 0x0A = 266 and the contents start four
    // bytes after the tag. A count of zero (the indefinite length, not allowed in DER) and more
    // than four bytes are refused.
    if (length >= 0x80) {
        const size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 4 || start + bytes > der.size()) return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = length << 8 | der[start + i];
        start += bytes;
    }
    // Compared by subtraction, since start + length could wrap around where size_t has 32 bits;
    // start is at most der.size() here, so the difference cannot.
    if (length > der.size() - start) return false;
    end = start + length;
    return true;
}

// The RSA key (PKCS #1) inside a PKCS #8 PrivateKeyInfo: SEQUENCE { version,
// SEQUENCE { rsaEncryption, ... }, OCTET STRING key }. (Wine's crypt32 does
// not decode PKCS_PRIVATE_KEY_INFO, so it is read here.)
bool RsaKeyOfPkcs8(const std::vector<BYTE>& der, std::vector<BYTE>& rsa) {
    static constexpr BYTE kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    BYTE tag = 0;
    size_t start = 0, end = 0, at = 0;
    // `at` receives the start of the contents here, which steps into the outer SEQUENCE. The calls
    // below that pass `at` last receive the element's end in it, which steps over that element to
    // its neighbour. It goes in by value as the position, so using it for both is sound.
    if (!DerElement(der, 0, tag, at, end) || tag != 0x30) return false;      // PrivateKeyInfo
    if (!DerElement(der, at, tag, start, at) || tag != 0x02) return false;   // version
    size_t algorithm = 0;
    if (!DerElement(der, at, tag, algorithm, at) || tag != 0x30) return false;  // AlgorithmIdentifier
    size_t oid = 0, oidEnd = 0;
    // Only the first element of the AlgorithmIdentifier is read, and it must be the rsaEncryption
    // identifier exactly. A key of another kind, such as an elliptic curve one, ends here with
    // false.
    if (!DerElement(der, algorithm, tag, oid, oidEnd) || tag != 0x06 ||
        !std::equal(der.begin() + static_cast<std::ptrdiff_t>(oid), der.begin() + static_cast<std::ptrdiff_t>(oidEnd),
                    std::begin(kRsaEncryption), std::end(kRsaEncryption))) {
        return false;
    }
    if (!DerElement(der, at, tag, start, end) || tag != 0x04) return false;  // privateKey
    rsa.assign(der.begin() + static_cast<std::ptrdiff_t>(start), der.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

// Set comes first, for the credentials every handshake call uses; then Handshake is repeated, with
// Feed and Drain between the calls, until it gives Done. Only then are the stream sizes known that
// Write builds its records with. Nothing here waits: a method that lacks input says so and is
// called again after the next Feed.
class CSchannelEngine final : public CTlsEngine {
public:
    // The three buffers get their full size once and are never resized; how much of them is in use
    // is told by the indexes alone.
    explicit CSchannelEngine(const TlsSettings& settings) : m_settings(settings), m_host(WideFromUtf8(settings.host)) {
        m_in.resize(kBuffer);
        m_out.resize(kBuffer);
        m_plain.resize(kBuffer);
    }
    // The two handles have no null value to test, so flags tell whether they were made. The
    // context goes before the credentials it was made with, and these before the certificate they
    // were given.
    ~CSchannelEngine() override {
        if (m_haveContext) DeleteSecurityContext(&m_context);
        if (m_haveCredentials) FreeCredentialsHandle(&m_credentials);
        if (m_cert != nullptr) CertFreeCertificateContext(m_cert);  // and the key set it holds
        if (m_authorities != nullptr) CertCloseStore(m_authorities, 0);
    }
    CSchannelEngine(const CSchannelEngine&) = delete;
    CSchannelEngine& operator=(const CSchannelEngine&) = delete;

    // Returns an empty text on success, else the reason. The certificate is loaded before the
    // credentials are asked for, because they point to m_cert. What was loaded before a failure
    // stays in the members for the destructor.
    std::string Set() {
        if (!m_settings.ca.empty()) {
            const std::string problem = LoadAuthorities();
            if (!problem.empty()) return problem;
        }
        if (!m_settings.cert.empty()) {
            const std::string problem = LoadOurCertificate();
            if (!problem.empty()) return problem;
        }
        SCHANNEL_CRED credentials{};
        credentials.dwVersion = SCHANNEL_CRED_VERSION;
        // SCH_CRED_NO_DEFAULT_CREDS keeps Schannel from choosing a client certificate from the
        // user's own store: the server gets the one of cert= or none.
        credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        if (m_cert != nullptr) {
            credentials.cCreds = 1;
            credentials.paCred = &m_cert;
        }
        const SECURITY_STATUS status =
            AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                      &credentials, nullptr, nullptr, &m_credentials, nullptr);
        if (status != SEC_E_OK) return "TLS does not start (Schannel " + Code(status) + ")";
        m_haveCredentials = true;
        return {};
    }

    // Takes what fits and returns that count; the caller must offer the rest again after a
    // Handshake or Read has made room. With 24000 bytes waiting and 1000 offered, 576 are taken.
    size_t Feed(const uint8_t* data, size_t size) override {
        const size_t count = std::min(size, m_in.size() - m_inSize);
        std::memcpy(m_in.data() + m_inSize, data, count);
        m_inSize += count;
        return count;
    }

    size_t Drain(uint8_t* out, size_t room) override {
        const size_t count = std::min(room, m_outEnd - m_outBegin);
        std::memcpy(out, m_out.data() + m_outBegin, count);
        m_outBegin += count;
        // Once all is taken both indexes go back to the front, so the next token or record has the
        // whole buffer. After a partial Drain the gap at the front stays until Write closes it.
        if (m_outBegin == m_outEnd) m_outBegin = m_outEnd = 0;
        return count;
    }

    Step Handshake() override {
        for (;;) {
            // The very first call needs no input, as the client speaks first. After that, a call
            // without input has nothing to work on.
            if (m_haveContext && m_inSize == 0) return Step::More;
            const SECURITY_STATUS status = Initialize(true);
            // Initialize has left the partial message in m_in, so the next Feed adds to it and the
            // call is made again with the longer input.
            if (status == SEC_E_INCOMPLETE_MESSAGE) return Step::More;
            if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
                m_asked = true;  // the server asks for a certificate we do not have: go on without
                continue;
            }
            if (status == SEC_I_CONTINUE_NEEDED) {
                // One Feed may have brought several messages. What is left over is worked on at
                // once, since the server may send nothing more until it has our answer.
                if (m_inSize > 0) continue;
                return Step::More;
            }
            if (status != SEC_E_OK) {
                m_reason = Explain(status);
                return Step::Failed;
            }
            // These sizes exist only once the handshake is complete.
            if (QueryContextAttributesW(&m_context, SECPKG_ATTR_STREAM_SIZES, &m_sizes) != SEC_E_OK) {
                m_reason = "TLS failed (no stream sizes)";
                return Step::Failed;
            }
            SecPkgContext_ConnectionInfo connection{};
            if (QueryContextAttributesW(&m_context, SECPKG_ATTR_CONNECTION_INFO, &connection) == SEC_E_OK) {
                m_tls13 = (connection.dwProtocol & SP_PROT_TLS1_3_CLIENT) != 0;
            }
            // The last step before Done: Schannel has accepted the handshake by now without
            // judging the certificate, so an empty reason here is what makes the connection count
            // as the right server's.
            m_reason = CheckServer();
            return m_reason.empty() ? Step::Done : Step::Failed;
        }
    }

    // Schannel does not say whether the server asked for a certificate we
    // gave: a TLS 1.3 server's word is waited for whenever we have one.
    bool VerdictPending() const override { return m_tls13 && !m_ticket && (m_asked || m_cert != nullptr); }

    // Returns the count of bytes given, -2 when more input has to be fed, 0 when the server has
    // closed and -1 on failure; for the last two m_reason says why. What is left of an earlier
    // record is given out first, and a record without data just leads on to the next one.
    long Read(uint8_t* buffer, size_t size) override {
        while (m_plainBegin == m_plainEnd) {
            if (m_inSize == 0) return -2;
            // One buffer goes in with everything received. The three empty ones are for
            // DecryptMessage to fill in: it rewrites the types so that they describe the header,
            // the data, the trailer and any bytes after the record.
            SecBuffer buffers[4] = {{static_cast<ULONG>(m_inSize), SECBUFFER_DATA, m_in.data()},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = DecryptMessage(&m_context, &description, 0, nullptr);
            if (status == SEC_E_INCOMPLETE_MESSAGE) return -2;
            if (status == SEC_I_CONTEXT_EXPIRED) {
                m_reason = "the server closed the connection";
                return 0;
            }
            if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
                m_reason = Explain(status);
                return -1;
            }
            size_t extra = 0;
            for (const SecBuffer& b : buffers) {
                if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
                    // The decrypted data lies inside m_in, so it must be copied out before the
                    // memmove below writes over it. It fits, as m_plain is as large as m_in, and
                    // no unread data is lost, because the loop runs only while m_plain is empty.
                    std::memcpy(m_plain.data(), b.pvBuffer, b.cbBuffer);
                    m_plainBegin = 0;
                    m_plainEnd = b.cbBuffer;
                }
                if (b.BufferType == SECBUFFER_EXTRA) extra = b.cbBuffer;
            }
            // What follows the record moves to the front. With 500 bytes in and 120 of them extra,
            // bytes 380 to 499 go to 0 and m_inSize becomes 120.
            std::memmove(m_in.data(), m_in.data() + (m_inSize - extra), extra);
            m_inSize = extra;
            if (status == SEC_I_RENEGOTIATE) {
                // A message of the handshake after it (a TLS 1.3 session
                // ticket, a key update): Schannel takes it in through the
                // handshake call.
                m_ticket = true;
                // This may put an answer for the server into m_out, so the caller has to Drain
                // after a Read too.
                const SECURITY_STATUS again = Initialize(true);
                if (again != SEC_E_OK && again != SEC_I_CONTINUE_NEEDED && again != SEC_E_INCOMPLETE_MESSAGE) {
                    m_reason = Explain(again);
                    return -1;
                }
            }
        }
        // A short buffer takes a record in parts: 1000 bytes read 400 at a time come as 400, 400
        // and 200, and only then is the next record decrypted.
        const size_t count = std::min(size, m_plainEnd - m_plainBegin);
        std::memcpy(buffer, m_plain.data() + m_plainBegin, count);
        m_plainBegin += count;
        return static_cast<long>(count);
    }

    // Half a record counts as well, so true is no promise of data: Read may still answer -2.
    bool Pending() const override { return m_plainBegin < m_plainEnd || m_inSize > 0; }

    // Encrypts at most one record and returns how much of `data` went into it, which may be less
    // than `size`. Zero means that m_out has no room and must be drained first; -1 is a failure.
    long Write(const uint8_t* data, size_t size) override {
        if (m_outBegin > 0) {
            std::memmove(m_out.data(), m_out.data() + m_outBegin, m_outEnd - m_outBegin);
            m_outEnd -= m_outBegin;
            m_outBegin = 0;
        }
        // Each record costs its header and trailer besides the data. With 13 and 16 bytes for
        // these and 1000 bytes of room, at most 971 bytes of data go in.
        const size_t frame = m_sizes.cbHeader + m_sizes.cbTrailer;
        const size_t room = m_out.size() - m_outEnd;
        if (room <= frame) return 0;
        const size_t count = std::min({size, static_cast<size_t>(m_sizes.cbMaximumMessage), room - frame});
        uint8_t* at = m_out.data() + m_outEnd;
        // The data is placed where it will stand in the finished record, behind the space for the
        // header, because EncryptMessage works in place and needs the three parts one after the
        // other.
        std::memcpy(at + m_sizes.cbHeader, data, count);
        SecBuffer buffers[4] = {{m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, at},
                                {static_cast<ULONG>(count), SECBUFFER_DATA, at + m_sizes.cbHeader},
                                {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, at + m_sizes.cbHeader + count},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = EncryptMessage(&m_context, 0, &description, 0);
        if (status != SEC_E_OK) {
            m_reason = Explain(status);
            return -1;
        }
        // The sizes are read back from the buffers, since EncryptMessage may use less of the
        // trailer than the maximum it was offered.
        m_outEnd += buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
        return static_cast<long>(count);
    }

    void Close() override {
        if (!m_haveContext) return;
        DWORD shutdown = SCHANNEL_SHUTDOWN;
        SecBuffer token{sizeof shutdown, SECBUFFER_TOKEN, &shutdown};
        SecBufferDesc description{SECBUFFER_VERSION, 1, &token};
        // The token only tells Schannel to shut down; the handshake call after it makes the
        // closing message. That lands in m_out, so the caller must Drain once more before it
        // closes the socket. A failure changes nothing for a connection that is ending.
        if (ApplyControlToken(&m_context, &description) == SEC_E_OK) (void)Initialize(false);
    }

    std::string Reason() const override { return m_reason; }

private:
    // One call of the handshake, with what has come in as its input (none for
    // the close): what it made goes out, what it did not take stays.
    SECURITY_STATUS Initialize(bool withInput) {
        // The second, empty buffer is where Schannel reports input it did not use, by turning its
        // type into SECBUFFER_EXTRA.
        SecBuffer in[2] = {{static_cast<ULONG>(m_inSize), SECBUFFER_TOKEN, m_in.data()}, {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDescription{SECBUFFER_VERSION, 2, in};
        SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc outDescription{SECBUFFER_VERSION, 1, out};
        ULONG attributes = 0;
        const bool first = !m_haveContext;
        // The first call creates the context and gets no input. Bytes that are already in m_in
        // stay there for the next call.
        const bool input = withInput && !first && m_inSize > 0;
        const SECURITY_STATUS status = InitializeSecurityContextW(
            &m_credentials, first ? nullptr : &m_context, const_cast<wchar_t*>(m_host.c_str()), kFlags, 0, 0,
            input ? &inDescription : nullptr, 0, &m_context, &outDescription, &attributes, nullptr);
        m_haveContext = true;
        // Looked at whatever the status is, as a token can come with more than one of them. The
        // memory is Schannel's and is given back here.
        if (out[0].pvBuffer != nullptr) {
            const size_t count = std::min<size_t>(out[0].cbBuffer, m_out.size() - m_outEnd);
            std::memcpy(m_out.data() + m_outEnd, out[0].pvBuffer, count);
            m_outEnd += count;
            FreeContextBuffer(out[0].pvBuffer);
        }
        if (input && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) m_serverSeen = true;
        // An incomplete message was not consumed and must stay whole. With any other status the
        // input counts as taken, except for the extra part.
        if (input && status != SEC_E_INCOMPLETE_MESSAGE) {
            // What the call did not take is at the end of the input.
            const size_t extra = in[1].BufferType == SECBUFFER_EXTRA ? in[1].cbBuffer : 0;
            std::memmove(m_in.data(), m_in.data() + (m_inSize - extra), extra);
            m_inSize = extra;
        }
        return status;
    }

    std::string LoadAuthorities() {
        std::string text;
        if (!ReadText(m_settings.ca, text)) return "the authority's certificate " + m_settings.ca + " does not load";
        m_authorities = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        bool any = false;
        for (const auto& der : PemBlocks(text, "CERTIFICATE")) {
            // Every certificate of the file is added, and one that is refused does not stop the
            // others; a single good one is enough.
            any |= CertAddEncodedCertificateToStore(m_authorities, X509_ASN_ENCODING, der.data(),
                                                    static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS,
                                                    nullptr) != FALSE;
        }
        return any ? std::string() : "the authority's certificate " + m_settings.ca + " does not load (no certificate in it)";
    }

    std::string LoadOurCertificate() {
        std::string text;
        // A file that does not open gives an empty list, so it ends in the same message as one
        // without a certificate. The first block is the one taken as ours.
        const auto certs = ReadText(m_settings.cert, text) ? PemBlocks(text, "CERTIFICATE") : decltype(PemBlocks(text, "")){};
        if (certs.empty()) return "our certificate " + m_settings.cert + " does not load";
        m_cert = CertCreateCertificateContext(X509_ASN_ENCODING, certs[0].data(), static_cast<DWORD>(certs[0].size()));
        if (m_cert == nullptr) return "our certificate " + m_settings.cert + " does not load";

        const std::string cannot = "our private key " + m_settings.key + " does not load";
        if (!ReadText(m_settings.key, text)) return cannot;
        // PKCS #8 ("PRIVATE KEY", as openssl writes it) around PKCS #1 ("RSA PRIVATE KEY").
        std::vector<BYTE> rsa;
        if (const auto pkcs8 = PemBlocks(text, "PRIVATE KEY"); !pkcs8.empty()) {
            if (!RsaKeyOfPkcs8(pkcs8[0], rsa)) return cannot + " (Windows takes an RSA key here)";
        } else if (const auto pkcs1 = PemBlocks(text, "RSA PRIVATE KEY"); !pkcs1.empty()) {
            rsa = pkcs1[0];
        } else {
            return cannot + " (Windows takes an RSA key here)";
        }
        Decoded blob;
        // The decoded form is the key blob that CryptImportKey takes as it is.
        if (!blob.From(PKCS_RSA_PRIVATE_KEY, rsa.data(), static_cast<DWORD>(rsa.size()))) return cannot;
        // A key set of this process only, gone with the certificate's context.
        HCRYPTPROV provider = 0;
        if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return cannot;
        HCRYPTKEY key = 0;
        if (!CryptImportKey(provider, static_cast<const BYTE*>(blob.data), blob.size, 0, CRYPT_EXPORTABLE, &key)) {
            CryptReleaseContext(provider, 0);
            return cannot;
        }
        // This gives up the handle only. The key pair stays in the key set, where SameKey and
        // later Schannel find it as AT_KEYEXCHANGE.
        CryptDestroyKey(key);
        // Checked here so that a mixed-up pair of files is named at the start, not met as an
        // unclear refusal during a handshake.
        if (!SameKey(provider)) {
            CryptReleaseContext(provider, 0);
            return "the private key " + m_settings.key + " is not the one of " + m_settings.cert;
        }
        CERT_KEY_CONTEXT context{};
        context.cbSize = sizeof context;
        context.hCryptProv = provider;
        context.dwKeySpec = AT_KEYEXCHANGE;
        // From here on the certificate's context owns the key set and releases it when it is
        // freed. Up to this point each way out has to release it by hand.
        if (!CertSetCertificateContextProperty(m_cert, CERT_KEY_CONTEXT_PROP_ID, 0, &context)) {
            CryptReleaseContext(provider, 0);
            return cannot;
        }
        return {};
    }

    // The key in `provider` is the one of our certificate.
    bool SameKey(HCRYPTPROV provider) const {
        DWORD size = 0;
        // The first call asks for the size. The structure holds pointers to data placed behind it
        // in the same buffer, so `info` must live until the comparison is done.
        if (!CryptExportPublicKeyInfo(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, nullptr, &size)) return false;
        std::vector<BYTE> info(size);
        auto* ours = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data());
        if (!CryptExportPublicKeyInfo(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, ours, &size)) return false;
        return CertComparePublicKeyInfo(X509_ASN_ENCODING, ours, &m_cert->pCertInfo->SubjectPublicKeyInfo) != FALSE;
    }

    // The server's certificate: signed by the authority (ca=, else one the
    // system trusts), valid now and for the host.
    std::string CheckServer() const {
        PCCERT_CONTEXT server = nullptr;
        if (QueryContextAttributesW(const_cast<CtxtHandle*>(&m_context), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) !=
                SEC_E_OK ||
            server == nullptr) {
            return "the server sent no certificate";
        }
        // The chain through what the server sent and the authority named.
        HCERTSTORE known = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
        // The store that comes with the server's certificate holds the others it sent, which are
        // needed to get from its own to the root.
        CertAddStoreToCollection(known, server->hCertStore, 0, 0);
        // This only lets the chain find the named authority and does not make it trusted: the
        // chain then reports an untrusted root, which CheckChain forgives for this one.
        if (m_authorities != nullptr) CertAddStoreToCollection(known, m_authorities, 0, 0);
        LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        para.RequestedUsage.Usage.cUsageIdentifier = 1;
        para.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        std::string problem;
        // True says only that a chain was built, however bad; its faults are in the trust status
        // that CheckChain reads. No time given means now, and flags of 0 ask for no revocation
        // check.
        if (!CertGetCertificateChain(nullptr, server, nullptr, known, &para, 0, nullptr, &chain)) {
            problem = "the server's certificate could not be checked";
        } else {
            problem = CheckChain(*server, *chain);
            CertFreeCertificateChain(chain);
        }
        CertCloseStore(known, 0);
        CertFreeCertificateContext(server);
        return problem;
    }

    std::string CheckChain(const CERT_CONTEXT& server, const CERT_CHAIN_CONTEXT& chain) const {
        const std::string unknown = m_settings.ca.empty()
                                        ? "the server's certificate is signed by an unknown authority"
                                        : "the server's certificate is signed by an unknown authority (not by " +
                                              m_settings.ca + ")";
        const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
        // The elements run from the server's certificate up, so the last one is the root, or the
        // furthest one found if the chain is incomplete.
        const CERT_CONTEXT& root = *simple.rgpElement[simple.cElement - 1]->pCertContext;
        bool named = false;  // the chain ends in the authority named
        // Each call frees the certificate before it, so the loop runs to the end even after a
        // match: leaving early would keep one context unfreed.
        for (PCCERT_CONTEXT ca = nullptr;
             m_authorities != nullptr && (ca = CertEnumCertificatesInStore(m_authorities, ca)) != nullptr;) {
            named |= CertCompareCertificate(X509_ASN_ENCODING, ca->pCertInfo, root.pCertInfo) != FALSE;
        }
        // With ca= given, only that authority will do; a chain to a root the system trusts is
        // refused as well.
        if (m_authorities != nullptr && !named) return unknown;
        // The server's own certificate is looked at first, so that a time error found in the chain
        // further down can be put down to another certificate in it.
        const LONG time = CertVerifyTimeValidity(nullptr, server.pCertInfo);
        if (time > 0) return "the server's certificate has expired";
        if (time < 0) return "the server's certificate is not valid yet";
        DWORD ignored = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
        // Only the untrusted root is forgiven, and only for the named authority. An incomplete
        // chain stays an error even then.
        if (named) ignored |= CERT_TRUST_IS_UNTRUSTED_ROOT;
        const DWORD errors = chain.TrustStatus.dwErrorStatus & ~ignored;
        if ((errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0) return unknown;
        if ((errors & CERT_TRUST_IS_NOT_TIME_VALID) != 0) return "a certificate of the server's chain has expired";
        if (errors != 0) return "the server's certificate was refused (chain status " + Code(static_cast<long>(errors)) + ")";

        SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
        extra.cbSize = sizeof extra;
        extra.dwAuthType = AUTHTYPE_SERVER;
        // The policy judges the root a second time, so the leave given above to the named
        // authority has to be repeated here. The main thing this call adds is the host name.
        extra.fdwChecks = kIgnoreRevocation | (named ? kIgnoreUnknownAuthority : 0);
        extra.pwszServerName = const_cast<wchar_t*>(m_host.c_str());
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &extra;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        // The return value tells only whether the check could be made; the verdict is in
        // status.dwError.
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, &chain, &policy, &status)) {
            return "the server's certificate could not be checked";
        }
        // dwError is unsigned while the CERT_E_ values are negative HRESULTs, so the cast is
        // needed for the cases to match.
        switch (static_cast<HRESULT>(status.dwError)) {
            case 0:
                return {};
            case CERT_E_CN_NO_MATCH:
                return "the server's certificate is not for " + m_settings.host + " (wrong host name)";
            case CERT_E_EXPIRED:
                return "the server's certificate has expired";
            case CERT_E_UNTRUSTEDROOT:
            case CERT_E_CHAINING:
                return unknown;
            default:
                return "the server's certificate was refused (" + Code(static_cast<long>(status.dwError)) + ")";
        }
    }

    // Why the handshake or a record failed. A server that refuses a
    // certificate ends the handshake with an alert, which Schannel reports
    // as a message it could not take.
    std::string Explain(SECURITY_STATUS status) const {
        if (m_asked && m_cert == nullptr) return "the server requires a client certificate (cert= and key=)";
        // Schannel under some systems does not say that the server asked.
        if (m_cert == nullptr && m_serverSeen) {
            return "the server broke off the TLS handshake; it may require a client certificate (cert= and key=)";
        }
        if (m_cert != nullptr && (status == SEC_E_ILLEGAL_MESSAGE || status == SEC_E_CERT_UNKNOWN ||
                                  status == SEC_E_UNKNOWN_CREDENTIALS || status == SEC_E_UNTRUSTED_ROOT)) {
            return "the server refused our certificate (Schannel " + Code(status) + ")";
        }
        return "TLS failed (Schannel " + Code(status) + ")";
    }

    TlsSettings m_settings;
    std::wstring m_host;
    CredHandle m_credentials{};
    bool m_haveCredentials = false;
    CtxtHandle m_context{};
    bool m_haveContext = false;
    // All zero until Handshake has finished.
    SecPkgContext_StreamSizes m_sizes{};
    PCCERT_CONTEXT m_cert = nullptr;    // ours, with its key
    HCERTSTORE m_authorities = nullptr;  // ca=
    std::vector<uint8_t> m_in;          // from the server, not yet taken
    // The bytes in use are 0 to m_inSize; they always start at the front, as whatever takes some
    // moves the rest down.
    size_t m_inSize = 0;
    std::vector<uint8_t> m_out;  // for the server, m_outBegin..m_outEnd
    size_t m_outBegin = 0;
    size_t m_outEnd = 0;
    std::vector<uint8_t> m_plain;  // decrypted, m_plainBegin..m_plainEnd not yet read
    size_t m_plainBegin = 0;
    size_t m_plainEnd = 0;
    bool m_asked = false;   // the server asked for a certificate we do not have
    bool m_serverSeen = false;  // the server's part of the handshake came and was taken
    // Stays false when the connection info cannot be had, and then VerdictPending never asks to
    // wait.
    bool m_tls13 = false;
    bool m_ticket = false;  // a message after the handshake came: the server took us
    std::string m_reason;
};

}  // namespace

// On success `reason` is empty and the engine is ready for its first Handshake. On failure the
// result is null, `reason` says why, and the half-made engine frees what it had loaded.
std::unique_ptr<CTlsEngine> CTlsEngine::Make(const TlsSettings& settings, std::string& reason) {
    auto engine = std::make_unique<CSchannelEngine>(settings);
    reason = engine->Set();
    if (!reason.empty()) return nullptr;
    return engine;
}
