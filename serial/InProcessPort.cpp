// The loader's end of an in-process line: a port with the timing of a real
// one, waiting on a condition variable instead of a device.
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "serial/InProcessLine.h"
#include "serial/InProcessLineCore.h"
#include "serial/PortState.h"

namespace {

using Clock = std::chrono::steady_clock;

struct InProcessPort final : SerialPortState {
    InProcessPort(std::shared_ptr<InProcessLineCore> core, unsigned plugged)
        : line(std::move(core)), plugging(plugged) {}
    ~InProcessPort() override;
    IoResult ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) override;
    IoResult Write(const uint8_t* data, uint32_t count) override;
    void DiscardOutput() override {}  // a write that returned has left: nothing waits to go
    void Reset() override;
    void CancelWait() override;
    void ClearCancel() override;
    uint32_t NowMs() override;

    // The line is gone for this port: hung up, unplugged, or plugged in
    // again since the port was opened. Under the line's mutex.
    bool Gone() const { return line->hungUp || line->unplugged || line->plugging != plugging; }

    std::shared_ptr<InProcessLineCore> line;  // outlives the box's end if need be
    unsigned plugging = 0;                    // the line's plugging when this port was opened
};

InProcessPort::~InProcessPort() {
    {
        const std::lock_guard lock(line->mutex);
        if (line->plugging != plugging) return;  // the line has another loader's port by now
        line->loaderOpen = false;
        line->cancel = false;
        line->toLoader.Clear();  // replies that nobody read are not for the next loader
        if (line->loaderSpoke) {
            line->loaderLeft = true;
            line->bytesBeforeLeft = line->toBox.Size();
        }
    }
    line->boxChanged.notify_all();
}

IoResult InProcessPort::ReadOnce(uint8_t* buffer, uint32_t outstanding, uint32_t* got) {
    *got = 0;
    {
        std::unique_lock lock(line->mutex);
        const auto stop = [&] { return line->cancel || Gone(); };
        if (!line->virtualTime) {
            line->loaderChanged.wait_until(lock, Clock::now() + std::chrono::milliseconds(READ_WAIT_MS),
                                           [&] { return stop() || !line->toLoader.Empty(); });
        } else if (!stop() && line->toLoader.Empty()) {
            // The box writes, or moves its clock past the read's wait.
            line->loaderReading = true;
            line->readDeadlineMs = line->virtualNowMs + READ_WAIT_MS;
            line->boxChanged.notify_all();
            line->loaderChanged.wait(lock, [&] { return stop() || !line->loaderReading; });
            line->loaderReading = false;
        }
        if (line->cancel) return IO_CANCELLED;
        if (Gone()) return IO_FAILED;  // a hang-up is no "nothing arrived"
        *got = static_cast<uint32_t>(line->toLoader.Take(buffer, outstanding));
    }
    if (*got > 0) line->boxChanged.notify_all();  // room for the box's replies
    return IO_OK;
}

IoResult InProcessPort::Write(const uint8_t* data, uint32_t count) {
    const auto until = Clock::now() + std::chrono::milliseconds(
                                          WRITE_MS_PER_BYTE * uint64_t{count} + WRITE_MS_CONSTANT);
    uint32_t sent = 0;
    std::unique_lock lock(line->mutex);
    while (sent < count) {
        const bool ready = line->loaderChanged.wait_until(
            lock, until, [&] { return line->cancel || Gone() || line->toBox.Room() > 0; });
        if (line->cancel) return IO_CANCELLED;
        if (Gone()) return IO_FAILED;
        if (!ready) break;  // gave up, as a write timeout would
        sent += static_cast<uint32_t>(line->toBox.Put(data + sent, count - sent));
        line->loaderSpoke = true;
        lock.unlock();
        line->boxChanged.notify_all();
        lock.lock();
    }
    return IO_OK;
}

void InProcessPort::Reset() {
    {
        const std::lock_guard lock(line->mutex);
        if (Gone()) return;
        // What came in; nothing waits to go out (DiscardOutput).
        line->toLoader.Clear();
    }
    line->boxChanged.notify_all();  // room for the box's replies
}

uint32_t InProcessPort::NowMs() {
    {
        const std::lock_guard lock(line->mutex);
        if (line->virtualTime) return line->virtualNowMs;
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    return static_cast<uint32_t>(now.count());
}

void InProcessPort::CancelWait() {
    {
        const std::lock_guard lock(line->mutex);
        line->cancel = true;
    }
    line->loaderChanged.notify_all();
}

void InProcessPort::ClearCancel() {
    const std::lock_guard lock(line->mutex);
    line->cancel = false;
}

}  // namespace

PortOpenResult OpenInProcessLine(PortHandle* phPort, const std::string& name) {
    *phPort = INVALID_PORT_HANDLE;
    std::shared_ptr<InProcessLineCore> line = FindInProcessLine(name);
    bool opened = false;
    bool held = false;
    unsigned plugging = 0;
    if (line) {
        const std::lock_guard lock(line->mutex);
        plugging = line->plugging;
        if (!line->hungUp && !line->unplugged && !line->loaderOpen) {
            // Open drops whatever was queued for the loader.
            line->loaderOpen = true;
            line->loaderSpoke = false;
            line->cancel = false;
            line->toLoader.Clear();
            opened = true;
        }
        held = line->loaderOpen && !opened;
    }
    if (!opened) return held ? PortOpenResult::InUse : PortOpenResult::NoSuchPort;
    *phPort = new InProcessPort(std::move(line), plugging);
    return PortOpenResult::Opened;
}
