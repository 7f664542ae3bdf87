// The simulated downloader box, driven over its pseudo-terminal with plain
// reads and writes, as a loader would.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sim/CartBox.h"
#include "sim/FaultText.h"
#include "support/ProcessCpuTime_unix.h"

namespace cartbox_unix_test {

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using sim::Card;
using sim::FaultKind;
using sim::Stage;
using Clock = std::chrono::steady_clock;

// An upper limit only: a wait ends as soon as its bytes or its event arrive, so a generous value
// costs time just when something is wrong.
constexpr auto kWait = 5000ms;  // for anything that should come
// Spent in full whenever the line does stay quiet, so it is kept much shorter than kWait.
constexpr auto kQuiet = 200ms;  // for checking that nothing more comes
constexpr uint64_t kMiB = 1 << 20;

// The loader's end of the line: the slave, opened and set up like a serial port.
class LoaderEnd {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_NONBLOCK
    // makes reads and writes return at once, so that poll sets how long they wait. If the open
    // fails, IsOpen tells the test.
    explicit LoaderEnd(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios tio{};
        // Raw mode is needed for binary frames. Otherwise the terminal layer could echo bytes back
        // to the box, hold input until a line end, or turn a 0x0D into 0x0A.
        if (m_fd >= 0 && ::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~LoaderEnd() { Close(); }
    // A copy would close the same descriptor a second time.
    LoaderEnd(const LoaderEnd&) = delete;
    LoaderEnd& operator=(const LoaderEnd&) = delete;

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // Can be called more than once: the descriptor is set to -1, so the destructor does nothing
    // after an earlier close.
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    // Writes until all bytes are taken, since a full line may accept only part of a 516-byte
    // frame. Any error other than a full line ends the sending without a report; the test then
    // notices it by the missing answer.
    void Send(const Bytes& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += static_cast<size_t>(put);
            } else if (put < 0 && errno == EAGAIN) {
                // The line is full: wait up to 100 ms for room, then try the write again from
                // where it stopped.
                pollfd pfd{m_fd, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
            } else {
                return;
            }
        }
    }

    // Whatever of `count` bytes arrives within `timeout`.
    [[nodiscard]] Bytes Receive(size_t count, std::chrono::milliseconds timeout = kWait) const {
        Bytes got;
        // Fixed once for the whole call, so bytes that trickle in do not extend the wait.
        const auto deadline = Clock::now() + timeout;
        while (got.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) break;
            pollfd pfd{m_fd, POLLIN, 0};
            // The time left was rounded down to whole milliseconds, so one is added to avoid
            // waking just short of the deadline. A timeout or an interrupted poll goes back to the
            // check above.
            if (::poll(&pfd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            std::array<uint8_t, 4096> buffer{};
            // Reads no more than is still asked for. Later bytes stay in the line for the next
            // call, which lets a test fetch a header of 2 bytes and then the body whose length it
            // gives.
            const ssize_t n =
                ::read(m_fd, buffer.data(), std::min(buffer.size(), count - got.size()));
            if (n > 0) {
                got.insert(got.end(), buffer.begin(), buffer.begin() + n);
            } else if (n == 0 || errno != EAGAIN) {
                break;  // hung up
            }
        }
        // May be shorter than asked for, after a timeout or a hang-up. Callers compare the length
        // or the bytes to find out.
        return got;
    }

    // True when the line is hung up within `timeout`.
    [[nodiscard]] bool SeesHangUp(std::chrono::milliseconds timeout) const {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return false;
        // poll reports POLLHUP without being asked for it, so requesting POLLIN is enough.
        if ((pfd.revents & POLLHUP) != 0) return true;
        // The line is readable without a hang-up flag, so one byte is read to tell data from an
        // end. If it was data, that byte is used up and the answer is false.
        uint8_t byte = 0;
        return ::read(m_fd, &byte, 1) <= 0 && errno != EAGAIN;
    }

private:
    int m_fd;
};

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X in place, so it needs a string of its own that it may change.
        // The path is kept only if the directory was made.
        std::string name = (std::filesystem::temp_directory_path() / "cartbox-XXXXXX").string();
        if (::mkdtemp(name.data()) != nullptr) m_path = name;
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Two copies would both remove the same directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// The term i / 251 keeps the pattern from repeating every 256 bytes, as i * 7 alone would. With
// seed 5, byte 0 is 5 but byte 256 is 5 + 1792 + 1, which is 6 in one byte. Data stored at a wrong
// offset therefore shows up.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// A 516-byte block frame (88 20 or 89 20) with a pattern block.
Bytes BlockFrame(uint8_t code, uint8_t seed) {
    // The second byte counts units of 16 bytes: 0x20 is 32 units, or 512 bytes. With 2 bytes in
    // front and 2 after the block, the frame has 516.
    Bytes frame{code, 0x20};
    const Bytes block = Pattern(512, seed);
    frame.insert(frame.end(), block.begin(), block.end());
    frame.insert(frame.end(), {0, 0});
    return frame;
}

// Cuts off the two leading and the two closing bytes, so the frame must have at least 4.
Bytes PayloadOf(const Bytes& frame) {
    return {frame.begin() + 2, frame.end() - 2};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    // Room for a space, two digits and the terminator. The first byte is written without the
    // space.
    std::array<char, 4> hex{};
    for (const uint8_t byte : bytes) {
        std::snprintf(hex.data(), hex.size(), text.empty() ? "%02X" : " %02X", byte);
        text += hex.data();
    }
    return text;
}

// A file that cannot be opened reads as empty.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(CartBoxTest, IdentifiesEachCard) {
    struct Case {
        Card card;
        uint32_t masterMiB;
        Bytes download;
        Bytes upload;
        uint64_t capacity;
    };
    // For a master card the upload answer is 0x20 plus the size in MiB: 40 gives 0x48 and 0 gives
    // 0x20. The size set for the other cards has no effect on their answers or their capacity.
    const Case cases[] = {
        {Card::Sub32, 32, {0xA1, 0x01}, {0xA2, 0x01}, 4 * kMiB},
        {Card::Sub64, 32, {0xA1, 0x02}, {0xA2, 0x02}, 8 * kMiB},
        {Card::Master, 40, {0xA1, 0x82}, {0xA2, 0x48}, 40 * kMiB},
        {Card::Master, 0, {0xA1, 0x82}, {0xA2, 0x20}, 0},
        {Card::None, 32, {0xA1, 0x81}, {0xA2, 0x81}, 0},
        {Card::Unsupported, 32, {0xA1, 0x83}, {0xA2, 0x83}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.upload));
        sim::CCartBox box(sim::Options{.card = c.card, .masterMiB = c.masterMiB});
        ASSERT_TRUE(box.Start()) << box.Error();
        LoaderEnd loader(box.SlavePath());
        ASSERT_TRUE(loader.IsOpen());
        loader.Send({0x80, 0x00});
        EXPECT_EQ(Hex(loader.Receive(2)), "A0 00");
        loader.Send({0x81, 0x00});
        EXPECT_EQ(Hex(loader.Receive(2)), Hex(c.download));
        loader.Send({0x82, 0x00});
        EXPECT_EQ(Hex(loader.Receive(2)), Hex(c.upload));
        EXPECT_EQ(box.Capacity(), c.capacity);
        EXPECT_EQ(box.Cartridge().size(), c.capacity);
    }
}

TEST(CartBoxTest, DownloadIsStoredAndKeptInTheCartridgeFile) {
    TempDir dir;
    const std::string path = dir.Path("cart.bin");
    Bytes stored;
    {
        // The inner block ends this box before a second one opens the same cartridge file.
        sim::CCartBox box(sim::Options{.cartridgePath = path});
        ASSERT_TRUE(box.Start()) << box.Error();
        LoaderEnd loader(box.SlavePath());
        loader.Send({0x81, 0x00});
        EXPECT_EQ(Hex(loader.Receive(2)), "A1 01");
        // Announces three blocks, the number the loop below then sends.
        loader.Send({0x84, 0x00, 0x03, 0x00});
        EXPECT_EQ(Hex(loader.Receive(2)), "A4 00");
        Bytes image;
        for (uint8_t k = 0; k < 3; ++k) {
            // Seeds 10, 11 and 12 make the blocks differ, so blocks stored in the wrong order
            // would be found.
            const Bytes frame = BlockFrame(0x88, static_cast<uint8_t>(10 + k));
            const Bytes block = PayloadOf(frame);
            image.insert(image.end(), block.begin(), block.end());
            loader.Send(frame);
            EXPECT_EQ(Hex(loader.Receive(2)), "A8 00");
        }
        // The final 89 frame repeats the first block. It must not be stored as a fourth: the check
        // below wants everything from byte 3 * 512 = 1536 on to be erased.
        loader.Send(BlockFrame(0x89, 10));
        EXPECT_EQ(Hex(loader.Receive(2)), "A9 00");
        loader.Send({0x88, 0x00});
        loader.Send({0x80, 0x00});  // answered only once the closing frame is done with
        EXPECT_EQ(Hex(loader.Receive(2)), "A0 00");

        stored = box.Cartridge();
        ASSERT_EQ(stored.size(), 4 * kMiB);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin()));
        EXPECT_TRUE(
            std::all_of(stored.begin() + 1536, stored.end(), [](uint8_t b) { return b == 0xFF; }));
        // Read while the box is still running, so the download has to be in the file before the
        // box shuts down.
        EXPECT_EQ(ReadFile(path), stored);
    }
    sim::CCartBox again(sim::Options{.cartridgePath = path});
    ASSERT_TRUE(again.Start()) << again.Error();
    EXPECT_EQ(again.Cartridge(), stored);
}

TEST(CartBoxTest, UploadsTheCartridgeInPackets) {
    struct Case {
        const char* name;
        sim::Options options;
        std::vector<int> packets;  // the counts the box announces, before the final 0
    };
    // 1 MiB is 65536 units of 16 bytes, which makes 1024 packets of 64.
    std::vector<int> sixtyFours(1024, 64);
    // 1092 packets of 60 carry 65520 units, which leaves 16 for the last one.
    std::vector<int> sixties(1092, 60);
    sixties.push_back(16);  // 1 MiB is 65536 units: the last packet is shorter
    // The given counts add up to 131 units, or 2096 bytes, so that upload ends long before the 4
    // MiB cartridge does. This is why the data is compared as a prefix only.
    const Case cases[] = {
        {"packets of 64", {.card = Card::Master, .masterMiB = 1}, sixtyFours},
        {"packets of 60", {.card = Card::Master, .masterMiB = 1, .uploadUnits = 60}, sixties},
        {"given counts", {.card = Card::Sub32, .uploadCounts = {64, 64, 3}}, {64, 64, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        sim::Options options = c.options;
        options.cartridgePath = dir.Path("cart.bin");
        const Bytes contents =
            Pattern(3000, 5);  // shorter than the cartridge: the rest reads erased
        WriteFile(options.cartridgePath, contents);
        sim::CCartBox box(options);
        ASSERT_TRUE(box.Start()) << box.Error();
        const Bytes cartridge = box.Cartridge();
        ASSERT_TRUE(std::equal(contents.begin(), contents.end(), cartridge.begin()));
        EXPECT_EQ(cartridge[3000], 0xFF);

        LoaderEnd loader(box.SlavePath());
        loader.Send({0x82, 0x00});
        ASSERT_EQ(loader.Receive(2).size(), 2U);
        // 8A 00 asks for the first packet; each 8A 02 in the loop asks for the next.
        loader.Send({0x8A, 0x00});
        std::vector<int> packets;
        Bytes data;
        for (;;) {
            const Bytes header = loader.Receive(2);
            ASSERT_EQ(header.size(), 2U);
            ASSERT_EQ(header[0], 0xAA);
            // The final header has a count of 0 and no body, so it must be caught before a body is
            // read.
            if (header[1] == 0) break;
            // A count of 64 gives 64 * 16 + 2 = 1026 bytes; the last two are not data and are
            // dropped below.
            const Bytes body = loader.Receive(header[1] * 16U + 2);
            ASSERT_EQ(body.size(), header[1] * 16U + 2);
            data.insert(data.end(), body.begin(), body.end() - 2);
            packets.push_back(header[1]);
            loader.Send({0x8A, 0x02});
        }
        EXPECT_EQ(packets, c.packets);
        // Has to come before the comparison, which would run past the end of the cartridge if the
        // box sent too much.
        ASSERT_LE(data.size(), cartridge.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), cartridge.begin()));
        loader.Send({0x8A, 0x02});  // after the end of the upload
        EXPECT_EQ(Hex(loader.Receive(2)), "AA 00");
    }
}

TEST(CartBoxTest, FaultsChangeTheAnswers) {
    // A frame to send and the exact answer to it. An empty answer means that none is expected.
    struct Step {
        Bytes send;
        Bytes expect;
    };
    struct Case {
        const char* name;
        sim::Fault fault;
        std::vector<Step> steps;
        Bytes cartridgeStart{};                // when not empty: the cartridge starts so
        bool hangsUp = false;                  // the loader sees a hang-up after the steps
        std::chrono::milliseconds atLeast{0};  // the steps take at least this long
    };
    const Bytes blockA = BlockFrame(0x88, 1);
    const Bytes blockB = BlockFrame(0x88, 2);
    // Carries the same block as blockA but under the code of the last frame.
    const Bytes last = BlockFrame(0x89, 1);
    const Bytes erased(1024, 0xFF);
    const Bytes body64 = Cat({erased, {0, 0}});
    // The fault names offset 1025 of the upload. The first packet covers bytes 0 to 1023, so this
    // is byte 1 of the second packet, and only that one differs.
    Bytes corrupted = body64;
    corrupted[1] = 0x00;
    // After the stage and kind, a fault lists the occurrence, code, status, count and delay.
    // Occurrence 0 is the first, 1 the second and -1 every one. In the repeat case blockA is sent
    // three times but must be stored once, with blockB directly after it. A count of 65 announces
    // 65 * 16 = 1040 bytes, and the packet after it is back to 64.
    const Case cases[] = {
        {"no reply, once",
         {Stage::Connect, FaultKind::NoReply},
         {{{0x80, 0}, {}}, {{0x80, 0}, {0xA0, 0}}}},
        {"other reply, every time",
         {Stage::Connect, FaultKind::Reply, -1, 0xA0, 0x05},
         {{{0x80, 0}, {0xA0, 0x05}}, {{0x80, 0}, {0xA0, 0x05}}}},
        {"data status on the second block",
         {Stage::Data, FaultKind::Reply, 1, 0xA8, 0x02},
         {{{0x84, 0, 2, 0}, {0xA4, 0}}, {blockA, {0xA8, 0}}, {blockB, {0xA8, 0x02}}}},
        {"data repeated twice",
         {Stage::Data, FaultKind::Repeat, 0, 0, 0, 2},
         {{{0x84, 0, 2, 0}, {0xA4, 0}},
          {blockA, {0xA8, 1}},
          {blockA, {0xA8, 1}},
          {blockA, {0xA8, 0}},
          {blockB, {0xA8, 0}}},
         Cat({PayloadOf(blockA), PayloadOf(blockB)})},
        {"last frame repeated",
         {Stage::DataLast, FaultKind::Repeat, 0, 0, 0, 1},
         {{{0x84, 0, 1, 0}, {0xA4, 0}}, {blockA, {0xA8, 0}}, {last, {0xA9, 1}}, {last, {0xA9, 0}}}},
        {"erase partial",
         {Stage::Erase, FaultKind::Partial, 0, 0, 0, 1},
         {{{0x84, 0, 1, 0}, {0xA4}}}},
        {"identify late",
         {Stage::IdentifyDownload, FaultKind::Late, 0, 0, 0, 0, 300},
         {{{0x81, 0}, {0xA1, 0x01}}},
         {},
         false,
         300ms},
        {"identify hang-up",
         {Stage::IdentifyDownload, FaultKind::HangUp},
         {{{0x81, 0}, {}}},
         {},
         true},
        {"upload header replaced",
         {Stage::UploadHeader, FaultKind::Reply, 0, 0xA8, 0x00},
         {{{0x82, 0}, {0xA2, 0x01}}, {{0x8A, 0}, {0xA8, 0x00}}}},
        {"upload count",
         {Stage::UploadHeader, FaultKind::Count, 0, 0, 0, 65},
         {{{0x82, 0}, {0xA2, 0x01}},
          {{0x8A, 0}, Cat({{0xAA, 65}, Bytes(1040, 0xFF), {0, 0}})},
          {{0x8A, 2}, Cat({{0xAA, 64}, body64})}}},
        {"upload body partial",
         {Stage::UploadBody, FaultKind::Partial, 1, 0, 0, 5},
         {{{0x82, 0}, {0xA2, 0x01}},
          {{0x8A, 0}, Cat({{0xAA, 64}, body64})},
          {{0x8A, 2}, {0xAA, 64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}},
        {"upload body corrupt",
         {.stage = Stage::UploadBody, .kind = FaultKind::Corrupt, .offset = 1025},
         {{{0x82, 0}, {0xA2, 0x01}},
          {{0x8A, 0}, Cat({{0xAA, 64}, body64})},
          {{0x8A, 2}, Cat({{0xAA, 64}, corrupted})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own box, because the occurrences of a stage are counted over the box's
        // life.
        sim::CCartBox box(sim::Options{.faults = {c.fault}});
        ASSERT_TRUE(box.Start()) << box.Error();
        LoaderEnd loader(box.SlavePath());
        const auto start = Clock::now();
        for (const Step& step : c.steps) {
            loader.Send(step.send);
            // When no answer is expected this asks for 0 bytes and returns at once. An answer that
            // comes all the same is found by a later step or by the quiet check at the end.
            EXPECT_EQ(Hex(loader.Receive(step.expect.size())), Hex(step.expect));
        }
        EXPECT_GE(Clock::now() - start, c.atLeast);
        if (c.hangsUp) {
            EXPECT_TRUE(loader.SeesHangUp(kWait));
        } else {
            // Anything the box sent beyond the expected answers would turn up here.
            EXPECT_EQ(Hex(loader.Receive(1, kQuiet)), "");
        }
        if (!c.cartridgeStart.empty()) {
            const Bytes cartridge = box.Cartridge();
            EXPECT_TRUE(
                std::equal(c.cartridgeStart.begin(), c.cartridgeStart.end(), cartridge.begin()));
        }
    }
}

TEST(CartBoxTest, SplitsTheStreamIntoFrames) {
    // Covers the frame lengths the box must tell apart: two bytes, four for 84, and code, count,
    // data and two closing bytes for 88 and 89. With a count of 1 that is 2 + 16 + 2 = 20 bytes,
    // while 88 00 has no body and ends after two.
    const std::vector<Bytes> frames = {
        {0x80, 0x00},
        {0x84, 0x00, 0x03, 0x00},
        BlockFrame(0x88, 3),
        {0x88, 0x00},
        {0x8A, 0x02},
        {0x85, 0x07},
        Cat({{0x89, 0x01}, Bytes(16, 0x42), {0, 0}}),
        {0x8F, 0x01},
    };
    sim::CCartBox box(sim::Options{});
    ASSERT_TRUE(box.Start()) << box.Error();
    LoaderEnd loader(box.SlavePath());
    const Bytes stream = [&] {
        Bytes all;
        for (const Bytes& frame : frames) all.insert(all.end(), frame.begin(), frame.end());
        return all;
    }();
    // In odd pieces, so that frames arrive split and joined.
    for (size_t at = 0; at < stream.size(); at += 7) {
        // The first piece holds 80 00, then 84 00 03 00, then the first byte of the block frame.
        // The frames add up to 550 bytes, so the last piece has only 4, which the min allows for.
        loader.Send(Bytes(stream.begin() + static_cast<long>(at),
                          stream.begin() + static_cast<long>(std::min(at + 7, stream.size()))));
    }
    ASSERT_TRUE(box.WaitForFrames(frames.size(), kWait));
    const std::vector<sim::Frame> got = box.Frames();
    ASSERT_EQ(got.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].bytes, frames[i]);
        // Frames are recorded in order of arrival, so their times may be equal but never go back.
        if (i > 0) {
            EXPECT_GE(got[i].at, got[i - 1].at);
        }
    }
    // The abort has already been received, and the wait must still find it. 81 was never sent, so
    // a short wait is enough for the opposite case.
    EXPECT_TRUE(box.WaitForCommand(0x8F, kWait));
    EXPECT_FALSE(box.WaitForCommand(0x81, 10ms));
}

TEST(CartBoxTest, SeesTheLoaderCloseAndWaitsForTheNextWithoutSpinning) {
    sim::CCartBox box(sim::Options{});
    ASSERT_TRUE(box.Start()) << box.Error();
    // Measures the processor time the whole process uses during half a second of sleep. A thread
    // that polls without pause would use most of the 500 ms, well over the limit of 200 ms.
    const auto idleCpu = [] {
        const auto before = ProcessCpuTime();
        std::this_thread::sleep_for(500ms);
        return ProcessCpuTime() - before;
    };
    EXPECT_LT(idleCpu(), 200ms);  // nobody has the slave open yet
    {
        // Leaving this block closes the slave, which is the event that the wait below expects.
        LoaderEnd loader(box.SlavePath());
        loader.Send({0x80, 0x00});
        EXPECT_EQ(Hex(loader.Receive(2)), "A0 00");
        EXPECT_FALSE(box.PeerClosed());
    }
    EXPECT_TRUE(box.WaitPeerClosed(kWait));
    EXPECT_LT(idleCpu(), 200ms);  // the hang-up of the master is not polled over and over

    // The same path must work again: the box has to survive a loader that goes away and answer the
    // next one.
    LoaderEnd next(box.SlavePath());
    next.Send({0x81, 0x00});
    EXPECT_EQ(Hex(next.Receive(2)), "A1 01");
}

TEST(CartBoxTest, PacedLineTakesItsTime) {
    sim::CCartBox box(sim::Options{.paced = true});
    ASSERT_TRUE(box.Start()) << box.Error();
    LoaderEnd loader(box.SlavePath());
    loader.Send({0x84, 0x00, 0x01, 0x00});
    EXPECT_EQ(Hex(loader.Receive(2)), "A4 00");
    // Started only after the erase is answered, so that just the block frame and its reply are
    // timed.
    const auto start = Clock::now();
    loader.Send(BlockFrame(0x88, 0));
    EXPECT_EQ(Hex(loader.Receive(2)), "A8 00");
    EXPECT_GE(Clock::now() - start, 44ms);  // 516 bytes at 11520 bytes a second
}

TEST(CartBoxTest, ReadsFaultsFromText) {
    struct Case {
        const char* text;
        bool ok;
        sim::Fault fault;
    };
    // A fault reads stage:kind:values@occurrence. Without the last part it is the first
    // occurrence, 0, and @all gives -1. Code and status are hexadecimal without a prefix, so a
    // status of 100 does not fit a byte and is refused. The last two rows pair a known kind with a
    // stage that does not take it.
    const Case cases[] = {
        {"erase:noreply", true, {Stage::Erase, FaultKind::NoReply}},
        {"data:reply:A8:02@3", true, {Stage::Data, FaultKind::Reply, 3, 0xA8, 0x02}},
        {"identify-download:late:1000",
         true,
         {.stage = Stage::IdentifyDownload, .kind = FaultKind::Late, .delayMs = 1000}},
        {"data-last:repeat:2@all", true, {Stage::DataLast, FaultKind::Repeat, -1, 0, 0, 2}},
        {"upload-header:count:65", true, {Stage::UploadHeader, FaultKind::Count, 0, 0, 0, 65}},
        {"upload-body:corrupt:0x400",
         true,
         {.stage = Stage::UploadBody, .kind = FaultKind::Corrupt, .offset = 1024}},
        {"connect:hangup@1", true, {Stage::Connect, FaultKind::HangUp, 1}},
        {"erasee:noreply", false, {}},
        {"data", false, {}},
        {"data:reply:A8", false, {}},
        {"data:reply:A8:100", false, {}},
        {"data:late:soon", false, {}},
        {"data:noreply@", false, {}},
        {"data:count:3", false, {}},
        {"upload-body:repeat:2", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The preset code is a marker. A failed parse must leave it in place, while a successful
        // one must overwrite it, with 0 when the text gives no code.
        sim::Fault fault{.code = 0x77};
        std::string error;
        ASSERT_EQ(sim::ParseFault(c.text, fault, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(fault.code, 0x77);  // left alone
            continue;
        }
        EXPECT_EQ(fault.stage, c.fault.stage);
        EXPECT_EQ(fault.kind, c.fault.kind);
        EXPECT_EQ(fault.occurrence, c.fault.occurrence);
        EXPECT_EQ(fault.code, c.fault.code);
        EXPECT_EQ(fault.status, c.fault.status);
        EXPECT_EQ(fault.count, c.fault.count);
        EXPECT_EQ(fault.delayMs, c.fault.delayMs);
        EXPECT_EQ(fault.offset, c.fault.offset);
    }
}

}  // namespace

}  // namespace cartbox_unix_test
