// A device server that never stops talking: a subnegotiation without an end,
// or option negotiations one after another, as fast as the loopback takes
// them. The open gives up within its bound and says why; in a transfer the
// reads end as they do with a silent box, a Reset ends, and what the port
// sends back stays small whatever the server sends.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Frames.h"
#include "serial/SerialPort.h"
#include "serial/Telnet.h"
#include "support/LoaderFixture.h"
#include "support/TelnetServer_unix.h"

namespace network_port_flood_unix_test {

namespace {

using namespace telnet;
using namespace telnet_server;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond the open's 5 s and a read's bounds, for a busy machine: the
// point is that they end, not how fast.
constexpr auto kEnds = 60s;
// The port refuses each option once, to DO and to WILL.
constexpr size_t kMostRefusals = 2 * 256 * 3;

// What the client sent while the server flooded it.
struct Taken {
    std::mutex mutex;
    Bytes bytes;
};

// Sends `head`, then `endless` again and again until the client has gone,
// while a thread of its own takes in what the client sends.
void Flood(int fd, const Bytes& head, const Bytes& endless, Taken& taken) {
    std::thread reader([&] {
        uint8_t chunk[4096];
        ssize_t got = 0;
        while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
            const std::lock_guard lock(taken.mutex);
            // A port that answered everything would send without end: keep
            // enough to see that.
            if (taken.bytes.size() < 1 << 20) taken.bytes.insert(taken.bytes.end(), chunk, chunk + got);
        }
    });
    const auto sendAll = [fd](const Bytes& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t put = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return false;
            sent += static_cast<size_t>(put);
        }
        return true;
    };
    if (sendAll(head)) {
        while (sendAll(endless)) {
        }
    }
    reader.join();
}

struct Endless {
    const char* name;
    Bytes head;
    Bytes endless;
};

// A COM-PORT answer that never ends, 0xFF doubled in it now and then; and
// DO and WILL for every option, over and over.
std::vector<Endless> Floods() {
    Endless subnegotiation{"an endless subnegotiation", {IAC, SB, COM_PORT_OPTION, SET_BAUDRATE + kServerReply}, {}};
    for (int i = 0; i < 1024; ++i) {
        subnegotiation.endless.push_back(static_cast<uint8_t>(i % 251));
        if (i % 100 == 0) subnegotiation.endless.insert(subnegotiation.endless.end(), {IAC, IAC});
    }
    Endless negotiations{"a flood of negotiations", {}, {}};
    for (int option = 0; option < 256; ++option) {
        negotiations.endless.insert(negotiations.endless.end(), {IAC, DO, static_cast<uint8_t>(option)});
        negotiations.endless.insert(negotiations.endless.end(), {IAC, WILL, static_cast<uint8_t>(option)});
    }
    return {subnegotiation, negotiations};
}

struct Decoded {
    Bytes data;
    size_t refusals = 0;  // WONT and DONT
};

Decoded Decode(const Bytes& stream) {
    CDecoder decoder;
    Decoded out;
    out.data.resize(stream.size());
    out.data.resize(decoder.Take(stream, out.data.data(), [&](const Event& event) {
        if (event.kind == Event::Kind::Negotiation && (event.verb == WONT || event.verb == DONT)) ++out.refusals;
    }));
    return out;
}

TEST(NetworkPortFlood, TheOpenEndsWithinItsBoundAndSaysWhy) {
    // Each case waits out the open's bound in real time, and no box of the
    // fixture takes part: once, on the pseudo-terminals' run of the suite.
    if (TestLink() == sim::Link::InProcess) GTEST_SKIP() << "the same on every line";
    for (const Endless& flood : Floods()) {
        SCOPED_TRACE(flood.name);
        Taken taken;
        auto server = std::make_unique<CStandInServer>(
            [&](int fd) { Flood(fd, flood.head, flood.endless, taken); });
        CSerialPort serial;
        PortHandle port = INVALID_PORT_HANDLE;
        std::string reason;
        const auto start = Clock::now();
        EXPECT_EQ(serial.Open(&port, server->Name(), BOX_LINE, &reason), PortOpenResult::SettingsRefused);
        EXPECT_LT(Clock::now() - start, kEnds);
        EXPECT_EQ(reason, "the server did not answer the RFC 2217 negotiation");
        CSerialPort::Close(port);
        server.reset();
        // Its opening, then no more than one refusal of each option.
        const Decoded sent = Decode(taken.bytes);
        EXPECT_LE(taken.bytes.size(), kOpening + kMostRefusals);
        EXPECT_TRUE(sent.data.empty());
        EXPECT_EQ(sent.refusals, (taken.bytes.size() - kOpening) / 3);
    }
}

TEST(NetworkPortFlood, InATransferReadsEndAsWithASilentBox) {
    // Each case waits out the open's bound in real time, and no box of the
    // fixture takes part: once, on the pseudo-terminals' run of the suite.
    if (TestLink() == sim::Link::InProcess) GTEST_SKIP() << "the same on every line";
    const Bytes first{0x82, 0x00};
    const Bytes second{0x88, 0xFF};
    for (const Endless& flood : Floods()) {
        SCOPED_TRACE(flood.name);
        Taken taken;
        auto server = std::make_unique<CStandInServer>([&](int fd) {
            AnswerSettings(fd);
            // Its refusal of the option AnswerSettings offers, and the
            // transfer's first frame.
            Receive(fd, 3 + first.size());
            Flood(fd, flood.head, flood.endless, taken);
        });
        CSerialPort serial;
        PortHandle port = INVALID_PORT_HANDLE;
        ASSERT_EQ(serial.Open(&port, server->Name(), BOX_LINE), PortOpenResult::Opened);
        const auto start = Clock::now();
        uint8_t reply[2] = {};
        uint32_t received = 0;
        EXPECT_EQ(serial.Send(port, first.data(), 2), IO_OK);
        EXPECT_EQ(serial.Receive(port, reply, 2, &received, 1000), IO_TIMEOUT);
        EXPECT_EQ(received, 0U);
        serial.Reset(port);
        EXPECT_EQ(serial.Send(port, second.data(), 2), IO_OK);
        EXPECT_EQ(serial.Receive(port, reply, 2, &received, 1000), IO_TIMEOUT);
        EXPECT_EQ(received, 0U);
        EXPECT_LT(Clock::now() - start, kEnds);
        CSerialPort::Close(port);
        server.reset();
        // The second frame came through the flood whole, with 0xFF doubled;
        // besides it only a purge and the refusals.
        const Decoded sent = Decode(taken.bytes);
        EXPECT_EQ(sent.data, second);
        EXPECT_LE(taken.bytes.size(), kMostRefusals + 7 + 3);
    }
}

}  // namespace

}  // namespace network_port_flood_unix_test
