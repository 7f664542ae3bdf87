// The loader's port operations on top of whatever line the handle holds.
#include "serial/SerialPort.h"

#include <utility>

#include "serial/InProcessLine.h"
#include "serial/NetworkPort.h"
#include "serial/PortState.h"

PortOpenResult CSerialPort::Open(PortHandle* phPort, const std::string& portName,
                                 const LineSettings& line, std::string* reason) {
    std::string why;
    PortOpenResult result = PortOpenResult::Opened;
    if (portName.starts_with(IN_PROCESS_LINE_PREFIX)) {
        // A simulated box in this process: no device, and no settings to apply.
        result = OpenInProcessLine(phPort, portName);
    } else if (IsNetworkPortName(portName)) {
        // A port on the network: a connection, set up through the server.
        result = OpenNetworkPort(phPort, portName, &why);
    } else {
        result = OpenDevice(phPort, portName, line);
    }
    if (reason != nullptr) *reason = std::move(why);
    return result;
}

IoResult CSerialPort::Send(PortHandle hPort, const uint8_t* data, uint32_t count) {
    if (hPort == INVALID_PORT_HANDLE) return IO_FAILED;
    hPort->DiscardOutput();
    return hPort->Write(data, count);
}

IoResult CSerialPort::Receive(PortHandle hPort, uint8_t* buffer, uint32_t wanted,
                              uint32_t* received, uint32_t timeoutMs) {
    *received = 0;
    if (hPort == INVALID_PORT_HANDLE) return IO_FAILED;
    const uint32_t start = hPort->NowMs();
    if (wanted == 0) return IO_OK;
    uint32_t outstanding = wanted;
    for (;;) {
        uint32_t got = 0;
        const IoResult result = hPort->ReadOnce(buffer + *received, outstanding, &got);
        *received += got;
        if (result != IO_OK) return result;
        outstanding -= got;
        if (outstanding == 0) return IO_OK;
        // Tested only after a read that left bytes outstanding.
        if (static_cast<uint32_t>(hPort->NowMs() - start) > timeoutMs) return IO_TIMEOUT;
    }
}

void CSerialPort::Reset(PortHandle hPort) {
    if (hPort != INVALID_PORT_HANDLE) hPort->Reset();
}

void CSerialPort::Close(PortHandle hPort) {
    delete hPort;  // NOLINT(cppcoreguidelines-owning-memory): the handle owns its line
}

void CSerialPort::CancelWait(PortHandle hPort) {
    if (hPort != INVALID_PORT_HANDLE) hPort->CancelWait();
}

void CSerialPort::ClearCancel(PortHandle hPort) {
    if (hPort != INVALID_PORT_HANDLE) hPort->ClearCancel();
}
