// An open COM port: the port's handle, opened for overlapped I/O, and the
// events its reads and writes wait on. See ComPort_win.cpp.
#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "serial/PortState.h"

// The kernel32 calls through which a COM port moves bytes and learns its
// state. A port's own are kernel32's; a test puts a stand-in for a driver
// here (one whose reads fail at once, one that never completes a write).
struct ComDriver {
    decltype(&::ReadFile) readFile = ::ReadFile;
    decltype(&::WriteFile) writeFile = ::WriteFile;
    decltype(&::GetOverlappedResult) getOverlappedResult = ::GetOverlappedResult;
    decltype(&::CancelIoEx) cancelIoEx = ::CancelIoEx;
    decltype(&::ClearCommError) clearCommError = ::ClearCommError;
    decltype(&::PurgeComm) purgeComm = ::PurgeComm;
    decltype(&::SetCommMask) setCommMask = ::SetCommMask;
    decltype(&::WaitCommEvent) waitCommEvent = ::WaitCommEvent;
};

class CComPort final : public SerialPortState {
public:
    // Takes ownership of `port`; false from Ready() when the events could
    // not be made.
    explicit CComPort(HANDLE port, const ComDriver& driver = {});
    ~CComPort() override;

    bool Ready() const;
    HANDLE Handle() const { return m_port; }

    IoResult ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) override;
    IoResult Write(const uint8_t* data, uint32_t count) override;
    void DiscardOutput() override;
    void Reset() override;
    void CancelWait() override;
    void ClearCancel() override;
    uint32_t NowMs() override { return TickMs(); }

    // Longest wait for the driver to hand back an I/O that has completed or
    // that we have cancelled; a driver that takes longer has lost the port.
    static constexpr DWORD COLLECT_MS = 2000;
    // How long a write that has started may still take after a cancel: a
    // frame on a working line goes out whole, so the box never sees the
    // abort frame in the middle of another.
    static constexpr DWORD WRITE_GRACE_MS = 250;
    // The most one read takes in: the driver's input queue.
    static constexpr DWORD READ_CHUNK = 2048;

private:
    // The buffers and OVERLAPPEDs that the driver works on. Kept apart from
    // the caller's memory so that an I/O which the driver never hands back
    // (see m_lost) cannot write into memory that has gone.
    struct IoBlock {
        OVERLAPPED read{};
        OVERLAPPED write{};
        std::array<uint8_t, READ_CHUNK> in{};
        std::array<uint8_t, READ_CHUNK> out{};
        DWORD events = 0;  // what WaitCommEvent reports
    };

    bool CancelInForce() const;
    // Bytes in the driver's input queue; false when the port has failed.
    bool Queued(DWORD* queued) const;
    // One overlapped read of up to `count` bytes into m_io->in, waited for at
    // most `waitMs` or until a cancel.
    IoResult Read(DWORD count, DWORD waitMs, DWORD* got);
    // After a read that came back empty before its READ_WAIT_MS: the rest of
    // that time on the stop event, so that a driver which fails or times out
    // at once is never asked again and again.
    IoResult WaitOutRead(uint32_t startMs) const;
    // One overlapped write; *written tells how much the driver took (less
    // than `count` when it gave up at its timeout).
    IoResult WriteChunk(const uint8_t* data, DWORD count, DWORD* written);
    // After a write of `count` bytes: waits until the driver's output queue
    // is empty, as FlushFileBuffers would, but bounded as the write is and
    // cut by a cancel.
    // *sent: the queue did empty (or the driver cannot tell).
    IoResult WaitSent(DWORD count, bool* sent);
    // Bytes the driver still has to send; 0 when it cannot tell.
    DWORD OutputQueued() const;
    // Waits, bounded, for the driver to hand back the I/O of `overlapped`;
    // `cancelledByUs`: we called CancelIoEx on it, so ERROR_OPERATION_ABORTED
    // is ours and means a short transfer.
    IoResult Collect(OVERLAPPED* overlapped, HANDLE done, bool cancelledByUs, DWORD* transferred);

    HANDLE m_port;
    ComDriver m_driver;
    HANDLE m_stop;       // manual reset: set while a cancel is in force
    HANDLE m_readDone;   // the OVERLAPPED event of the read in flight
    HANDLE m_writeDone;  // the OVERLAPPED event of the write in flight
    std::unique_ptr<IoBlock> m_io;
    // An I/O that the driver did not hand back even after its cancel: the
    // port fails every later call at once, and m_io is never freed.
    bool m_lost = false;
    // The last write went out whole. One that gave up or was cut by a cancel
    // leaves the rest of its frame in the driver: the next send or reset
    // discards it whatever the driver counts (some count nothing).
    bool m_writeFinished = true;
};
