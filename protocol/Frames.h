// Codes, sizes and timeouts of the wire protocol between the PC and the
// downloader box. The PC always speaks first; every reply is its command's code
// plus 0x20 and a status byte.
#pragma once

#include <cstdint>

#include "serial/SerialPort.h"

// The line the box speaks on: 115200 baud, 8 data bits, no parity, 1 stop bit.
inline constexpr LineSettings BOX_LINE{115200, 8, Parity::None, StopBits::One};

// Commands, PC to box.
inline constexpr uint8_t CMD_CONNECT = 0x80;
inline constexpr uint8_t CMD_BEGIN_DOWNLOAD = 0x81;
inline constexpr uint8_t CMD_BEGIN_UPLOAD = 0x82;
inline constexpr uint8_t CMD_ERASE = 0x84;
inline constexpr uint8_t CMD_DATA = 0x88;
inline constexpr uint8_t CMD_DATA_LAST = 0x89;
inline constexpr uint8_t CMD_UPLOAD_NEXT = 0x8A;
inline constexpr uint8_t CMD_ABORT = 0x8F;

// Replies, box to PC.
inline constexpr uint8_t RSP_CONNECTED = 0xA0;
inline constexpr uint8_t RSP_DOWNLOAD_CARD = 0xA1;
inline constexpr uint8_t RSP_UPLOAD_CARD = 0xA2;
inline constexpr uint8_t RSP_ERASED = 0xA4;
inline constexpr uint8_t RSP_DATA = 0xA8;
inline constexpr uint8_t RSP_DATA_LAST = 0xA9;
inline constexpr uint8_t RSP_UPLOAD_DATA = 0xAA;

// Arguments and statuses.
inline constexpr uint8_t ABORT_ARG = 0x01;         // 8F 01
inline constexpr uint8_t UPLOAD_FIRST_ARG = 0x00;  // 8A 00 after the identification
inline constexpr uint8_t UPLOAD_NEXT_ARG = 0x02;   // 8A 02 after each stored packet
inline constexpr uint8_t STATUS_OK = 0x00;
inline constexpr uint8_t STATUS_REPEAT = 0x01;     // send the same frame again
inline constexpr uint8_t STATUS_ERROR_BIT = 0x80;  // identification: bit 7 set is an error
inline constexpr uint8_t STATUS_NO_CARD = 0x81;    // no cartridge, or it cannot be identified
inline constexpr uint8_t MASTER_CARD_MIN = 32;     // A2 status 32..127: master card of s - 32 MiB

// Sizes.
inline constexpr uint32_t BLOCK_SIZE = 512;
inline constexpr uint32_t UNIT_SIZE = 16;                   // data frames count 16-byte units
inline constexpr uint32_t BLOCK_FRAME_SIZE = BLOCK_SIZE + 4;  // 516
inline constexpr uint32_t PAYLOAD_OFFSET = 2;                // block bytes 2..513 of m_txBuf
inline constexpr uint32_t REPLY_SIZE = 2;
inline constexpr uint32_t COMMAND_SIZE = 2;
inline constexpr uint32_t ERASE_FRAME_SIZE = 4;
inline constexpr uint32_t BUFFER_SIZE = 1040;                // m_txBuf and m_rxBuf
inline constexpr uint32_t MAX_UPLOAD_UNITS = 64;             // 64 * 16 + 2 = 1026 fits m_rxBuf
inline constexpr uint32_t MAX_ERASE_BLOCKS = 0xFFFF;         // the erase count travels in 16 bits

// Reply timeouts, milliseconds.
inline constexpr uint32_t CONNECT_TIMEOUT_MS = 500;
inline constexpr uint32_t IDENTIFY_TIMEOUT_MS = 400;
inline constexpr uint32_t ERASE_TIMEOUT_MS = 180000;
inline constexpr uint32_t DATA_TIMEOUT_MS = 800;
inline constexpr uint32_t UPLOAD_HEADER_TIMEOUT_MS = 800;
inline constexpr uint32_t UPLOAD_BODY_TIMEOUT_MS = 400;

// Number of 512-byte blocks that hold `imageSize` bytes (rounded up).
constexpr uint64_t BlockCount(uint64_t imageSize) {
    return (imageSize + BLOCK_SIZE - 1) / BLOCK_SIZE;
}
