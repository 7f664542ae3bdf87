// A TLS connection as a CSocket: the engine's records go through the TCP
// socket below, whose waits (and wake-up) the port's reads and writes use as
// they are. The buffers are fixed: nothing is allocated per block.
#include "serial/TlsSocket.h"

#include <algorithm>
#include <array>

#include "serial/PortState.h"
#include "serial/TlsEngine.h"

namespace {

// Longer than the largest TLS record, so that a whole one fits.
constexpr size_t kRecordBuffer = 20 * 1024;
// How long the open waits, after a TLS 1.3 handshake in which the server asked
// for our certificate, to learn whether the server took it: it says no with an
// alert, yes with a session ticket as a rule. A server that sends neither is
// taken to have said yes once this has passed.
constexpr uint32_t kVerdictMs = 2000;

class CTlsSocket final : public CSocket {
public:
    CTlsSocket(std::unique_ptr<CSocket> tcp, std::unique_ptr<CTlsEngine> engine)
        : m_tcp(std::move(tcp)), m_engine(std::move(engine)) {}

    // The handshake within `ms`; the reason when it fails.
    std::string Handshake(uint32_t ms) {
        const uint32_t start = m_tcp->NowMs();
        for (;;) {
            const CTlsEngine::Step step = m_engine->Handshake();
            if (!Flush(Remaining(start, ms))) return BrokenReason(false);
            if (step == CTlsEngine::Step::Failed) return m_engine->Reason();
            if (step == CTlsEngine::Step::Done) break;
            const std::string problem = TakeMore(start, ms, "the server did not finish the TLS handshake");
            if (!problem.empty()) return problem;
        }
        return AwaitVerdict();
    }

    Wait WaitReadable(uint32_t ms) override {
        // Bytes of a record whose rest has not come yet are no reason to
        // wake: the wait is the socket's.
        if (m_heldBegin < m_heldEnd || m_inBegin < m_inEnd || (!m_starved && m_engine->Pending())) {
            return m_tcp->Woken() ? Wait::Woken : Wait::Ready;
        }
        return m_tcp->WaitReadable(ms);
    }

    long Receive(uint8_t* buffer, size_t size) override {
        if (m_heldBegin < m_heldEnd) {
            const size_t count = std::min(size, m_heldEnd - m_heldBegin);
            std::copy_n(m_held.begin() + static_cast<std::ptrdiff_t>(m_heldBegin), count, buffer);
            m_heldBegin += count;
            return static_cast<long>(count);
        }
        for (;;) {
            const long got = m_engine->Read(buffer, size);
            // What the engine has to say back (a key update) goes out now.
            if (!Flush(kFlushMs)) return -1;
            if (got != -2) {
                if (got == -1) m_trouble = m_engine->Reason();
                return got;
            }
            if (m_inBegin == m_inEnd) {
                const long in = m_tcp->Receive(m_in.data(), m_in.size());
                if (in == 0) m_trouble = "the server ended the connection without closing TLS";
                m_starved = in == -2;
                if (in <= 0) return in;
                m_inBegin = 0;
                m_inEnd = static_cast<size_t>(in);
            }
            m_inBegin += m_engine->Feed(m_in.data() + m_inBegin, m_inEnd - m_inBegin);
        }
    }

    Wait SendAll(const uint8_t* data, size_t count, uint32_t ms) override {
        const uint32_t start = m_tcp->NowMs();
        size_t done = 0;
        while (done < count) {
            const long took = m_engine->Write(data + done, count - done);
            if (took < 0) {
                m_trouble = m_engine->Reason();
                return Wait::Failed;
            }
            done += static_cast<size_t>(took);
            const Wait sent = FlushWait(Remaining(start, ms));
            if (sent != Wait::Ready) return sent;
        }
        return Wait::Ready;
    }

    void Finish(uint32_t ms) override {
        m_engine->Close();
        (void)Flush(std::min<uint32_t>(ms, kFlushMs));
        m_tcp->Finish(ms);
    }

    void Wake() override { m_tcp->Wake(); }
    void ClearWake() override { m_tcp->ClearWake(); }
    bool Woken() const override { return m_tcp->Woken(); }
    uint32_t NowMs() override { return m_tcp->NowMs(); }
    void Pause(uint32_t ms) override { m_tcp->Pause(ms); }
    std::string Trouble() const override { return m_trouble.empty() ? m_tcp->Trouble() : m_trouble; }

private:
    static constexpr uint32_t kFlushMs = 5000;

    uint32_t Remaining(uint32_t start, uint32_t ms) const {
        const uint32_t elapsed = m_tcp->NowMs() - start;
        return elapsed >= ms ? 0 : ms - elapsed;
    }

    // Sends everything the engine has for the server.
    Wait FlushWait(uint32_t ms) {
        for (;;) {
            const size_t count = m_engine->Drain(m_out.data(), m_out.size());
            if (count == 0) return Wait::Ready;
            const Wait sent = m_tcp->SendAll(m_out.data(), count, ms);
            if (sent != Wait::Ready) return sent;
        }
    }
    bool Flush(uint32_t ms) { return FlushWait(ms) == Wait::Ready; }

    // Waits for more bytes from the server and gives them to the engine;
    // the reason when none come.
    std::string TakeMore(uint32_t start, uint32_t ms, const char* silent) {
        if (m_inBegin == m_inEnd) {
            switch (m_tcp->WaitReadable(Remaining(start, ms))) {
                case Wait::Ready:
                    break;
                case Wait::TimedOut:
                    return silent;
                case Wait::Woken:
                    return "cancelled";
                case Wait::Failed:
                    return BrokenReason(false);
            }
            const long in = m_tcp->Receive(m_in.data(), m_in.size());
            if (in == -2) return {};
            if (in <= 0) return BrokenReason(in == 0);
            m_inBegin = 0;
            m_inEnd = static_cast<size_t>(in);
        }
        m_inBegin += m_engine->Feed(m_in.data() + m_inBegin, m_inEnd - m_inBegin);
        return {};
    }

    // Why the connection ended in the open: the engine's word (an alert) when
    // it has one.
    std::string BrokenReason(bool closed) const {
        const std::string engine = m_engine->Reason();
        if (!engine.empty()) return engine;
        return closed ? "the server closed the connection during the TLS handshake"
                      : "the connection broke during the TLS handshake";
    }

    // A TLS 1.3 server that asked for our certificate says whether it took it
    // after the handshake: wait for its word (data that comes meanwhile is kept).
    std::string AwaitVerdict() {
        const uint32_t start = m_tcp->NowMs();
        while (m_engine->VerdictPending() && Remaining(start, kVerdictMs) > 0) {
            const long got = m_engine->Read(m_held.data() + m_heldEnd, m_held.size() - m_heldEnd);
            if (!Flush(kFlushMs)) return BrokenReason(false);
            if (got > 0) {
                m_heldEnd += static_cast<size_t>(got);
                break;  // the server speaks to us: it took our certificate
            }
            if (got == 0) return m_engine->Reason().empty() ? "the server closed the connection" : m_engine->Reason();
            if (got == -1) return m_engine->Reason();
            if (m_inBegin == m_inEnd) {
                const Wait wait = m_tcp->WaitReadable(Remaining(start, kVerdictMs));
                if (wait == Wait::TimedOut) break;
                if (wait == Wait::Woken) return "cancelled";
                if (wait == Wait::Failed) return BrokenReason(false);
                const long in = m_tcp->Receive(m_in.data(), m_in.size());
                if (in == -2) continue;
                if (in <= 0) return BrokenReason(in == 0);
                m_inBegin = 0;
                m_inEnd = static_cast<size_t>(in);
            }
            m_inBegin += m_engine->Feed(m_in.data() + m_inBegin, m_inEnd - m_inBegin);
        }
        return {};
    }

    std::unique_ptr<CSocket> m_tcp;
    std::unique_ptr<CTlsEngine> m_engine;
    std::array<uint8_t, kRecordBuffer> m_in{};  // from the server, m_inBegin..m_inEnd not yet fed
    size_t m_inBegin = 0;
    size_t m_inEnd = 0;
    std::array<uint8_t, kRecordBuffer> m_out{};
    std::array<uint8_t, 4096> m_held{};  // data that came while the open waited for the verdict
    size_t m_heldBegin = 0;
    size_t m_heldEnd = 0;
    bool m_starved = false;  // the engine holds part of a record, and the socket nothing more
    std::string m_trouble;
};

}  // namespace

std::unique_ptr<CSocket> StartTls(std::unique_ptr<CSocket> tcp, const TlsSettings& settings, uint32_t timeoutMs,
                                  std::string& reason) {
    std::unique_ptr<CTlsEngine> engine = CTlsEngine::Make(settings, reason);
    if (!engine) return nullptr;
    auto socket = std::make_unique<CTlsSocket>(std::move(tcp), std::move(engine));
    reason = socket->Handshake(timeoutMs);
    if (!reason.empty()) return nullptr;
    return socket;
}
