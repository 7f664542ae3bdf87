// An RFC 2217 port against a stand-in server on 127.0.0.1 that behaves the
// way device servers do: it answers the settings in pieces, sends option
// negotiations and line-state notices between the data, splits a doubled
// 0xFF across two packets, refuses a setting or the option itself.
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
#include "support/TelnetServer_unix.h"

namespace network_port_unix_test {

namespace {

using namespace telnet;
using namespace telnet_server;
using namespace std::chrono_literals;

constexpr uint8_t kNop = 241;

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
