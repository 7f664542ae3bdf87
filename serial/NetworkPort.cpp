// A network port as a serial line. Reads take what the connection holds,
// for RFC 2217 through the telnet decoder (commands out, doubled 0xFF undone),
// and otherwise wait at most READ_WAIT_MS, as a tty read does; writes go out
// whole (0xFF doubled for RFC 2217) within the write's bound; a cancel wakes
// either at once. The buffers are the port's own: nothing is allocated per
// block.
//
// The RFC 2217 open: WILL and DO BINARY, WILL COM-PORT-OPTION, then the
// settings, each of which the server answers with its value. The open waits
// for the four that matter (baud rate, data size, parity, stop size) and
// checks them; the answer to SET-CONTROL (no flow control) is not waited for,
// since a server in front of a line without control lines (ser2net on a
// pseudo-terminal) may never send it.
#include "serial/NetworkPort.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <memory>
#include <vector>

#include "serial/PortState.h"
#include "serial/Socket.h"
#include "serial/Telnet.h"
#include "serial/TlsSocket.h"

namespace {

constexpr uint32_t kConnectMs = 5000;
constexpr uint32_t kHandshakeMs = 10000;
constexpr uint32_t kNegotiationMs = 5000;
constexpr uint32_t kBaudRate = 115200;
constexpr size_t kChunk = 4096;
constexpr uint32_t kLingerMs = 200;  // the last write's age before a close
constexpr uint32_t kCloseMs = 1000;  // the longest wait for the server's end of a close
// A Reset drops at most this many reads of what has come in: a server that
// never stops sending cannot hold it.
constexpr size_t kResetReads = 16;

struct Scheme {
    const char* prefix;
    bool rfc2217;
    bool tls;
};
constexpr Scheme kSchemes[] = {
    {"rfc2217://", true, false},
    {"socket://", false, false},
    {"rfc2217+tls://", true, true},
    {"socket+tls://", false, true},
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const Scheme* SchemeOf(const std::string& name) {
    const std::string lower = Lower(name.substr(0, 16));
    for (const Scheme& scheme : kSchemes) {
        if (lower.starts_with(scheme.prefix)) return &scheme;
    }
    return nullptr;
}

struct Address {
    const Scheme* scheme = nullptr;
    std::string host;
    std::string port;
    std::string ca;  // the TLS settings after "?", files
    std::string cert;
    std::string key;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A setting's value with %XX undone (a file name may hold "&" as %26);
// false for a "%" not followed by two hex digits.
bool Unescape(const std::string& text, std::string& value) {
    value.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            value += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        value += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string Escaped(const std::string& value) {
    std::string text;
    for (const char c : value) {
        if (c == '%' || c == '&') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += '%';
            text += kHex[static_cast<unsigned char>(c) >> 4];
            text += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

// The settings after "?": ca=FILE, cert=FILE, key=FILE joined by "&", for a
// TLS port only; the reason when they are not.
std::string ParseSettings(const std::string& query, Address& address) {
    if (!address.scheme->tls) return "settings after \"?\" are for TLS ports (rfc2217+tls://, socket+tls://)";
    size_t start = 0;
    while (start <= query.size()) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string item = query.substr(start, end - start);
        const size_t equals = item.find('=');
        const std::string key = equals == std::string::npos ? item : item.substr(0, equals);
        std::string* value = key == "ca" ? &address.ca : key == "cert" ? &address.cert : key == "key" ? &address.key : nullptr;
        if (value == nullptr) return "unknown setting \"" + key + "\" (ca=, cert=, key=)";
        if (equals == std::string::npos || !Unescape(item.substr(equals + 1), *value) || value->empty()) {
            return "the setting " + key + "= names no file";
        }
        start = end + 1;
    }
    if (address.cert.empty() != address.key.empty()) return "cert= and key= go together";
    return {};
}

// The reason when `name` is not a network port's name.
std::string ParseAddress(const std::string& name, Address& address) {
    address.scheme = SchemeOf(name);
    if (address.scheme == nullptr) return "not a network port";
    std::string rest = name.substr(std::string(address.scheme->prefix).size());
    const size_t question = rest.find('?');
    if (question != std::string::npos) {
        const std::string problem = ParseSettings(rest.substr(question + 1), address);
        if (!problem.empty()) return problem;
        rest.resize(question);
    }
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return "not a HOST:PORT";
    std::string host = rest.substr(0, colon);
    const std::string port = rest.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return "not a HOST:PORT";
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos || host.find('/') != std::string::npos) {
        return "not a HOST:PORT";
    }
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "not a HOST:PORT";
    }
    const unsigned number = static_cast<unsigned>(std::stoul(port));
    if (number == 0 || number > 65535) return "not a HOST:PORT";
    address.host = host;
    address.port = std::to_string(number);
    return {};
}

class CNetworkPort final : public SerialPortState {
public:
    CNetworkPort(std::unique_ptr<CSocket> socket, bool rfc2217) : m_socket(std::move(socket)), m_rfc2217(rfc2217) {
        m_out.reserve(2 * kChunk + 64);
        m_replies.reserve(kMostReplies);
    }
    // A device server may drop what it has read but not yet passed on to the
    // line when the client goes (ser2net does): the last frame, 8F 01 as a
    // rule, would never reach the box. The close lets the last write be
    // kLingerMs old, then half-closes and waits a little for the server to
    // close its end.
    ~CNetworkPort() override {
        if (m_wrote) {
            const uint32_t since = m_socket->NowMs() - m_lastWriteMs;
            if (since < kLingerMs) m_socket->Pause(kLingerMs - since);
        }
        m_socket->Finish(kCloseMs);
    }

    // The RFC 2217 set-up; the reason in words when the server does not go along.
    std::string Negotiate() {
        m_out.clear();
        telnet::Negotiate(telnet::WILL, telnet::BINARY, m_out);
        telnet::Negotiate(telnet::DO, telnet::BINARY, m_out);
        telnet::Negotiate(telnet::WILL, telnet::COM_PORT_OPTION, m_out);
        telnet::ComPortRequest(telnet::SET_BAUDRATE, kBaudRate, 4, m_out);
        telnet::ComPortRequest(telnet::SET_DATASIZE, 8, 1, m_out);
        telnet::ComPortRequest(telnet::SET_PARITY, telnet::kParityNone, 1, m_out);
        telnet::ComPortRequest(telnet::SET_STOPSIZE, telnet::kStopOne, 1, m_out);
        telnet::ComPortRequest(telnet::SET_CONTROL, telnet::kNoFlowControl, 1, m_out);
        if (m_socket->SendAll(m_out.data(), m_out.size(), kNegotiationMs) != CSocket::Wait::Ready) {
            return Broken();
        }
        const uint32_t start = m_socket->NowMs();
        while (!m_refused && m_answered != kAllAnswered) {
            const uint32_t elapsed = m_socket->NowMs() - start;
            if (elapsed >= kNegotiationMs) return "the server did not answer the RFC 2217 negotiation";
            const CSocket::Wait wait = m_socket->WaitReadable(kNegotiationMs - elapsed);
            if (wait == CSocket::Wait::TimedOut) continue;
            // Data that came before the answers went over the line at its
            // old settings: it is dropped, and cannot fill the buffer while
            // the answers are awaited.
            m_begin = m_end = 0;
            if (wait != CSocket::Wait::Ready || TakeIn() == Took::Ended) return Broken();
        }
        if (m_refused) return "the server does not take RFC 2217 (COM-PORT-OPTION) settings";
        if (!m_settingsTaken) return "the server refused 115200 baud, 8 data bits, no parity, 1 stop bit";
        return {};
    }

    IoResult ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) override {
        *got = 0;
        if (m_socket->Woken()) return IO_CANCELLED;
        if (m_begin == m_end) {
            switch (m_socket->WaitReadable(READ_WAIT_MS)) {
                case CSocket::Wait::TimedOut:
                    return IO_OK;
                case CSocket::Wait::Woken:
                    return IO_CANCELLED;
                case CSocket::Wait::Failed:
                    return IO_FAILED;
                case CSocket::Wait::Ready:
                    break;
            }
            if (TakeIn() == Took::Ended) return IO_FAILED;
        }
        const size_t count = std::min<size_t>(outstanding, m_end - m_begin);
        std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(m_begin), count, buffer);
        m_begin += count;
        *got = static_cast<uint32_t>(count);
        return IO_OK;
    }

    IoResult Write(const uint8_t* data, uint32_t count) override {
        if (m_socket->Woken()) return IO_CANCELLED;  // nothing cut
        m_writeFinished = false;
        const uint32_t bound = WRITE_MS_PER_BYTE * count + WRITE_MS_CONSTANT;
        for (uint32_t done = 0; done < count;) {
            const uint32_t chunk = std::min<uint32_t>(count - done, kChunk);
            m_out.clear();
            if (m_rfc2217) {
                telnet::Escape({data + done, chunk}, m_out);
            } else {
                m_out.insert(m_out.end(), data + done, data + done + chunk);
            }
            switch (m_socket->SendAll(m_out.data(), m_out.size(), bound)) {
                case CSocket::Wait::Ready:
                    break;
                case CSocket::Wait::TimedOut:
                    return IO_OK;  // gave up at its timeout, as a serial write does
                case CSocket::Wait::Woken:
                    return IO_CANCELLED;
                case CSocket::Wait::Failed:
                    return IO_FAILED;
            }
            done += chunk;
        }
        m_wrote = true;
        m_writeFinished = true;
        m_lastWriteMs = m_socket->NowMs();
        return IO_OK;
    }

    // A frame that went out whole is on its way to the box through the
    // server, which may not have passed it on yet: it stays. What is left of
    // a write that gave up or was cut is purged from the server's transmit
    // buffer, as a serial port discards the rest of such a write.
    void DiscardOutput() override {
        if (!m_writeFinished) Purge(telnet::kPurgeToSend);
    }

    void Reset() override {
        // Whatever has come in is stale, here and in the server's receive
        // buffer; its transmit buffer only as DiscardOutput would.
        for (size_t reads = 0; reads < kResetReads; ++reads) {
            m_begin = m_end = 0;
            if (TakeIn() != Took::Some) break;
        }
        m_begin = m_end = 0;
        Purge(m_writeFinished ? telnet::kPurgeReceived : telnet::kPurgeBoth);
    }

    void CancelWait() override { m_socket->Wake(); }
    void ClearCancel() override { m_socket->ClearWake(); }
    uint32_t NowMs() override { return m_socket->NowMs(); }

private:
    static constexpr unsigned kAllAnswered = 0xF;  // baud rate, data size, parity, stop size
    // A refusal of each option, to DO and to WILL, three bytes each.
    static constexpr size_t kMostReplies = 2 * 256 * 3;

    enum class Took { Some, Nothing, Ended };

    // The connection ended in the negotiation: why, where the socket knows.
    std::string Broken() const {
        const std::string trouble = m_socket->Trouble();
        return "the connection broke during the RFC 2217 negotiation" + (trouble.empty() ? "" : " (" + trouble + ")");
    }

    // PURGE-DATA to an RFC 2217 server (a raw TCP port has no such request).
    void Purge(uint8_t buffers) {
        m_writeFinished = true;
        if (!m_rfc2217) return;
        m_out.clear();
        telnet::ComPortRequest(telnet::PURGE_DATA, buffers, 1, m_out);
        (void)m_socket->SendAll(m_out.data(), m_out.size(), WRITE_MS_CONSTANT);
    }

    // Reads what the connection holds into the data buffer, answering the
    // server's commands: Some bytes (data or commands), Nothing there, or the
    // connection Ended (closed by the far end, or failed).
    Took TakeIn() {
        if (m_begin == m_end) m_begin = m_end = 0;
        if (m_begin > 0) {
            std::copy(m_data.begin() + static_cast<std::ptrdiff_t>(m_begin),
                      m_data.begin() + static_cast<std::ptrdiff_t>(m_end), m_data.begin());
            m_end -= m_begin;
            m_begin = 0;
        }
        const size_t room = m_data.size() - m_end;
        if (room == 0) return Took::Some;
        const long got = m_socket->Receive(m_rfc2217 ? m_raw.data() : m_data.data() + m_end, room);
        if (got == -2) return Took::Nothing;
        if (got <= 0) return Took::Ended;
        if (!m_rfc2217) {
            m_end += static_cast<size_t>(got);
            return Took::Some;
        }
        m_replies.clear();
        m_end += m_decoder.Take({m_raw.data(), static_cast<size_t>(got)}, m_data.data() + m_end,
                                [this](const telnet::Event& event) { OnEvent(event); });
        if (!m_replies.empty()) (void)m_socket->SendAll(m_replies.data(), m_replies.size(), WRITE_MS_CONSTANT);
        return Took::Some;
    }

    void OnEvent(const telnet::Event& event) {
        if (event.kind == telnet::Event::Kind::ComPort) {
            OnComPort(event.command, event.value);
            return;
        }
        const bool ours = event.option == telnet::BINARY || event.option == telnet::COM_PORT_OPTION;
        switch (event.verb) {
            case telnet::DO:
                // Ours were offered at the start; anything else we will not
                // do. Each option is refused once: a server that asks again
                // and again gets no stream of answers back.
                if (!ours) Refuse(telnet::WONT, event.option, m_wontSent);
                break;
            case telnet::WILL:
                if (!ours) Refuse(telnet::DONT, event.option, m_dontSent);
                break;
            case telnet::DONT:
            case telnet::WONT:
                if (event.option == telnet::COM_PORT_OPTION) m_refused = true;
                break;
            default:
                break;
        }
    }

    void Refuse(uint8_t verb, uint8_t option, std::bitset<256>& sent) {
        if (sent[option]) return;
        sent[option] = true;
        telnet::Negotiate(verb, option, m_replies);
    }

    void OnComPort(uint8_t command, uint32_t value) {
        if (command < telnet::kServerReply) return;
        uint32_t wanted = 0;
        unsigned bit = 0;
        switch (command - telnet::kServerReply) {
            case telnet::SET_BAUDRATE:
                wanted = kBaudRate;
                bit = 1;
                break;
            case telnet::SET_DATASIZE:
                wanted = 8;
                bit = 2;
                break;
            case telnet::SET_PARITY:
                wanted = telnet::kParityNone;
                bit = 4;
                break;
            case telnet::SET_STOPSIZE:
                wanted = telnet::kStopOne;
                bit = 8;
                break;
            default:
                return;  // line and modem states, the control and purge answers: nothing to act on
        }
        if ((m_answered & bit) != 0) return;
        m_answered |= bit;
        if (value != wanted) m_settingsTaken = false;
    }

    std::unique_ptr<CSocket> m_socket;
    const bool m_rfc2217;
    telnet::CDecoder m_decoder;
    std::array<uint8_t, kChunk> m_raw{};
    std::array<uint8_t, kChunk> m_data{};  // decoded data, m_begin..m_end not yet read
    size_t m_begin = 0;
    size_t m_end = 0;
    std::vector<uint8_t> m_out;      // what a write sends, escaped
    std::vector<uint8_t> m_replies;  // answers to the server's commands (rare, small)
    std::bitset<256> m_wontSent;     // the options refused to a DO
    std::bitset<256> m_dontSent;     // the options refused to a WILL
    bool m_wrote = false;        // since the open
    bool m_writeFinished = true;  // the last write went out whole
    uint32_t m_lastWriteMs = 0;  // when the last write had gone out
    unsigned m_answered = 0;
    bool m_settingsTaken = true;
    bool m_refused = false;
};

}  // namespace

bool IsNetworkPortName(const std::string& name) { return SchemeOf(name) != nullptr; }

bool NormaliseNetworkPortName(std::string& name) {
    Address address;
    if (!ParseAddress(name, address).empty()) return false;
    const std::string host = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    name = std::string(address.scheme->prefix) + host + ":" + address.port;
    char separator = '?';
    for (const auto& [key, value] : {std::pair{"ca", &address.ca}, {"cert", &address.cert}, {"key", &address.key}}) {
        if (value->empty()) continue;
        name += separator + std::string(key) + "=" + Escaped(*value);
        separator = '&';
    }
    return true;
}

PortOpenResult OpenNetworkPort(PortHandle* phPort, const std::string& name, std::string* reason) {
    *phPort = INVALID_PORT_HANDLE;
    Address address;
    *reason = ParseAddress(name, address);
    if (!reason->empty()) return PortOpenResult::NoSuchPort;
    std::unique_ptr<CSocket> socket = CSocket::Connect(address.host, address.port, kConnectMs, *reason);
    if (socket && address.scheme->tls) {
        const TlsSettings settings{address.host, address.ca, address.cert, address.key};
        socket = StartTls(std::move(socket), settings, kHandshakeMs, *reason);
    }
    if (!socket) return PortOpenResult::NotOpened;
    return OpenNetworkPortOver(std::move(socket), address.scheme->rfc2217, phPort, reason);
}

PortOpenResult OpenNetworkPortOver(std::unique_ptr<CSocket> socket, bool rfc2217, PortHandle* phPort,
                                   std::string* reason) {
    *phPort = INVALID_PORT_HANDLE;
    reason->clear();
    auto port = std::make_unique<CNetworkPort>(std::move(socket), rfc2217);
    if (rfc2217) {
        *reason = port->Negotiate();
        if (!reason->empty()) {
            *phPort = port.release();  // open but not set up, as a device whose settings failed
            return PortOpenResult::SettingsRefused;
        }
    }
    *phPort = port.release();
    return PortOpenResult::Opened;
}
