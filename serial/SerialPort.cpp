// The loader's port operations on top of whatever line the handle holds.
#include "serial/SerialPort.h"

#include <utility>

#include "serial/InProcessLine.h"
#include "serial/NetworkPort.h"
#include "serial/PortState.h"

int CSerialPort::Open(PortHandle* phPort, const std::string& portName, uint32_t baudRate,
                      uint8_t dataBits, const char* parity, const char* stopBits,
                      const MessageBoxFn& messageBox, PortOpenFailure* failure, std::string* reason) {
    PortOpenFailure step = PortOpenFailure::None;
    std::string why;
    // A simulated box in this process: no device, and no settings to apply.
    // A port on the network: a connection, set up through the server.
    const int opened =
        portName.starts_with(IN_PROCESS_LINE_PREFIX) ? OpenInProcessLine(phPort, portName, messageBox, &step)
        : IsNetworkPortName(portName)
            ? OpenNetworkPort(phPort, portName, messageBox, &step, &why)
            : OpenDevice(phPort, portName, baudRate, dataBits, parity, stopBits, messageBox, &step);
    if (failure != nullptr) *failure = step;
    if (reason != nullptr) *reason = std::move(why);
    return opened;
}

const char* OpenFailureBox(PortOpenFailure failure) {
    switch (failure) {
        case PortOpenFailure::None:
            return "";
        case PortOpenFailure::StateNotRead:
            return "GetCommState Failed";
        case PortOpenFailure::SettingsRefused:
            return "串口已打开，设置失败";
        default:
            return "设置串口部分，串口打开失败";
    }
}

int FailOpen(const MessageBoxFn& messageBox, PortOpenFailure* failure, PortOpenFailure step) {
    *failure = step;
    if (messageBox) messageBox(OpenFailureBox(step));
    return 0;
}

int CSerialPort::Send(PortHandle hPort, const uint8_t* data, uint32_t count) {
    if (hPort == INVALID_PORT_HANDLE) return IO_FAILED;
    hPort->DiscardOutput();
    return hPort->Write(data, count);
}

int CSerialPort::Receive(PortHandle hPort, uint8_t* buffer, uint32_t wanted, uint32_t* received,
                         uint32_t timeoutMs) {
    *received = 0;
    if (hPort == INVALID_PORT_HANDLE) return IO_FAILED;
    const uint32_t start = hPort->NowMs();
    if (wanted == 0) return IO_OK;
    uint32_t outstanding = wanted;
    for (;;) {
        uint32_t got = 0;
        const int result = hPort->ReadOnce(buffer + *received, outstanding, &got);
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
