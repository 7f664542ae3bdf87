// The line to one box as the transfers use it: the port, the two frame
// buffers and the frames the loader sends. Whichever thread talks to the box
// uses it, one at a time (the owner's thread outside a transfer and after a
// cancel has stopped the worker, the worker otherwise).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "protocol/Frames.h"
#include "serial/SerialPort.h"

class CBoxLink {
public:
    CBoxLink() = default;
    ~CBoxLink() { Close(); }
    CBoxLink(const CBoxLink&) = delete;
    CBoxLink& operator=(const CBoxLink&) = delete;

    // Owner's thread, while no transfer runs: opens the port `name` with the
    // box's line settings in place of the one open before.
    PortOpenResult Open(const std::string& name, std::string* reason);
    void Close();
    bool IsOpen() const { return m_hPort != INVALID_PORT_HANDLE; }
    PortHandle Port() const { return m_hPort; }

    // Sends the first `count` bytes of m_txBuf.
    IoResult SendCommand(uint32_t count);
    // A whole 2-byte reply into m_rxBuf within `timeoutMs`; a short one is
    // IO_FAILED.
    IoResult ReceiveReply(uint32_t timeoutMs);
    // `count` bytes into m_rxBuf within `timeoutMs`.
    IoResult ReceiveBody(uint32_t count, uint32_t timeoutMs);
    // The line reset (stale bytes of an earlier exchange must not be taken
    // for the reply), then `command` 00.
    void SendFirstCommand(uint8_t command);
    void SendAbortFrame();  // 8F 01
    // `command` with the 512 bytes of the payload area.
    void SendBlockFrame(uint8_t command);
    void SendUploadRequest(uint8_t argument);  // 8A `argument`
    uint8_t* Payload() { return m_txBuf.data() + PAYLOAD_OFFSET; }

    // From any thread: wakes a wait on the port at once (a cancel), until
    // ClearCancel.
    void CancelWait() { CSerialPort::CancelWait(m_hPort); }
    void ClearCancel() { CSerialPort::ClearCancel(m_hPort); }

    // An exchange since the last ForgetFailure saw the port fail (a hang-up,
    // the device gone, or no port open).
    bool Failed() const { return m_failed.load(); }
    void ForgetFailure() { m_failed.store(false); }

    std::array<uint8_t, BUFFER_SIZE> m_rxBuf{};
    std::array<uint8_t, BUFFER_SIZE> m_txBuf{};

private:
    // Notes an IO_FAILED of the port; returns `result`.
    IoResult Track(IoResult result);

    CSerialPort m_serial;
    PortHandle m_hPort = INVALID_PORT_HANDLE;
    std::atomic<bool> m_failed{false};
};
