/*
 * Carries frames between the two buffers and the serial port. Sends and receives pass their result
 * through Track, which remembers a port failure until ForgetFailure or the next successful Open.
 * The frame methods return nothing, so their callers learn of a failed send from Failed() or from
 * the receive that follows.
 */
#include "protocol/BoxLink.h"

PortOpenResult CBoxLink::Open(const std::string& name, std::string* reason) {
    Close();
    const PortOpenResult result = m_serial.Open(&m_hPort, name, BOX_LINE, reason);
    // A port that opens is a new start: an earlier failure is over.
    if (result == PortOpenResult::Opened) ForgetFailure();
    return result;
}

void CBoxLink::Close() {
    CSerialPort::Close(m_hPort);
    m_hPort = INVALID_PORT_HANDLE;
}

IoResult CBoxLink::Track(IoResult result) {
    if (result == IO_FAILED) m_failed.store(true);
    return result;
}

IoResult CBoxLink::SendCommand(uint32_t count) {
    return Track(m_serial.Send(m_hPort, m_txBuf.data(), count));
}

IoResult CBoxLink::ReceiveReply(uint32_t timeoutMs) {
    uint32_t received = 0;
    const IoResult result = Track(m_serial.Receive(m_hPort, m_rxBuf.data(), REPLY_SIZE, &received, timeoutMs));
    // Checked after Track on purpose: a short reply is reported as IO_FAILED but does not set
    // m_failed, since the port itself did not fail.
    if (result == IO_OK && received != REPLY_SIZE) return IO_FAILED;
    return result;
}

IoResult CBoxLink::ReceiveBody(uint32_t count, uint32_t timeoutMs) {
    uint32_t received = 0;
    return Track(m_serial.Receive(m_hPort, m_rxBuf.data(), count, &received, timeoutMs));
}

void CBoxLink::SendFirstCommand(uint8_t command) {
    m_serial.Reset(m_hPort);
    m_txBuf[0] = command;
    m_txBuf[1] = 0;
    SendCommand(COMMAND_SIZE);
}

void CBoxLink::SendAbortFrame() {
    m_txBuf[0] = CMD_ABORT;
    m_txBuf[1] = ABORT_ARG;
    SendCommand(COMMAND_SIZE);
}

// The caller fills Payload() first; only the two header bytes are written here.
void CBoxLink::SendBlockFrame(uint8_t command) {
    m_txBuf[0] = command;
    m_txBuf[1] = static_cast<uint8_t>(BLOCK_SIZE / UNIT_SIZE);
    SendCommand(BLOCK_FRAME_SIZE);
}

void CBoxLink::SendUploadRequest(uint8_t argument) {
    m_txBuf[0] = CMD_UPLOAD_NEXT;
    m_txBuf[1] = argument;
    SendCommand(COMMAND_SIZE);
}
