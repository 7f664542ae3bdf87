// The fuzzer plays a device server. Its input, read as a script
// (ServerScript.h), is what the server sends, in the pieces it chooses, with
// silences, an endless repetition, a cancel, a break or a close anywhere; a
// network port is opened over a stand-in connection that serves it, on time
// of its own (a silence costs no real time), and a download-like run goes
// through it: a frame out, a reply in, Reset, DiscardOutput (each Send's),
// close. Every run checks that
//   - the open, each read and each Reset end within their bounds on that
//     time, however long or endless what the server sends;
//   - the data that comes out is the server's data in order (RFC 2217:
//     decoded), only ever with bytes dropped, and none at all without a Reset;
//   - what the port sends is the frames it was given, whole and in order,
//     0xFF doubled, on a stream that ends on a whole command, and all of them
//     when the server took everything in; besides them only its opening,
//     purges and at most one refusal of each option: bounded whatever the
//     server sends.
// The same input is also fed to the telnet decoder alone, whole, a byte at a
// time and cut where its bytes say: the same data and commands each time, no
// more data than bytes in; and data escaped for the way out comes back as it
// was.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ServerScript.h"
#include "serial/NetworkPort.h"
#include "serial/PortState.h"
#include "serial/SerialPort.h"
#include "serial/Socket.h"
#include "serial/Telnet.h"

namespace {

using Bytes = std::vector<uint8_t>;

// CARTLOADER_FUZZ_SHOW=1: what each step of a run came to, to read what an input does.
const bool kShow = std::getenv("CARTLOADER_FUZZ_SHOW") != nullptr;

template <typename... Args>
void Show(const char* format, Args... args) {
    if (kShow) std::fprintf(stderr, format, args...);
}

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "network_port_fuzz: %s\n", what);
    std::abort();
}

// An endless repetition comes in reads of at most this size, each this late.
constexpr size_t kEndlessRead = 1024;
constexpr uint32_t kEndlessReadMs = 25;
// The server's last piece can take this long to arrive, and the answers to
// its commands this long to go out (a server that does not read).
constexpr uint32_t kLastRead = kEndlessReadMs + WRITE_MS_CONSTANT;
// The RFC 2217 negotiation waits 5 s at most.
constexpr uint32_t kOpenBoundMs = 5000 + kLastRead;
// The wait of a read with nothing there, then the last read.
constexpr uint32_t kReadOverrunMs = READ_WAIT_MS + kLastRead;
// A Reset drops a bounded number of reads and sends a purge.
constexpr uint32_t kResetBoundMs = 10000;
constexpr uint32_t kCloseBoundMs = 1000;
constexpr uint32_t kReplyMs = 1000;
constexpr size_t kRounds = 6;

// What the stand-in server saw and did, and its clock.
struct ServerRecord {
    Bytes delivered;  // what it sent to the port
    Bytes accepted;   // what it took in from the port
    size_t refusedSends = 0;
    uint32_t now = 0;
    bool woken = false;
};

// A connection to the scripted server: never blocks, never sleeps; waits and
// sends that would take time move its clock on instead.
class CScriptedSocket final : public CSocket {
public:
    CScriptedSocket(CServerScript& script, ServerRecord& record) : m_script(script), m_record(record) {}

    Wait WaitReadable(uint32_t ms) override {
        for (;;) {
            Settle();
            if (m_record.woken) return Wait::Woken;
            if (m_state != State::Silent) return Wait::Ready;
            if (m_silence >= ms) {
                m_silence -= ms;
                m_record.now += ms;
                return Wait::TimedOut;
            }
            ms -= m_silence;
            m_record.now += m_silence;
            m_state = State::Next;
        }
    }

    long Receive(uint8_t* buffer, size_t size) override {
        Settle();
        switch (m_state) {
            case State::Sending: {
                const size_t count = std::min(size, m_bytes.size() - m_at);
                std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at), count, buffer);
                m_record.delivered.insert(m_record.delivered.end(), buffer, buffer + count);
                m_at += count;
                if (m_at == m_bytes.size()) m_state = State::Next;
                return static_cast<long>(count);
            }
            case State::Endless: {
                const size_t count = std::min(size, kEndlessRead);
                for (size_t i = 0; i < count; ++i) {
                    buffer[i] = m_bytes[m_at];
                    m_at = (m_at + 1) % m_bytes.size();
                }
                m_record.delivered.insert(m_record.delivered.end(), buffer, buffer + count);
                m_record.now += kEndlessReadMs;
                return static_cast<long>(count);
            }
            case State::Silent:
                return -2;
            case State::Broken:
                return -1;
            default:
                return 0;
        }
    }

    Wait SendAll(const uint8_t* data, size_t count, uint32_t ms) override {
        if (m_state == State::Broken || m_state == State::Closed) {
            ++m_record.refusedSends;
            return Wait::Failed;
        }
        if (!m_reading) {
            if (m_record.woken) return Wait::Woken;
            ++m_record.refusedSends;
            m_record.now += ms;
            return Wait::TimedOut;
        }
        m_record.accepted.insert(m_record.accepted.end(), data, data + count);
        return Wait::Ready;
    }

    void Finish(uint32_t) override {}
    void Wake() override { m_record.woken = true; }
    void ClearWake() override { m_record.woken = false; }
    bool Woken() const override { return m_record.woken; }
    uint32_t NowMs() override { return m_record.now; }
    void Pause(uint32_t ms) override { m_record.now += ms; }

private:
    enum class State { Next, Sending, Silent, Endless, Broken, Closed };

    // Takes the script's steps until one that lasts.
    void Settle() {
        while (m_state == State::Next) {
            const ServerStep step = m_script.Next();
            m_bytes = step.bytes;
            m_at = 0;
            switch (step.kind) {
                case ServerStep::Kind::Send:
                    if (!step.bytes.empty()) m_state = State::Sending;
                    break;
                case ServerStep::Kind::Silence:
                    m_silence = step.ms;
                    m_state = State::Silent;
                    break;
                case ServerStep::Kind::ToggleReading:
                    m_reading = !m_reading;
                    break;
                case ServerStep::Kind::Endless:
                    m_state = step.bytes.empty() ? State::Closed : State::Endless;
                    break;
                case ServerStep::Kind::Cancel:
                    m_record.woken = true;
                    break;
                case ServerStep::Kind::Break:
                    m_state = State::Broken;
                    break;
                case ServerStep::Kind::Close:
                    m_state = State::Closed;
                    break;
            }
        }
    }

    CServerScript& m_script;
    ServerRecord& m_record;
    State m_state = State::Next;
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
    uint32_t m_silence = 0;
    bool m_reading = true;
};

struct Decoded {
    Bytes data;
    std::vector<telnet::Event> events;
};

bool Same(const Decoded& a, const Decoded& b) {
    return a.data == b.data &&
           std::equal(a.events.begin(), a.events.end(), b.events.begin(), b.events.end(),
                      [](const telnet::Event& x, const telnet::Event& y) {
                          return x.kind == y.kind && x.verb == y.verb && x.option == y.option &&
                                 x.command == y.command && x.value == y.value;
                      });
}

// `stream` through one decoder in reads of the sizes `next` gives (the last
// one whatever is left); each read's data into a buffer of its own size.
template <typename NextSize>
Decoded Decode(std::span<const uint8_t> stream, NextSize next) {
    telnet::CDecoder decoder;
    Decoded out;
    for (size_t at = 0; at < stream.size();) {
        const size_t size = std::min(std::max<size_t>(next(at), 1), stream.size() - at);
        Bytes data(size);
        const size_t got = decoder.Take(stream.subspan(at, size), data.data(),
                                        [&](const telnet::Event& event) { out.events.push_back(event); });
        Check(got <= size, "the decoder gave more data than it took bytes");
        out.data.insert(out.data.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(got));
        at += size;
    }
    return out;
}

Decoded DecodeWhole(std::span<const uint8_t> stream) {
    return Decode(stream, [&](size_t) { return stream.size(); });
}

void FuzzDecoder(std::span<const uint8_t> input) {
    const Decoded whole = DecodeWhole(input);
    const Decoded single = Decode(input, [](size_t) { return size_t{1}; });
    // Cut where the input's bytes say: the low bits of the byte at the cut.
    const Decoded cut = Decode(input, [&](size_t at) { return size_t{input[at] & 0x0FU}; });
    Check(Same(single, whole), "a byte at a time decodes otherwise");
    Check(Same(cut, whole), "reads cut elsewhere decode otherwise");

    // Data escaped for the way out comes back as it was, without commands.
    Bytes escaped;
    telnet::Escape(input, escaped);
    const Decoded back = Decode(escaped, [](size_t at) { return at % 7 + 1; });
    Check(back.data == Bytes(input.begin(), input.end()) && back.events.empty(), "escaped data does not come back");

    // A COM-PORT request comes back as one command with its value.
    if (input.size() >= 5) {
        const uint8_t command = input[0] & 0x7F;
        const size_t size = input[1] % 4 + 1;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) value = value << 8 | input[2 + i % 3];
        Bytes request;
        telnet::ComPortRequest(command, value, size, request);
        const Decoded answer = Decode(request, [&](size_t at) { return size_t{input[at % input.size()] % 5U}; });
        Check(answer.data.empty() && answer.events.size() == 1 &&
                  answer.events[0].kind == telnet::Event::Kind::ComPort && answer.events[0].command == command &&
                  answer.events[0].value == value,
              "a COM-PORT request does not come back");
    }
}

// Round `round`'s frame: its number first, then bytes with 0xFF and the
// commands' bytes among them.
Bytes Frame(size_t round, size_t size) {
    static constexpr uint8_t kHard[] = {0xFF, 0xFA, 0xFF, 0xF0, 0xFF, 0xFF, 0x01, 0xFB};
    Bytes frame(size);
    frame[0] = static_cast<uint8_t>(0x80 | round);
    for (size_t i = 1; i < size; ++i) frame[i] = i % 3 == 0 ? static_cast<uint8_t>(i) : kHard[(i + round) % 8];
    return frame;
}

// Whether `part` is `whole` with bytes left out; `contiguous`: only at its
// two ends.
bool Within(const Bytes& part, const Bytes& whole, bool contiguous) {
    if (part.empty()) return true;
    if (contiguous) return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
    size_t at = 0;
    for (const uint8_t byte : part) {
        while (at < whole.size() && whole[at] != byte) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

void FuzzPort(std::span<const uint8_t> input) {
    CServerScript script(input);
    ServerRecord record;
    const bool rfc2217 = script.Rfc2217();
    PortHandle port = INVALID_PORT_HANDLE;
    std::string reason;
    const PortOpenResult opened =
        OpenNetworkPortOver(std::make_unique<CScriptedSocket>(script, record), rfc2217, &port, &reason);
    Show("open: %d \"%s\" at %u ms\n", static_cast<int>(opened), reason.c_str(), record.now);
    Check(record.now <= kOpenBoundMs, "the open outlasted its bound");
    Check(port != INVALID_PORT_HANDLE, "the open left no handle");
    Check((opened == PortOpenResult::Opened) == reason.empty(), "the open's reason does not go with its result");
    Check(opened == PortOpenResult::Opened || opened == PortOpenResult::SettingsRefused, "an open of another kind");

    CSerialPort serial;
    std::vector<Bytes> frames;
    std::vector<bool> wentOut;  // its Send was IO_OK
    Bytes received;
    size_t resets = 0;
    bool cancelled = false;
    for (size_t round = 0; opened == PortOpenResult::Opened && round < kRounds; ++round) {
        frames.push_back(Frame(round, script.FrameSize()));
        const IoResult sent = serial.Send(port, frames.back().data(), static_cast<uint32_t>(frames.back().size()));
        wentOut.push_back(sent == IO_OK);
        IoResult read = sent;
        if (sent == IO_OK) {
            if (script.ResetBeforeEachRead()) {
                const uint32_t start = record.now;
                serial.Reset(port);
                ++resets;
                Check(record.now - start <= kResetBoundMs, "a Reset outlasted its bound");
            }
            uint8_t reply[2] = {};
            uint32_t got = 0;
            const uint32_t start = record.now;
            read = serial.Receive(port, reply, 2, &got, kReplyMs);
            Check(record.now - start <= kReplyMs + kReadOverrunMs, "a read outlasted its deadline");
            Check(got <= 2 && (read != IO_OK || got == 2), "a read's count does not go with its result");
            received.insert(received.end(), reply, reply + got);
        }
        Show("round %zu: send %d, read %d, at %u ms\n", round, sent, read, record.now);
        if (read == IO_FAILED) break;
        if (read == IO_CANCELLED) {
            cancelled = true;
            CSerialPort::ClearCancel(port);
        }
        if (read != IO_OK) {
            const uint32_t start = record.now;
            serial.Reset(port);
            ++resets;
            Check(record.now - start <= kResetBoundMs, "a Reset outlasted its bound");
        }
    }
    const uint32_t closing = record.now;
    CSerialPort::Close(port);
    Check(record.now - closing <= kCloseBoundMs, "the close outlasted its bound");
    Show("closed at %u ms: %zu bytes in, %zu out, %zu resets\n", record.now, record.delivered.size(),
         record.accepted.size(), resets);

    // The data that came out.
    const Bytes served = rfc2217 ? DecodeWhole(record.delivered).data : record.delivered;
    Check(Within(received, served, resets == 0), "data came out that the server did not send");
    if (!rfc2217 && resets == 0) {
        Check(std::equal(received.begin(), received.end(), served.begin()), "raw data came out of order");
    }

    // What went out: whole frames in order, on a stream that ends on a whole
    // command (a byte after it is data).
    Bytes stream = record.accepted;
    stream.push_back(0x00);
    const Decoded out = rfc2217 ? DecodeWhole(stream) : Decoded{stream, {}};
    Check(!out.data.empty() && out.data.back() == 0x00, "what went out ends inside a command");
    size_t at = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool there = out.data.size() - 1 - at >= frames[i].size() &&
                           std::equal(frames[i].begin(), frames[i].end(), out.data.begin() + static_cast<std::ptrdiff_t>(at));
        if (there) at += frames[i].size();
        Check(there || !wentOut[i] || record.refusedSends > 0 || cancelled, "a frame that went out is missing");
    }
    Check(at == out.data.size() - 1, "data went out that was no frame, or a frame cut");

    // Besides the frames: the opening, a purge for each Send and Reset, and
    // one refusal of each option at most.
    bool refused[2][256] = {};
    for (const telnet::Event& event : out.events) {
        if (event.kind != telnet::Event::Kind::Negotiation) continue;
        if (event.verb != telnet::WONT && event.verb != telnet::DONT) continue;
        bool& once = refused[event.verb == telnet::WONT][event.option];
        Check(!once, "an option was refused twice");
        once = true;
    }
    size_t bound = 64 + 7 * (frames.size() + resets) + 2 * 256 * 3;
    for (const Bytes& frame : frames) bound += 2 * frame.size();
    Check(record.accepted.size() <= bound, "the port sent more than its frames and answers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    FuzzDecoder(input);
    FuzzPort(input);
    return 0;
}
