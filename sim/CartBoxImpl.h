// Inside of CCartBox: the state of the box's thread, its line to the loader
// (CartBoxLine.cpp) and its answers to the loader's frames (CartBoxAnswers.cpp).
#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim/BoxLine.h"
#include "sim/CartBox.h"
#include "sim/Cartridge.h"
#include "sim/FaultPlan.h"
#include "sim/FrameSplitter.h"

namespace sim {

using Clock = std::chrono::steady_clock;

// Capacity in bytes of a cartridge of that kind (0: none, or not a memory).
uint64_t CapacityOf(Card card, uint32_t masterMiB);

// How the box answers one exchange.
struct Answer {
    bool repeat = false;           // ask for the frame again (status 1)
    const Fault* fault = nullptr;  // otherwise the fault that strikes, or none
};

struct CCartBox::Impl {
    explicit Impl(Options options);

    // Set before the thread starts, constant afterwards.
    Options m_options;
    std::string m_slavePath;
    std::string m_error;
    bool m_started = false;
    // The line. Its pointer is set before the thread starts and reset after
    // the join; Stop() calls its Wake() while the thread runs.
    std::unique_ptr<CBoxLine> m_line;
    std::thread m_thread;

    // Shared with the callers of CCartBox, guarded by m_mutex.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Frame> m_frames;
    std::bitset<256> m_codesSeen;  // first bytes of the frames so far
    bool m_peerClosed = false;
    bool m_unplugged = false;
    // Requests of the callers, served on the box's thread.
    uint64_t m_drainAsked = 0;   // WaitDrained calls so far
    uint64_t m_drainServed = 0;  // the last of them the box has answered
    uint64_t m_quietAsked = 0;   // WaitAnswered calls so far
    uint64_t m_quietServed = 0;  // the last of them the box has answered
    // What a test asks of the box's thread: the device away or back, or the
    // schedule's next step now.
    enum class PlugRequest { None, Unplug, Replug, NextSwap };
    PlugRequest m_plugRequest = PlugRequest::None;
    uint64_t m_plugAsked = 0;
    uint64_t m_plugServed = 0;
    bool m_plugResult = false;
    bool m_stopped = false;  // the box's thread has ended: nobody serves requests
    CCartridge m_cartridge;  // written under m_mutex, read freely by the box's thread
    uint64_t m_capacity = 0;  // of the inserted cartridge; written under m_mutex by the box's thread
    std::vector<Insertion> m_insertions;
    bool m_swapsDone = false;

    // The box's thread alone (and Stop() after the join).
    uint64_t m_connection = 0;  // raised each time the loader's end closes
    bool m_quit = false;        // Stop() was asked
    bool m_halted = false;      // the line is closed: answer nothing more
    CFrameSplitter m_splitter;
    Clock::time_point m_frameStart;  // when the first byte of the current frame was seen
    struct Pending {
        std::vector<uint8_t> bytes;  // the frame
        Clock::time_point due;       // not handled before (paced line)
    };
    std::deque<Pending> m_pending;
    Clock::time_point m_inFreeAt;   // paced: when the incoming line is free
    Clock::time_point m_outFreeAt;  // paced: when the outgoing line is free
    std::vector<uint8_t> m_frame;   // the frame being answered
    std::vector<uint8_t> m_packet;  // the upload body being sent

    // The slot and its schedule (CartBoxSwaps.cpp).
    bool m_inserted = false;
    Card m_card = Card::None;
    uint32_t m_masterMiB = 0;
    size_t m_swapStep = 0;               // the step to run next
    Clock::time_point m_swapFrom;        // when the step before ran
    std::optional<Clock::time_point> m_swapDue;  // when the next step runs, once known

    // Protocol state.
    CFaultPlan m_plan;
    struct Repeat {
        bool active = false;
        uint32_t left = 0;
    };
    std::array<Repeat, STAGE_COUNT> m_repeats{};
    bool m_dirty = false;     // written since the cartridge was last saved
    uint64_t m_accepted = 0;  // blocks accepted since the erase
    bool m_uploading = false;
    uint64_t m_uploadOffset = 0;
    size_t m_uploadPacket = 0;

    // Thread and line (CartBoxLine.cpp).
    void Run();
    // One wait on the line, until `deadline` (none: no limit), then takes in
    // what came.
    // `idle`: the box has answered every frame and waits for the next.
    void Pump(std::optional<Clock::time_point> deadline, bool wantWrite, bool idle = false);
    // Keeps taking in frames until `deadline`; false when the box must stop.
    bool WaitUntil(Clock::time_point deadline);
    bool WaitFor(std::chrono::milliseconds delay) { return WaitUntil(Clock::now() + delay); }
    void ReadInput();
    void TakeByte(uint8_t byte, Clock::time_point now);
    void OnPeerClosed();
    // Serves the callers' requests; returns how many WaitDrained calls the
    // next look at the line answers.
    uint64_t ServeRequests();
    bool WaitServed(uint64_t Impl::*asked, const uint64_t Impl::*served,
                    std::chrono::milliseconds timeout);
    bool AskPlug(PlugRequest request);  // callers' side: waits until served
    bool DoUnplug();
    bool DoReplug();
    bool DoNextSwap();  // the schedule's next step, at once
    // Writes `bytes` to the loader; false when it could not all go out.
    bool Send(std::span<const uint8_t> bytes);
    // Closes the line (the loader sees a hang-up) and answers nothing more.
    void HangUp();
    bool Running() const { return !m_quit && !m_halted; }

    // Swaps (CartBoxSwaps.cpp).
    void Insert(Card card, uint32_t masterMiB);
    void StartSwaps();
    void ArmSwap();
    void RunDueSwap();
    void OnIdentify();  // the loader asks which cartridge is in
    void RunSwap(const SwapStep& step);

    // Answers (CartBoxAnswers.cpp).
    void Handle(std::span<const uint8_t> frame);
    Answer Decide(Stage stage);
    static bool GetsProper(const Answer& answer, uint8_t code);
    void Deliver(const Answer& answer, uint8_t code, uint8_t status);
    void SendFaulty(const Fault& fault, std::span<const uint8_t> bytes);
    void Erase(uint32_t blocks);
    void TakeBlock(std::span<const uint8_t> frame, Stage stage);
    void SendUploadPacket();
    uint32_t NextUploadUnits() const;
    void Abort();
    void Persist();
    uint8_t DownloadStatus() const;
    uint8_t UploadStatus() const;
};

}  // namespace sim
