// An open COM port: the port's handle, opened for overlapped I/O, and the
// events its reads and writes wait on. See SerialPort_win.cpp.
#pragma once

#include <windows.h>

#include "serial/PortState.h"

class CComPort final : public SerialPortState {
public:
    // Takes ownership of `port`; false from Ready() when the events could
    // not be made.
    explicit CComPort(HANDLE port);
    ~CComPort() override;

    bool Ready() const;
    HANDLE Handle() const { return m_port; }

    int ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) override;
    int Write(const uint8_t* data, uint32_t count) override;
    void Reset() override;
    void CancelWait() override;
    void ClearCancel() override;
    uint32_t NowMs() override { return TickMs(); }

private:
    bool CancelInForce() const;
    // Bytes in the driver's input queue; false when the port has failed.
    bool Queued(DWORD* queued) const;
    // One overlapped read of `count` bytes, waited for at most `waitMs` or
    // until a cancel.
    int Read(uint8_t* buffer, DWORD count, DWORD waitMs, DWORD* got);

    HANDLE m_port;
    HANDLE m_stop;       // manual reset: set while a cancel is in force
    HANDLE m_readDone;   // the OVERLAPPED event of the read in flight
    HANDLE m_writeDone;  // the OVERLAPPED event of the write in flight
};
