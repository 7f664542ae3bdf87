/*
 * Splits a telnet byte stream into data and commands, and builds the escaped bytes for the way
 * out. The decoder is a state machine that takes one byte at a time and keeps its state in
 * members, so a read may end anywhere, even between an IAC and its verb. Events are reported while
 * the bytes are walked. The other functions keep no state and append to the caller's buffer, so
 * several requests can be gathered into one send.
 */
#include "serial/Telnet.h"

namespace telnet {

size_t CDecoder::Take(std::span<const uint8_t> in, uint8_t* out, const std::function<void(const Event&)>& onEvent) {
    size_t written = 0;
    for (const uint8_t byte : in) {
        switch (m_state) {
            case State::Data:
                if (byte == IAC) {
                    m_state = State::Iac;
                } else {
                    out[written++] = byte;
                }
                break;
            case State::Iac:
                if (byte == IAC) {  // a doubled 0xFF is one data byte
                    out[written++] = byte;
                    // IAC was dealt with above, so this takes 251 to 254: WILL, WONT, DO and DONT,
                    // whose option is the next byte.
                    m_state = State::Data;
                } else if (byte >= WILL) {
                    m_verb = byte;
                    m_state = State::Verb;
                } else if (byte == SB) {
                    m_subLength = 0;
                    m_state = State::Sub;
                } else {
                    m_state = State::Data;  // NOP, GA, a stray SE, ...: nothing for us
                }
                break;
            case State::Verb:
                onEvent(Event{Event::Kind::Negotiation, m_verb, byte, 0, 0});
                m_state = State::Data;
                break;
            case State::Sub:
                if (byte == IAC) {
                    m_state = State::SubIac;
                } else if (m_subLength < sizeof m_sub) {
                    m_sub[m_subLength++] = byte;
                }
                break;
            case State::SubIac:
                if (byte == IAC) {  // a doubled 0xFF inside the subnegotiation
                    if (m_subLength < sizeof m_sub) m_sub[m_subLength++] = byte;
                    m_state = State::Sub;
                    break;
                }
                if (byte == SE && m_subLength >= 2 && m_sub[0] == COM_PORT_OPTION) {
                    uint32_t value = 0;
                    // The bytes 44, 101, 0, 0, 37, 128 give command 101 and value 37 * 256 + 128 =
                    // 9600.
                    for (size_t i = 2; i < m_subLength && i < 6; ++i) value = value << 8 | m_sub[i];
                    onEvent(Event{Event::Kind::ComPort, 0, 0, m_sub[1], value});
                }
                m_state = State::Data;
                break;
        }
    }
    return written;
}

void Escape(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
    for (const uint8_t byte : data) {
        out.push_back(byte);
        if (byte == IAC) out.push_back(IAC);
    }
}

void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& out) {
    out.insert(out.end(), {IAC, verb, option});
}

void ComPortRequest(uint8_t command, uint32_t value, size_t size, std::vector<uint8_t>& out) {
    out.insert(out.end(), {IAC, SB, COM_PORT_OPTION, command});
    // Highest byte first: 9600 in 4 bytes goes out as 0, 0, 37, 128. Testing before the decrement
    // ends the unsigned count at zero.
    for (size_t i = size; i-- > 0;) {
        const auto byte = static_cast<uint8_t>(value >> (8 * i));
        out.push_back(byte);
        if (byte == IAC) out.push_back(IAC);
    }
    out.insert(out.end(), {IAC, SE});
}

}  // namespace telnet
