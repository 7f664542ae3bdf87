// The telnet side of an RFC 2217 port: what a server sends, cut into reads
// at every possible place, comes out as the same data and the same commands;
// data going out has 0xFF doubled; requests are encoded as RFC 2217 has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/Telnet.h"

namespace telnet_test {

namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;

// Data and events are gathered in separate lists, so a comparison checks the order within each but
// not how the two were interleaved.
struct Decoded {
    Bytes data;
    std::vector<std::string> events;  // "DO 0", "COM 101=115200", ...
};

// Turns an event into text, so that a failed comparison prints readable commands. Numbers are in
// decimal: a `BINARY` option reads as "DO 0", a notice value of 0x60 as "COM 106=96".
std::string Describe(const Event& event) {
    if (event.kind == Event::Kind::ComPort) {
        return "COM " + std::to_string(event.command) + "=" + std::to_string(event.value);
    }
    // Any verb other than the first three comes out as "DONT".
    const char* verb = event.verb == WILL ? "WILL" : event.verb == WONT ? "WONT" : event.verb == DO ? "DO" : "DONT";
    return std::string(verb) + " " + std::to_string(event.option);
}

// `stream` fed to one decoder in reads of the sizes `cuts` (the rest whole).
Decoded Decode(const Bytes& stream, const std::vector<size_t>& cuts) {
    // One decoder serves all the reads of a stream, since a command begun in one read has to be
    // finished in a later one.
    CDecoder decoder;
    Decoded out;
    size_t at = 0;
    const auto feed = [&](size_t size) {
        // The buffer is as large as the read: decoding can drop bytes but never adds any, and
        // `got` says how many are data.
        Bytes data(size);
        const size_t got = decoder.Take({stream.data() + at, size}, data.data(),
                                        [&](const Event& event) { out.events.push_back(Describe(event)); });
        out.data.insert(out.data.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(got));
        at += size;
    };
    // The `min` keeps a cut that is too large from reading past the stream's end.
    for (const size_t cut : cuts) feed(std::min(cut, stream.size() - at));
    // After byte-at-a-time cuts nothing is left, so this also hands the decoder an empty read,
    // which must change nothing.
    feed(stream.size() - at);
    return out;
}

TEST(Telnet, WhatAServerSendsComesApartWhereverTheReadsEnd) {
    struct Case {
        const char* name;
        Bytes stream;
        Bytes data;
        std::vector<std::string> events;
    };
    // Values arrive with the highest byte first: 00 01 C2 00 is 0x1C200, or 115200. Answers carry
    // the request's command plus 100, hence 101 for a baud rate that is set with 1.
    const Case cases[] = {
        {"plain data", {0xA0, 0x01}, {0xA0, 0x01}, {}},
        {"doubled 0xFF", {0x88, IAC, IAC, 0x20, IAC, IAC}, {0x88, 0xFF, 0x20, 0xFF}, {}},
        {"an erased block", {IAC, IAC, IAC, IAC, IAC, IAC}, {0xFF, 0xFF, 0xFF}, {}},
        {"FF FA and FF F0 as data", {IAC, IAC, 0xFA, IAC, IAC, 0xF0}, {0xFF, 0xFA, 0xFF, 0xF0}, {}},
        {"negotiations between the data",
         {0xA0, IAC, DO, BINARY, IAC, WILL, COM_PORT_OPTION, 0x01, IAC, DONT, 31, IAC, WONT, 3},
         {0xA0, 0x01},
         {"DO 0", "WILL 44", "DONT 31", "WONT 3"}},
        {"the settings' answers",
         {IAC, SB, COM_PORT_OPTION, 101, 0x00, 0x01, 0xC2, 0x00, IAC, SE, IAC, SB, COM_PORT_OPTION, 102, 8, IAC, SE},
         {},
         {"COM 101=115200", "COM 102=8"}},
        {"line and modem state notices are no data",
         {0xA8, IAC, SB, COM_PORT_OPTION, 106, 0x60, IAC, SE, 0x01, IAC, SB, COM_PORT_OPTION, 107, 0x30, IAC, SE},
         {0xA8, 0x01},
         {"COM 106=96", "COM 107=48"}},
        {"0xFF doubled inside an answer",
         {IAC, SB, COM_PORT_OPTION, 107, IAC, IAC, IAC, SE, 0x55},
         {0x55},
         {"COM 107=255"}},
        {"NOP, GA and a stray SE", {0x01, IAC, 241, 0x02, IAC, 249, IAC, SE, 0x03}, {0x01, 0x02, 0x03}, {}},
        {"another option's subnegotiation", {IAC, SB, 24, 1, IAC, SE, 0x04}, {0x04}, {}},
    };
    for (const Case& c : cases) {
        // Whole, then cut at every place, then a byte at a time.
        std::vector<std::vector<size_t>> cutsList{{}};
        // For a stream of 6 bytes this adds cuts after 1 to 5 bytes, so some fall between an IAC
        // and the byte that gives it its meaning.
        for (size_t cut = 1; cut < c.stream.size(); ++cut) cutsList.push_back({cut});
        cutsList.push_back(std::vector<size_t>(c.stream.size(), 1));
        for (const auto& cuts : cutsList) {
            SCOPED_TRACE(std::string(c.name) + ", first read " + (cuts.empty() ? "whole" : std::to_string(cuts[0])) +
                         (cuts.size() > 1 ? " (a byte at a time)" : ""));
            const Decoded decoded = Decode(c.stream, cuts);
            EXPECT_EQ(decoded.data, c.data);
            EXPECT_EQ(decoded.events, c.events);
        }
    }
}

TEST(Telnet, DataGoesOutWithFFDoubled) {
    Bytes out;
    const Bytes frame{0x88, 0x20, 0xFF, 0xFA, 0xFF, 0xFF, 0xF0};
    Escape(frame, out);
    // Three of the 7 bytes are 0xFF, which makes 10. 0xFA and 0xF0 stay single, as they are
    // commands only after an IAC.
    EXPECT_EQ(out, (Bytes{0x88, 0x20, 0xFF, 0xFF, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}));
    // And comes back as it was.
    EXPECT_EQ(Decode(out, {}).data, frame);
}

TEST(Telnet, RequestsAsRfc2217HasThem) {
    Bytes out;
    Negotiate(WILL, COM_PORT_OPTION, out);
    // The third argument is the value's width in bytes: four for a baud rate, one for the other
    // settings here.
    ComPortRequest(SET_BAUDRATE, 115200, 4, out);
    ComPortRequest(SET_PARITY, kParityNone, 1, out);
    ComPortRequest(PURGE_DATA, kPurgeBoth, 1, out);
    ComPortRequest(SET_BAUDRATE, 0xFF00, 4, out);  // a value byte of 0xFF is doubled
    // All five requests were appended to the same buffer, in call order. In the last one the value
    // 00 00 FF 00 takes five bytes, because a lone 0xFF would be read as the start of a command.
    EXPECT_EQ(out, (Bytes{IAC, WILL, 44,                                       //
                          IAC, SB, 44, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE,     //
                          IAC, SB, 44, 3, 1, IAC, SE,                          //
                          IAC, SB, 44, 12, 3, IAC, SE,                         //
                          IAC, SB, 44, 1, 0x00, 0x00, IAC, IAC, 0x00, IAC, SE}));
}

}  // namespace

}  // namespace telnet_test
