// The simulated downloader box: plays the box's side of the wire protocol on
// the master end of a pseudo-terminal, so that the loader can open the slave
// end as its serial port, or on a line inside this process that the loader
// opens by its name. Used in-process by the tests and the command line, and by
// the cartbox-sim program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class Card { Sub32, Sub64, Master, None, Unsupported };

// Where a fault strikes: the reply the box gives in that exchange.
enum class Stage {
    Connect,           // answer to 80 00
    IdentifyDownload,  // answer to 81 00
    IdentifyUpload,    // answer to 82 00
    Erase,             // answer to 84 00 nn nn
    Data,              // answer to a 516-byte 88 20 block frame
    DataLast,          // answer to the 516-byte 89 20 frame
    UploadHeader,      // header of an upload packet (answer to 8A 00 / 8A 02)
    UploadBody,        // body of an upload packet
};

enum class FaultKind {
    Reply,      // answer `code` `status` instead of the proper reply (UploadHeader: as header)
    NoReply,    // swallow the command, answer nothing
    Partial,    // send only the first `count` bytes of the reply or body, then nothing
    Late,       // answer properly, but only after `delayMs`
    HangUp,     // close the line (the loader sees a hang-up); the box then stops
    Unplug,     // the box's device goes away (CCartBox::Unplug) instead of answering
    Repeat,     // Data/DataLast: answer status 1 (send again) `count` times before the proper reply
    Count,      // UploadHeader: announce `count` units (may be > 64) and send a body of that size
    Corrupt,    // UploadBody: flip the bits of the cartridge byte at `offset` as it is sent
                // (here `occurrence` counts the sendings of that byte, not the bodies)
};

struct Fault {
    Stage stage = Stage::Connect;
    FaultKind kind = FaultKind::NoReply;
    int occurrence = 0;        // which exchange of that stage (0 = the first); -1 = every one
    uint8_t code = 0;          // Reply
    uint8_t status = 0;        // Reply
    uint32_t count = 0;        // Partial, Repeat, Count
    uint32_t delayMs = 0;      // Late
    uint64_t offset = 0;       // Corrupt
};

// The line between the box and the loader.
enum class Link {
    Default,         // a pseudo-terminal where the build has them, else in-process
    PseudoTerminal,  // the master end of a pty; the loader opens the slave's path
    InProcess,       // a line inside this process; the loader opens its name "sim:N"
};

// True when this build can put the box on a pseudo-terminal.
bool HasPseudoTerminals();

// One step of a schedule of cartridges put in and taken out (SwapPlan.h).
struct SwapStep {
    bool afterUse = false;                   // counted from the loader's use, not the step before
    bool afterSight = false;                 // counted from the loader's next question about the slot
    std::chrono::milliseconds delay{0};
    bool insert = false;                     // in; otherwise out
    bool ownKind = true;                     // in: the box's own kind of cartridge
    Card card = Card::Sub32;                 // in, !ownKind: this kind
    uint32_t masterMiB = 32;
};

struct Swaps {
    std::vector<SwapStep> steps;
    bool loop = false;  // start again after the last step
};

// One cartridge that was in the box: what became of it.
struct Insertion {
    Card card = Card::Sub32;
    uint32_t erases = 0;     // erase requests (84) it received
    uint32_t downloads = 0;  // downloads completed into it (the closing 88 00)
    bool removed = false;
};

struct Options {
    Card card = Card::Sub32;
    uint32_t masterMiB = 32;          // Card::Master: A2 status 32 + masterMiB (0..95)
    std::string cartridgePath{};      // cartridge contents kept in this file between runs; empty: in memory
    uint32_t eraseMs = 0;             // how long an erase takes before A4 00
    uint32_t uploadUnits = 64;        // 16-byte units per upload packet (1..255)
    std::vector<uint8_t> uploadCounts{};  // when not empty: exactly these packet counts, then 0
    bool paced = false;               // read and answer no faster than 115200 baud (10 bits a byte)
    // Every reply and packet is held back this long before it goes out, as a
    // USB-serial adapter's latency timer holds back a short read (16 ms by
    // default on FTDI chips).
    uint32_t latencyMs = 0;
    // The pseudo-terminal is opened through a symbolic link of its own, so
    // that Unplug and Replug work on it too (the in-process line always can).
    bool pluggable = false;
    std::vector<Fault> faults{};
    // Every frame taken in is kept for Frames() and WaitForFrames, and every
    // cartridge put in for Insertions() (the tests'); a box that runs for a
    // shift (the programs' simulated boxes) keeps no frame and only the
    // cartridge in it, so that it does not grow with every cartridge.
    bool keepHistory = true;
    Link link = Link::Default;
    // The loader's clock stands still (CInProcessLine::StopTime): it waits for
    // every reply until the reply comes, a cancel or a hang-up, so none of its
    // timeouts can run out while a test does what it has to do. Only on the
    // in-process line: Start fails on any other.
    bool stoppedClock = false;
    // Cartridges put in and taken out while the box runs. Card::None above
    // starts with an empty slot.
    Swaps swaps{};

    // Called on the box's thread (keep it short): every frame the box took in
    // (fromLoader true) and everything it wrote to the line.
    std::function<void(bool fromLoader, const uint8_t* bytes, size_t count)> monitor{};
    // Called on the box's thread when the loader's end of the line has closed,
    // or when the box has hung up the line (FaultKind::HangUp).
    std::function<void()> onLineClosed{};
};

// One frame as the box parsed it from the wire, with when it was complete
// (when its last byte was read from the line, also on a paced line).
struct Frame {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};

class CCartBox {
public:
    explicit CCartBox(Options options);
    ~CCartBox();  // Stop()
    CCartBox(const CCartBox&) = delete;
    CCartBox& operator=(const CCartBox&) = delete;

    // Opens the line and starts answering on a thread of its own. False (with
    // a reason in Error()) when the line cannot be opened, the cartridge file
    // cannot be read, or the box was started before.
    bool Start();
    // Ends the thread (also in the middle of an erase or a late answer),
    // closes the line (the loader sees a hang-up) and saves a cartridge
    // written since it was last saved.
    void Stop();
    // The port the loader opens: the pty's slave path, or the in-process
    // line's name. It stays valid after Stop.
    [[nodiscard]] const std::string& SlavePath() const;
    [[nodiscard]] const std::string& Error() const;

    // Everything the loader sent, split into frames by the protocol's lengths.
    [[nodiscard]] std::vector<Frame> Frames() const;
    // Waits until at least `count` frames have arrived; false on timeout.
    [[nodiscard]] bool WaitForFrames(size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the box has received `code` as the first byte of a frame.
    [[nodiscard]] bool WaitForCommand(uint8_t code, std::chrono::milliseconds timeout) const;
    // Waits until the box has taken in everything its line held when this was
    // called, so that Frames() shows every frame the loader had written by
    // then (on a pseudo-terminal the kernel may still be passing on the last
    // bytes a moment after the loader's write returned). False on timeout.
    [[nodiscard]] bool WaitDrained(std::chrono::milliseconds timeout) const;
    // Waits until, in addition, the box has answered every frame it took in
    // and waits for the next (a late answer is waited for). False on timeout.
    [[nodiscard]] bool WaitAnswered(std::chrono::milliseconds timeout) const;

    // The box's device disappears as with a pulled cable: the loader's open
    // port fails (a hang-up) and the port's name opens nothing until Replug.
    // The box answers nothing meanwhile. False when the line cannot be
    // unplugged (a pseudo-terminal without Options::pluggable).
    bool Unplug();
    // The device is back under the same SlavePath(); the loader has to open
    // it again. The box answers as a freshly started one (faults that have
    // struck stay spent, the cartridge keeps its contents).
    bool Replug();
    // True while the device is unplugged (also by FaultKind::Unplug).
    [[nodiscard]] bool Unplugged() const;
    // Waits until Unplugged(); false on timeout.
    [[nodiscard]] bool WaitUnplugged(std::chrono::milliseconds timeout) const;

    // The cartridge contents (its capacity; 0xFF where erased).
    [[nodiscard]] std::vector<uint8_t> Cartridge() const;
    // Capacity in bytes of the inserted cartridge (0: the slot is empty).
    [[nodiscard]] uint64_t Capacity() const;
    // Every cartridge that has been in the box, in the order put in (without
    // Options::keepHistory, the last one only).
    [[nodiscard]] std::vector<Insertion> Insertions() const;
    // Runs the swap schedule's next step now, whatever its time says (a
    // test's hand, where a cartridge must wait for what the test does).
    // False when the schedule has no step left.
    bool RunNextSwap();
    // Waits until the swap schedule has run its last step (never, for one
    // that loops); false on timeout.
    [[nodiscard]] bool WaitSwapsDone(std::chrono::milliseconds timeout) const;
    // True once the loader's end of the line has been opened and closed again.
    // The loader counts as there from its first byte on; it stays true.
    [[nodiscard]] bool PeerClosed() const;
    // Waits until PeerClosed(); false on timeout.
    [[nodiscard]] bool WaitPeerClosed(std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sim
