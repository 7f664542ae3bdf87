// An RFC 2217 port against a stand-in server on 127.0.0.1 that behaves the
// way device servers do: it answers the settings in pieces, sends option
// negotiations and line-state notices between the data, splits a doubled
// 0xFF across two packets, refuses a setting or the option itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/NetworkPort.h"
#include "protocol/Frames.h"
#include "serial/SerialPort.h"
#include "serial/Telnet.h"

namespace network_port_unix_test {

namespace {

using namespace telnet;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kNop = 241;

// One connection: `play` runs on the server's thread with the accepted socket.
class CStandInServer {
public:
    explicit CStandInServer(std::function<void(int)> play) : m_play(std::move(play)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 1) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0) return;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            m_play(fd);
            ::close(fd);
        });
    }
    ~CStandInServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }

private:
    std::function<void(int)> m_play;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

void Send(int fd, const Bytes& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads until `count` bytes have come (or the client closed).
Bytes Receive(int fd, size_t count) {
    Bytes bytes;
    uint8_t chunk[256];
    while (bytes.size() < count) {
        const ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

// Takes whatever comes until the client lets go.
void UntilClosed(int fd) {
    uint8_t chunk[256];
    while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
}

Bytes Answer(uint8_t command, uint32_t value, size_t size) {
    Bytes out;
    ComPortRequest(static_cast<uint8_t>(command + kServerReply), value, size, out);
    return out;
}

// What the client sends first: its offers and its five settings.
constexpr size_t kOpening = 3 * 3 + (4 + 4 + 2) + 3 * (4 + 1 + 2) + (4 + 1 + 2);

// The settings' answers, one piece at a time, with a notice and a foreign
// option between them.
void AnswerSettings(int fd, uint32_t baud = 115200) {
    Receive(fd, kOpening);
    Send(fd, {IAC, DO, COM_PORT_OPTION, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, DO, 24});
    const Bytes baudAnswer = Answer(SET_BAUDRATE, baud, 4);
    Send(fd, Bytes(baudAnswer.begin(), baudAnswer.begin() + 5));
    std::this_thread::sleep_for(5ms);  // the rest in a later packet
    Send(fd, Bytes(baudAnswer.begin() + 5, baudAnswer.end()));
    Send(fd, Answer(NOTIFY_LINESTATE, 0x60, 1));
    Send(fd, Answer(SET_DATASIZE, 8, 1));
    Send(fd, Answer(SET_PARITY, kParityNone, 1));
    Send(fd, Answer(SET_STOPSIZE, kStopOne, 1));
}

PortOpenResult Open(const std::string& name, PortHandle* port, std::string* problem = nullptr) {
    CSerialPort serial;
    std::string reason;
    const PortOpenResult opened = serial.Open(port, name, BOX_LINE, &reason);
    if (problem != nullptr) *problem = reason;
    return opened;
}

TEST(NetworkPort, DataComesThroughWhateverTheServerSendsBetweenAndAround) {
    Bytes written;
    auto server = std::make_unique<CStandInServer>([&](int fd) {
        AnswerSettings(fd);
        // The box's reply A0 01, then FF FF as data: the doubled 0xFF cut
        // between two packets, a notice between, a stray NOP.
        Send(fd, {0xA0, IAC, kNop});
        std::this_thread::sleep_for(5ms);
        Send(fd, {0x01, IAC});
        std::this_thread::sleep_for(5ms);
        Send(fd, {IAC, IAC, SB, COM_PORT_OPTION, 107, 0x30, IAC, SE, IAC, IAC});
        // What the client writes: its refusal of the foreign option, the
        // purge of its Reset (the server's receive buffer only), the frame
        // escaped.
        written = Receive(fd, 3 + 7 + 6);
    });
    PortHandle port = INVALID_PORT_HANDLE;
    ASSERT_EQ(Open(server->Name(), &port), PortOpenResult::Opened);
    CSerialPort serial;
    uint8_t reply[4] = {};
    uint32_t received = 0;
    ASSERT_EQ(serial.Receive(port, reply, 4, &received, 5000), IO_OK);
    EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{0xA0, 0x01, 0xFF, 0xFF}));
    serial.Reset(port);
    const uint8_t frame[4] = {0x88, 0xFF, 0xFA, 0xFF};
    EXPECT_EQ(serial.Send(port, frame, 4), IO_OK);
    CSerialPort::Close(port);
    server.reset();  // the server has read everything
    // WONT for the option it was asked to do and does not know, PURGE-DATA of
    // what came from the line, then the frame with each 0xFF doubled.
    EXPECT_EQ(written, (Bytes{IAC, WONT, 24,                                                 //
                              IAC, SB, COM_PORT_OPTION, PURGE_DATA, kPurgeReceived, IAC, SE,  //
                              0x88, 0xFF, 0xFF, 0xFA, 0xFF, 0xFF}));
}

TEST(NetworkPort, ServersThatDoNotGoAlongFailTheOpenWithTheirReason) {
    struct Case {
        const char* name;
        std::function<void(int)> play;
        std::string problem;
    };
    const Case cases[] = {
        {"another baud rate", [](int fd) { AnswerSettings(fd, 9600); },
         "the server refused 115200 baud, 8 data bits, no parity, 1 stop bit"},
        {"no COM-PORT-OPTION",
         [](int fd) {
             Receive(fd, kOpening);
             Send(fd, {IAC, DONT, COM_PORT_OPTION});
             UntilClosed(fd);
         },
         "the server does not take RFC 2217 (COM-PORT-OPTION) settings"},
        {"the connection closed at once", [](int) {}, "the connection broke during the RFC 2217 negotiation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStandInServer server(c.play);
        PortHandle port = INVALID_PORT_HANDLE;
        std::string problem;
        EXPECT_EQ(Open(server.Name(), &port, &problem), PortOpenResult::SettingsRefused);
        EXPECT_EQ(problem, c.problem);
        CSerialPort::Close(port);
    }
}

TEST(NetworkPort, ACancelWakesAWaitingReadAtOnce) {
    CStandInServer server([](int fd) {
        AnswerSettings(fd);
        UntilClosed(fd);  // and nothing more
    });
    PortHandle port = INVALID_PORT_HANDLE;
    ASSERT_EQ(Open(server.Name(), &port), PortOpenResult::Opened);
    CSerialPort serial;
    uint8_t reply[2] = {};
    uint32_t received = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread canceller([port] {
        std::this_thread::sleep_for(100ms);
        CSerialPort::CancelWait(port);
    });
    EXPECT_EQ(serial.Receive(port, reply, 2, &received, 60000), IO_CANCELLED);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    CSerialPort::Close(port);
}


// A device server whose line is slow: nothing it has taken in has gone out to
// the line yet, and a PURGE-DATA of its transmit buffer drops all of it. A
// transfer's closing frame followed at once by the next transfer's Reset
// (a verify right after the download) still reaches the box.
TEST(NetworkPort, TheFrameBeforeAResetStillReachesTheLine) {
    Bytes line;     // what the server passed on to the box
    Bytes pending;  // what it holds for the line
    auto server = std::make_unique<CStandInServer>([&](int fd) {
        AnswerSettings(fd);
        CDecoder decoder;
        uint8_t byte = 0;
        // One byte at a time, so that a purge drops exactly what came before it.
        while (::recv(fd, &byte, 1, 0) == 1) {
            uint8_t data = 0;
            const size_t got = decoder.Take({&byte, 1}, &data, [&](const Event& event) {
                if (event.kind == Event::Kind::ComPort && event.command == PURGE_DATA &&
                    (event.value & kPurgeToSend) != 0) {
                    pending.clear();
                }
            });
            if (got == 1) pending.push_back(data);
        }
        line.insert(line.end(), pending.begin(), pending.end());
    });
    PortHandle port = INVALID_PORT_HANDLE;
    ASSERT_EQ(Open(server->Name(), &port), PortOpenResult::Opened);
    CSerialPort serial;
    const uint8_t closing[2] = {0x88, 0x00};
    const uint8_t identify[2] = {0x82, 0x00};
    EXPECT_EQ(serial.Send(port, closing, 2), IO_OK);
    serial.Reset(port);
    EXPECT_EQ(serial.Send(port, identify, 2), IO_OK);
    CSerialPort::Close(port);
    server.reset();
    EXPECT_EQ(line, (Bytes{0x88, 0x00, 0x82, 0x00}));
}

}  // namespace

}  // namespace network_port_unix_test
