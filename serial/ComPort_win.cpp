// A COM port through kernel32.
//
// The port is opened for overlapped I/O rather than synchronous I/O: a
// pending synchronous ReadFile cannot be ended from another thread on every
// system (CancelSynchronousIo does not reach it under wine), and the
// operator's cancel must end a wait for a reply at once. So every read is an
// overlapped ReadFile waited on together with a manual-reset stop event; on a
// stop the read is cancelled with CancelIoEx and collected with
// GetOverlappedResult. The read behaviour that the timeouts ask for is kept
// on top of that, whatever the driver makes of them (wine lets an overlapped
// read wait for all its bytes): bytes already queued come back at once,
// otherwise the read waits at most READ_WAIT_MS for the first one and takes
// what came with it.
//
// No wait on the driver is unbounded: a line that has died (an adapter
// pulled out, a box that hung up) must never hold up the thread that waits,
// which may be the window's. A driver that does not hand back an I/O within
// COLLECT_MS of its end or its cancel has lost the port: from then on every
// call fails at once. Only a cancel of ours makes ERROR_OPERATION_ABORTED a
// short transfer; the same error from a driver on its own is a failure.
//
// Writes are cancelled only after WRITE_GRACE_MS: a frame that has started
// goes out whole on a working line, so the abort frame after a cancel never
// follows half a frame. A write has ended when the driver's output queue is
// empty (EV_TXEMPTY, waited for overlapped and bounded like the write), not
// through FlushFileBuffers, which some drivers (CDC-ACM, Bluetooth, virtual
// null-modem pairs) hold until the far end has read everything, with no way
// to cut it. The output queue is purged before a write and at a
// reset only when the driver counts bytes in it (what is left of a write that
// gave up): a COM port that wine puts on a pseudo-terminal counts none, and
// its purge would take back the frame just written before the far end has
// read it.
#include "serial/ComPort_win.h"

#include <algorithm>
#include <cstring>

namespace {

HANDLE NewEvent() {
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset, as OVERLAPPED needs
}

void CloseIfOpen(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

// An I/O that ended at the driver's timeout has still done its part: a short
// or empty transfer. Drivers differ in how they report it (wine:
// ERROR_TIMEOUT; some USB adapters: ERROR_SEM_TIMEOUT; Windows' own: success
// with fewer bytes).
bool DriverTimedOut(DWORD error) {
    return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT;
}

}  // namespace

CComPort::CComPort(HANDLE port, const ComDriver& driver)
    : m_port(port),
      m_driver(driver),
      m_stop(NewEvent()),
      m_readDone(NewEvent()),
      m_writeDone(NewEvent()),
      m_io(std::make_unique<IoBlock>()) {}

CComPort::~CComPort() {
    CloseIfOpen(m_port);
    // The driver may still write into the lost I/O's block and signal its
    // events: both stay for the rest of the process.
    if (m_lost) {
        (void)m_io.release();  // NOLINT(bugprone-unused-return-value): deliberately kept
        return;
    }
    CloseIfOpen(m_stop);
    CloseIfOpen(m_readDone);
    CloseIfOpen(m_writeDone);
}

bool CComPort::Ready() const {
    return m_stop != nullptr && m_readDone != nullptr && m_writeDone != nullptr;
}

bool CComPort::CancelInForce() const {
    return WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0;
}

bool CComPort::Queued(DWORD* queued) const {
    DWORD errors = 0;
    COMSTAT status{};
    if (!m_driver.clearCommError(m_port, &errors, &status)) return false;  // e.g. pulled out
    *queued = status.cbInQue;
    return true;
}

IoResult CComPort::Collect(OVERLAPPED* overlapped, HANDLE done, bool cancelledByUs,
                           DWORD* transferred) {
    *transferred = 0;
    if (WaitForSingleObject(done, COLLECT_MS) != WAIT_OBJECT_0) {
        m_lost = true;
        return IO_FAILED;
    }
    if (m_driver.getOverlappedResult(m_port, overlapped, transferred, FALSE)) return IO_OK;
    const DWORD error = GetLastError();
    if (DriverTimedOut(error)) return IO_OK;
    if (error == ERROR_OPERATION_ABORTED && cancelledByUs) return IO_OK;
    return IO_FAILED;
}

IoResult CComPort::Read(DWORD count, DWORD waitMs, DWORD* got) {
    *got = 0;
    OVERLAPPED* overlapped = &m_io->read;
    *overlapped = OVERLAPPED{};
    overlapped->hEvent = m_readDone;
    (void)ResetEvent(m_readDone);
    if (!m_driver.readFile(m_port, m_io->in.data(), count, nullptr, overlapped)) {
        const DWORD error = GetLastError();
        // Nothing of ours cancelled it: ERROR_OPERATION_ABORTED here is the
        // driver's own failure (some fail every read so after an unplug).
        if (error != ERROR_IO_PENDING) return DriverTimedOut(error) ? IO_OK : IO_FAILED;
    }
    const HANDLE waits[2] = {m_readDone, m_stop};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, waitMs);
    const bool cancelled = woken != WAIT_OBJECT_0;
    if (cancelled) (void)m_driver.cancelIoEx(m_port, overlapped);
    // Collected in every case: the driver works on the block until then.
    const IoResult collected = Collect(overlapped, m_readDone, cancelled, got);
    if (collected != IO_OK) return collected;
    if (woken == WAIT_OBJECT_0 + 1) return IO_CANCELLED;
    if (woken == WAIT_FAILED) return IO_FAILED;
    return IO_OK;
}

IoResult CComPort::WaitOutRead(uint32_t startMs) const {
    const uint32_t elapsed = TickMs() - startMs;
    if (elapsed >= READ_WAIT_MS) return IO_OK;
    return WaitForSingleObject(m_stop, READ_WAIT_MS - elapsed) == WAIT_OBJECT_0 ? IO_CANCELLED
                                                                                 : IO_OK;
}

IoResult CComPort::ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) {
    *got = 0;
    if (CancelInForce()) return IO_CANCELLED;
    if (m_lost) return IO_FAILED;
    const uint32_t start = TickMs();
    const DWORD room = std::min<DWORD>(outstanding, READ_CHUNK);
    DWORD queued = 0;
    if (!Queued(&queued)) return IO_FAILED;
    DWORD first = 0;
    // Already there: the read does not wait. Otherwise wait for one byte,
    // then take what came with it.
    IoResult result = Read(queued > 0 ? std::min(queued, room) : 1, READ_WAIT_MS, &first);
    std::memcpy(buffer, m_io->in.data(), first);
    *got = first;
    if (result == IO_OK && first == 0) return WaitOutRead(start);
    if (result != IO_OK || queued > 0 || first == room) return result;
    if (!Queued(&queued)) return IO_FAILED;
    if (queued == 0) return IO_OK;
    DWORD more = 0;
    result = Read(std::min<DWORD>(queued, room - first), READ_WAIT_MS, &more);
    std::memcpy(buffer + first, m_io->in.data(), more);
    *got += more;
    return result;
}

IoResult CComPort::WriteChunk(const uint8_t* data, DWORD count, DWORD* written) {
    *written = 0;
    OVERLAPPED* overlapped = &m_io->write;
    *overlapped = OVERLAPPED{};
    overlapped->hEvent = m_writeDone;
    (void)ResetEvent(m_writeDone);
    std::memcpy(m_io->out.data(), data, count);
    if (!m_driver.writeFile(m_port, m_io->out.data(), count, nullptr, overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) return IO_FAILED;
    }
    // The driver gives up at the write timeout; twice that is only a guard
    // against a driver that does not. A cancel waits a little for a frame on
    // its way before cutting it.
    const DWORD limit = 2 * (WRITE_MS_PER_BYTE * count + WRITE_MS_CONSTANT);
    const HANDLE waits[2] = {m_writeDone, m_stop};
    DWORD woken = WaitForMultipleObjects(2, waits, FALSE, limit);
    if (woken == WAIT_OBJECT_0 + 1) woken = WaitForSingleObject(m_writeDone, WRITE_GRACE_MS);
    const bool cancelled = woken != WAIT_OBJECT_0;
    if (cancelled) (void)m_driver.cancelIoEx(m_port, overlapped);
    const IoResult collected = Collect(overlapped, m_writeDone, cancelled, written);
    if (collected != IO_OK) return collected;
    // Cut short by our cancel: the caller stops. A write that gave up at its
    // timeout counts as sent, as a synchronous write would.
    if (cancelled && *written < count && CancelInForce()) return IO_CANCELLED;
    return IO_OK;
}

IoResult CComPort::Write(const uint8_t* data, uint32_t count) {
    if (CancelInForce()) return IO_CANCELLED;  // not started: nothing is cut
    if (m_lost) return IO_FAILED;
    m_writeFinished = false;
    for (uint32_t done = 0; done < count;) {
        const DWORD chunk = std::min<DWORD>(count - done, READ_CHUNK);
        DWORD written = 0;
        const IoResult result = WriteChunk(data + done, chunk, &written);
        if (result != IO_OK) return result;
        if (written < chunk) return IO_OK;  // gave up at its timeout
        done += chunk;
    }
    bool sent = false;
    const IoResult result = WaitSent(count, &sent);
    m_writeFinished = sent;
    return result;
}

DWORD CComPort::OutputQueued() const {
    DWORD errors = 0;
    COMSTAT status{};
    return m_driver.clearCommError(m_port, &errors, &status) ? status.cbOutQue : 0;
}

IoResult CComPort::WaitSent(DWORD count, bool* sent) {
    *sent = true;
    // Mostly the queue is empty by the time the write is handed back (and a
    // port on a pseudo-terminal under wine never counts any): nothing to wait for.
    if (OutputQueued() == 0) return IO_OK;
    OVERLAPPED* overlapped = &m_io->write;
    *overlapped = OVERLAPPED{};
    overlapped->hEvent = m_writeDone;
    (void)ResetEvent(m_writeDone);
    // A driver without events cannot tell: the write counts as sent.
    if (!m_driver.setCommMask(m_port, EV_TXEMPTY)) return IO_OK;
    if (m_driver.waitCommEvent(m_port, &m_io->events, overlapped)) return IO_OK;
    if (GetLastError() != ERROR_IO_PENDING) return IO_OK;
    // Asked again now that the wait is on: the queue may have emptied just
    // before, and EV_TXEMPTY comes only when it empties.
    DWORD woken = WAIT_OBJECT_0;
    if (OutputQueued() != 0) {
        // The same bound as the write's; a cancel waits a little for the
        // last bytes as it does for a frame on its way.
        const DWORD limit = 2 * (WRITE_MS_PER_BYTE * count + WRITE_MS_CONSTANT);
        const HANDLE waits[2] = {m_writeDone, m_stop};
        woken = WaitForMultipleObjects(2, waits, FALSE, limit);
        if (woken == WAIT_OBJECT_0 + 1 && WaitForSingleObject(m_writeDone, WRITE_GRACE_MS) == WAIT_OBJECT_0) {
            woken = WAIT_OBJECT_0;
        }
    }
    const bool ended = WaitForSingleObject(m_writeDone, 0) == WAIT_OBJECT_0;
    *sent = ended;
    if (!ended) (void)m_driver.cancelIoEx(m_port, overlapped);
    DWORD ignored = 0;
    const IoResult collected = Collect(overlapped, m_writeDone, !ended, &ignored);
    if (collected != IO_OK) return collected;
    // Cut by our cancel: the caller stops. At the bound the write counts as
    // sent, as one that gave up at its timeout does.
    if (woken == WAIT_OBJECT_0 + 1 && CancelInForce()) return IO_CANCELLED;
    return IO_OK;
}

void CComPort::DiscardOutput() {
    if (m_lost) return;
    DWORD errors = 0;
    COMSTAT status{};
    const bool counted = m_driver.clearCommError(m_port, &errors, &status) && status.cbOutQue > 0;
    if (!m_writeFinished || counted) (void)m_driver.purgeComm(m_port, PURGE_TXCLEAR);
    m_writeFinished = true;
}

void CComPort::Reset() {
    if (m_lost) return;
    DWORD errors = 0;
    COMSTAT status{};
    const bool counted = m_driver.clearCommError(m_port, &errors, &status) != FALSE;
    // The output only when bytes wait in it, or a write did not finish
    // (DiscardOutput).
    const DWORD output = !m_writeFinished || (counted && status.cbOutQue > 0) ? PURGE_TXCLEAR : 0;
    (void)m_driver.purgeComm(m_port, PURGE_RXCLEAR | output);
    m_writeFinished = true;
}

void CComPort::CancelWait() {
    (void)SetEvent(m_stop);
}

void CComPort::ClearCancel() {
    (void)ResetEvent(m_stop);
}
