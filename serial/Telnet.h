// The telnet side of a network port (RFC 854/855, RFC 856 BINARY and RFC 2217
// COM-PORT-OPTION), apart from any socket: the bytes a server sends split into
// data and commands, data with 0xFF doubled for the way out, and the requests
// that set the far serial line up. A decoder keeps its state between reads, so
// a command or a doubled 0xFF split across two reads comes out whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace telnet {

inline constexpr uint8_t IAC = 255;
inline constexpr uint8_t DONT = 254;
inline constexpr uint8_t DO = 253;
inline constexpr uint8_t WONT = 252;
inline constexpr uint8_t WILL = 251;
inline constexpr uint8_t SB = 250;
inline constexpr uint8_t SE = 240;

inline constexpr uint8_t BINARY = 0;
inline constexpr uint8_t COM_PORT_OPTION = 44;

// COM-PORT-OPTION commands as the client sends them; the server answers each
// with the command plus kServerReply.
enum ComPortCommand : uint8_t {
    SET_BAUDRATE = 1,
    SET_DATASIZE = 2,
    SET_PARITY = 3,
    SET_STOPSIZE = 4,
    SET_CONTROL = 5,
    NOTIFY_LINESTATE = 6,
    NOTIFY_MODEMSTATE = 7,
    PURGE_DATA = 12,
};
inline constexpr uint8_t kServerReply = 100;
inline constexpr uint8_t kParityNone = 1;
inline constexpr uint8_t kStopOne = 1;
inline constexpr uint8_t kNoFlowControl = 1;
// PURGE-DATA: the server's buffer of what came from the line (its receive
// buffer), of what goes to the line (its transmit buffer), or both.
inline constexpr uint8_t kPurgeReceived = 1;
inline constexpr uint8_t kPurgeToSend = 2;
inline constexpr uint8_t kPurgeBoth = 3;

// What a decoder found besides data.
struct Event {
    enum class Kind { Negotiation, ComPort } kind;
    uint8_t verb = 0;    // Negotiation: WILL, WONT, DO or DONT
    uint8_t option = 0;  // Negotiation: the option
    uint8_t command = 0; // ComPort: the server's command (the client's + kServerReply)
    uint32_t value = 0;  // ComPort: its value, big-endian, up to 4 bytes
};

class CDecoder {
public:
    // Takes `in` and writes its data bytes to `out` (which has room for
    // in.size() bytes); every command is handed to `onEvent` in order. The
    // number of data bytes written.
    size_t Take(std::span<const uint8_t> in, uint8_t* out, const std::function<void(const Event&)>& onEvent);

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    State m_state = State::Data;
    uint8_t m_verb = 0;
    // A subnegotiation under way: its option and first bytes (a COM-PORT
    // reply is short; what goes beyond the buffer is dropped).
    uint8_t m_sub[8] = {};
    size_t m_subLength = 0;
};

// `data` with every 0xFF doubled, appended to `out`.
void Escape(std::span<const uint8_t> data, std::vector<uint8_t>& out);
// Appends the three bytes IAC verb option.
void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& out);
// Appends IAC SB COM-PORT-OPTION command value IAC SE, the value in `size`
// big-endian bytes, 0xFF in it doubled.
void ComPortRequest(uint8_t command, uint32_t value, size_t size, std::vector<uint8_t>& out);

}  // namespace telnet
