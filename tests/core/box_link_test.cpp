// The simulated box on each of its lines, driven through CSerialPort as the
// loader drives it: the answers, the faults, the pacing, the loader's comings
// and goings and Stop must not depend on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/Frames.h"
#include "serial/SerialPort.h"
#include "sim/CartBox.h"
#include "support/BoxLinks.h"
#include "support/LoaderFixture.h"

namespace box_link_test {

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using sim::FaultKind;
using sim::Stage;

// Builds a frame of 516 bytes: the code and 0x20, 512 bytes of pattern chosen by the seed, then
// two zero bytes. The tests rely on that layout when they count bytes or strip the frame down to
// its block.
Bytes BlockFrame(uint8_t code, uint32_t seed) {
    Bytes frame{code, 0x20};
    const Bytes block = Pattern(512, seed);
    frame.insert(frame.end(), block.begin(), block.end());
    frame.insert(frame.end(), {0, 0});
    return frame;
}

// Joins the parts in order, so an expected reply can be written as head, body and tail.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The loader's end, opened as the controller opens its port.
class LoaderPort {
public:
    // The open runs in the body, after the members are initialised: openResult is declared before
    // m_serial, so opening in its initialiser would use a port object not yet constructed, and
    // m_port's own initialiser would then overwrite the handle. A failed open does not throw; the
    // test checks `opened`.
    explicit LoaderPort(const std::string& name) {
        openResult = m_serial.Open(&m_port, name, BOX_LINE);
        opened = openResult == PortOpenResult::Opened;
    }
    // Leaving the scope is how the tests make a loader go away, so the braces around a LoaderPort
    // decide when the box sees the line close.
    ~LoaderPort() { Close(); }
    // Not copyable, as two owners of one handle would both close it.
    LoaderPort(const LoaderPort&) = delete;
    LoaderPort& operator=(const LoaderPort&) = delete;

    void Close() {
        CSerialPort::Close(m_port);
        // Forgets the handle, so that the destructor running after an explicit Close does not
        // close the old one a second time.
        m_port = INVALID_PORT_HANDLE;
    }
    IoResult Send(const Bytes& bytes) {
        return m_serial.Send(m_port, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Receives `wanted` bytes; `got` holds what came.
    IoResult Receive(size_t wanted, Bytes& got, uint32_t timeoutMs = 5000) {
        got.assign(wanted, 0);
        uint32_t count = 0;
        const IoResult result =
            m_serial.Receive(m_port, got.data(), static_cast<uint32_t>(wanted), &count, timeoutMs);
        // Cut to what really came, also on a timeout or failure: a wait for two bytes that gets
        // one leaves `got` as {0xA4} beside IO_TIMEOUT, which the partial reply case compares.
        got.resize(count);
        return result;
    }

    PortOpenResult openResult = PortOpenResult::NotOpened;
    bool opened = false;

private:
    CSerialPort m_serial;
    PortHandle m_port = INVALID_PORT_HANDLE;
};

// Counts calls from the box's thread and lets the test wait for them.
class CallCounter {
public:
    // The callback holds a bare pointer to this counter, so the counter has to outlive the box.
    // The tests declare it before the box, which makes it be destroyed after.
    std::function<void()> Callback() {
        return [this] {
            const std::lock_guard lock(m_mutex);
            ++m_calls;
            // Notified with the lock still held, so a waiting test cannot return and destroy the
            // counter while the box's thread is still using it.
            m_changed.notify_all();
        };
    }
    // Waits for a total since construction, not for new calls: it returns at once if that many
    // have already happened, and false if the time runs out first.
    bool WaitFor(int calls, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_calls >= calls; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
};

class BoxLinkTest : public ::testing::TestWithParam<sim::Link> {
protected:
    // Puts the line under test into the options, over any link already there. It works on a copy,
    // so the const case tables stay as they are.
    sim::Options On(sim::Options options) const {
        options.link = GetParam();
        return options;
    }
};

// Each case runs its steps against a box with one fault and compares both the result and the exact
// bytes, so a partial reply or a missing one is told apart from a whole one.
TEST_P(BoxLinkTest, FaultsGiveTheSameAnswers) {
    struct Step {
        Bytes send;
        size_t wanted;
        IoResult result;
        Bytes got;
        uint32_t timeoutMs = 5000;  // long enough for whatever the box sends to come
    };
    struct Case {
        const char* name;
        sim::Fault fault;
        std::vector<Step> steps;
        std::chrono::milliseconds atLeast{0};  // the steps take at least this long
    };
    const Bytes block = BlockFrame(0x88, 1);
    // What an erased cartridge gives for one upload request: 1024 bytes of 0xFF and two zeros.
    // With the head {0xAA, 64} that makes the 1028 bytes asked for, 16 for each unit of the count;
    // the count fault's 65 therefore goes with 1040 bytes, 1044 in all.
    const Bytes erasedBody = Cat({Bytes(1024, 0xFF), {0, 0}});
    Bytes corruptedBody = erasedBody;
    // Index 1 of the body is the offset the corrupt fault names. The next upload in that case
    // expects the body whole again, as the fault strikes once.
    corruptedBody[1] = 0x00;
    // Steps that expect a timeout carry a short one of their own, since they use up all of it; the
    // others keep the default and end when the reply comes.
    const Case cases[] = {
        {"no reply, once",
         {Stage::Connect, FaultKind::NoReply},
         {{{0x80, 0}, 2, IO_TIMEOUT, {}, 300}, {{0x80, 0}, 2, IO_OK, {0xA0, 0}}}},
        {"other reply",
         {Stage::Connect, FaultKind::Reply, 0, 0xA0, 0x05},
         {{{0x80, 0}, 2, IO_OK, {0xA0, 0x05}}}},
        {"erase partial",
         {Stage::Erase, FaultKind::Partial, 0, 0, 0, 1},
         {{{0x84, 0, 1, 0}, 2, IO_TIMEOUT, {0xA4}, 1500}}},
        {"identify late",
         {Stage::IdentifyDownload, FaultKind::Late, 0, 0, 0, 0, 300},
         {{{0x81, 0}, 2, IO_OK, {0xA1, 0x01}}},
         300ms},
        {"identify hang-up",
         {Stage::IdentifyDownload, FaultKind::HangUp},
         {{{0x81, 0}, 2, IO_FAILED, {}}}},
        {"data repeated",
         {Stage::Data, FaultKind::Repeat, 0, 0, 0, 1},
         {{{0x84, 0, 1, 0}, 2, IO_OK, {0xA4, 0}},
          {block, 2, IO_OK, {0xA8, 1}},
          {block, 2, IO_OK, {0xA8, 0}}}},
        {"upload count",
         {Stage::UploadHeader, FaultKind::Count, 0, 0, 0, 65},
         {{{0x82, 0}, 2, IO_OK, {0xA2, 0x01}},
          {{0x8A, 0}, 1044, IO_OK, Cat({{0xAA, 65}, Bytes(1040, 0xFF), {0, 0}})}}},
        {"upload body corrupt",
         {.stage = Stage::UploadBody, .kind = FaultKind::Corrupt, .offset = 1},
         {{{0x82, 0}, 2, IO_OK, {0xA2, 0x01}},
          {{0x8A, 0}, 1028, IO_OK, Cat({{0xAA, 64}, corruptedBody})},
          {{0x8A, 2}, 1028, IO_OK, Cat({{0xAA, 64}, erasedBody})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallCounter lineClosed;
        sim::Options options = On({.faults = {c.fault}});
        options.onLineClosed = lineClosed.Callback();
        // A new box for each case, so no fault or erase state carries over to the next.
        sim::CCartBox box(options);
        ASSERT_TRUE(box.Start()) << box.Error();
        LoaderPort loader(box.SlavePath());
        ASSERT_TRUE(loader.opened);
        const auto start = Clock::now();
        for (const Step& step : c.steps) {
            EXPECT_EQ(loader.Send(step.send), IO_OK);
            Bytes got;
            EXPECT_EQ(loader.Receive(step.wanted, got, step.timeoutMs), step.result);
            EXPECT_EQ(got, step.got);
        }
        // A lower bound alone: it proves that the late reply was held back 300 ms, and holds
        // trivially for cases that leave atLeast at zero.
        EXPECT_GE(Clock::now() - start, c.atLeast);
        // Here the box ends the line while the loader still has its port open, so the callback
        // must come without the loader closing, and a later send must fail.
        if (c.fault.kind == FaultKind::HangUp) {
            EXPECT_TRUE(lineClosed.WaitFor(1, 5s));
            EXPECT_EQ(loader.Send({0x80, 0}), IO_FAILED);
        }
    }
}

TEST_P(BoxLinkTest, StopEndsTheBoxAtOnceInTheMiddleOfAWait) {
    struct Case {
        const char* name;
        sim::Options options;
        Bytes send;
    };
    // Both waits are 600,000 ms, ten minutes, so a Stop that sat one out could not pass the
    // two-second limit below.
    const Case cases[] = {
        {"long erase", {.eraseMs = 600'000}, {0x84, 0, 1, 0}},
        {"late answer",
         {.faults = {{.stage = Stage::Connect, .kind = FaultKind::Late, .delayMs = 600'000}}},
         {0x80, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::CCartBox box(On(c.options));
        ASSERT_TRUE(box.Start()) << box.Error();
        LoaderPort loader(box.SlavePath());
        ASSERT_TRUE(loader.opened);
        ASSERT_EQ(loader.Send(c.send), IO_OK);
        // Stop must not overtake the command: without this the box could be stopped before it had
        // read it, and no wait would be interrupted.
        ASSERT_TRUE(box.WaitForCommand(c.send[0], 5s));
        const auto start = Clock::now();
        box.Stop();
        EXPECT_LT(Clock::now() - start, 2s);
        // The box has gone: the loader sees a hang-up, not a timeout.
        Bytes got;
        // The timeout is a full minute so that IO_FAILED can come from the hang-up alone; a box
        // that left silently would give IO_TIMEOUT.
        EXPECT_EQ(loader.Receive(2, got, 60000), IO_FAILED);
        EXPECT_EQ(loader.Send({0x8F, 0x01}), IO_FAILED);
    }
}

TEST_P(BoxLinkTest, TheBoxSeesTheLoaderComeAndGo) {
    CallCounter lineClosed;
    sim::Options options = On({});
    options.onLineClosed = lineClosed.Callback();
    sim::CCartBox box(options);
    ASSERT_TRUE(box.Start()) << box.Error();
    Bytes got;
    {
        LoaderPort silent(box.SlavePath());  // opens and goes without a word: unnoticed
        ASSERT_TRUE(silent.opened);
    }
    {
        LoaderPort loader(box.SlavePath());
        ASSERT_TRUE(loader.opened);
        ASSERT_EQ(loader.Send({0x80, 0}), IO_OK);
        ASSERT_EQ(loader.Receive(2, got), IO_OK);
        // Still false after the silent loader has come and gone, so its visit did not count as a
        // peer leaving.
        EXPECT_FALSE(box.PeerClosed());
        // No reply is awaited, so the port closes right behind this frame and the box must still
        // read it from a line already being closed.
        ASSERT_EQ(loader.Send({0x8F, 0x01}), IO_OK);
    }
    EXPECT_TRUE(box.WaitPeerClosed(5s));
    EXPECT_TRUE(lineClosed.WaitFor(1, 5s));
    // The last frame of the loader that left was taken in before it left.
    EXPECT_EQ(FrameHeads(box.Frames()), (std::vector<std::string>{"80 00", "8F 01"}));

    // The same box, not restarted, has to serve the next loader on the same path.
    LoaderPort next(box.SlavePath());
    ASSERT_TRUE(next.opened);
    ASSERT_EQ(next.Send({0x81, 0}), IO_OK);
    EXPECT_EQ(next.Receive(2, got), IO_OK);
    EXPECT_EQ(got, (Bytes{0xA1, 0x01}));
}

TEST_P(BoxLinkTest, TheLineOpensForOneLoaderAtATime) {
    sim::CCartBox box(On({}));
    ASSERT_TRUE(box.Start()) << box.Error();
    // Held by pointer so that the port can be closed in mid-test by reset, while `second` is still
    // in scope.
    auto first = std::make_unique<LoaderPort>(box.SlavePath());
    ASSERT_TRUE(first->opened);
    LoaderPort second(box.SlavePath());
    EXPECT_FALSE(second.opened);
    EXPECT_EQ(second.openResult, PortOpenResult::InUse);
    first.reset();
    // Opened with no wait after the reset: the line must be free as soon as the first port's close
    // returns.
    LoaderPort third(box.SlavePath());
    EXPECT_TRUE(third.opened);
}

TEST_P(BoxLinkTest, FramesInPiecesAreSplitAndAwaited) {
    const std::vector<Bytes> frames = {
        {0x80, 0x00}, {0x84, 0x00, 0x03, 0x00}, BlockFrame(0x88, 3), {0x85, 0x07}, {0x8F, 0x01},
    };
    sim::CCartBox box(On({}));
    ASSERT_TRUE(box.Start()) << box.Error();
    LoaderPort loader(box.SlavePath());
    ASSERT_TRUE(loader.opened);
    // Joined by hand because Cat takes only a braced list, while `frames` stays a vector to be
    // compared with what the box took in.
    const Bytes stream = [&] {
        Bytes all;
        for (const Bytes& frame : frames) all.insert(all.end(), frame.begin(), frame.end());
        return all;
    }();
    // Seven bytes at a time cut across the frames: the first piece holds two whole frames and the
    // 0x88 that opens the block. The 526 bytes make 76 pieces, the last being the lone 0x01 that
    // completes the final frame.
    for (size_t at = 0; at < stream.size(); at += 7) {
        const auto end = std::min(at + 7, stream.size());
        ASSERT_EQ(loader.Send(Bytes(stream.begin() + static_cast<long>(at),
                                    stream.begin() + static_cast<long>(end))),
                  IO_OK);
    }
    ASSERT_TRUE(box.WaitForFrames(frames.size(), 5s));
    ASSERT_TRUE(box.WaitForCommand(0x8F, 5s));
    const std::vector<sim::Frame> got = box.Frames();
    // Must stop the test on a mismatch, as the loop below indexes `got` by the number of frames
    // sent.
    ASSERT_EQ(got.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(got[i].bytes, frames[i]) << i;
}

TEST_P(BoxLinkTest, PacedLineTakesItsTime) {
    sim::CCartBox box(On({.paced = true}));
    ASSERT_TRUE(box.Start()) << box.Error();
    LoaderPort loader(box.SlavePath());
    ASSERT_TRUE(loader.opened);
    Bytes got;
    ASSERT_EQ(loader.Send({0x84, 0, 1, 0}), IO_OK);
    ASSERT_EQ(loader.Receive(2, got), IO_OK);
    // Started after the erase is answered, so only the block's own transfer and reply are
    // measured. 516 / 11520 s is about 44.8 ms, hence the limit of 44.
    const auto start = Clock::now();
    ASSERT_EQ(loader.Send(BlockFrame(0x88, 0)), IO_OK);
    EXPECT_EQ(loader.Receive(2, got), IO_OK);
    EXPECT_EQ(got, (Bytes{0xA8, 0}));
    EXPECT_GE(Clock::now() - start, 44ms);  // 516 bytes at 11520 bytes a second
}

TEST_P(BoxLinkTest, CartridgeKeepsABlockOfADownloadThatNeverEnded) {
    TempDir tmp;
    const std::string path = tmp.Path("cart.bin").string();
    const Bytes frame = BlockFrame(0x88, 9);
    {
        sim::CCartBox box(On({.cartridgePath = path}));
        ASSERT_TRUE(box.Start()) << box.Error();
        LoaderPort loader(box.SlavePath());
        ASSERT_TRUE(loader.opened);
        Bytes got;
        // Each of the three requests has a two-byte reply, which is read before the next is sent.
        // `got` is overwritten each time, so the check after the loop sees the block's answer.
        for (const Bytes& send : {Bytes{0x81, 0}, Bytes{0x84, 0, 1, 0}, frame}) {
            ASSERT_EQ(loader.Send(send), IO_OK);
            ASSERT_EQ(loader.Receive(2, got), IO_OK);
        }
        EXPECT_EQ(got, (Bytes{0xA8, 0}));
    }  // stopped without the last frame
    // The first box is already destroyed here, so the block can only have come through the file at
    // `path`.
    sim::CCartBox again(On({.cartridgePath = path}));
    ASSERT_TRUE(again.Start()) << again.Error();
    const Bytes cartridge = again.Cartridge();
    // Guards the comparison below, which reads 512 bytes of the cartridge without checking its
    // end. The frame's two head and two tail bytes are left out: 516 - 4 = 512.
    ASSERT_GE(cartridge.size(), 512U);
    EXPECT_TRUE(std::equal(frame.begin() + 2, frame.end() - 2, cartridge.begin()));
}

// Runs every test above once for each link that BoxLinks returns.
INSTANTIATE_TEST_SUITE_P(Links, BoxLinkTest, ::testing::ValuesIn(BoxLinks()), BoxLinkName);

}  // namespace

}  // namespace box_link_test
