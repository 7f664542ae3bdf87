/*
 * Builds what the loader tests run on: a simulated box, a controller on its line, image files in a
 * temporary folder, and readable forms of the frames received. LoaderTest goes step by step
 * through StartBox, OpenPort and ChooseImage, while Rig does the first two in its constructor and
 * reports the outcome through Ready(). Both then pump the view's loop on the test's thread until
 * the transfer is over.
 */
#include "support/LoaderFixture.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 names(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "cartloader-%016llx",
                      static_cast<unsigned long long>(names()));
        std::error_code error;
        // create_directory gives false for a folder that already exists, so a name in use leads to
        // another try and the folder is always this object's own.
        if (std::filesystem::create_directory(base / name, error)) {
            m_path = base / name;
            return;
        }
    }
    std::abort();
}

std::optional<sim::Link> TestLink() {
    const char* chosen = std::getenv("CARTLOADER_TEST_LINK");  // NOLINT(concurrency-mt-unsafe)
    if (chosen == nullptr || *chosen == '\0') return sim::Link::Default;
    const std::string_view name(chosen);
    if (name == "pty") return sim::Link::PseudoTerminal;
    if (name == "in-process") return sim::Link::InProcess;
    // An unknown name gives no link, so that StartBox fails with a message instead of testing on
    // another line than the one asked for.
    return std::nullopt;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// The same seed gives the same bytes. Bits 16 to 23 are taken because the lowest bits of such a
// generator repeat after a few steps; the default seed 7 makes the first state 3429651764 and the
// first byte 0x6C.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t max) {
    std::string out;
    char digits[4];
    for (size_t i = 0; i < bytes.size() && i < max; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        out += digits;
    }
    return out;
}

std::vector<std::string> FrameHeads(const std::vector<sim::Frame>& frames) {
    std::vector<std::string> heads;
    for (const auto& frame : frames) {
        // A frame of 130 bytes shows as its first two and "+128"; one of up to 4 bytes is shown
        // whole.
        heads.push_back(frame.bytes.size() > 4 ? Hex(frame.bytes, 2) + " +" + std::to_string(frame.bytes.size() - 2)
                                               : Hex(frame.bytes));
    }
    return heads;
}

std::vector<std::string> AllFrameHeads(const sim::CCartBox& box, size_t expected) {
    // Fewer frames than expected show in the comparison that follows.
    (void)box.WaitForFrames(expected, std::chrono::seconds(10));
    EXPECT_TRUE(box.WaitDrained(std::chrono::seconds(10))) << "the box did not take in its line";
    return FrameHeads(box.Frames());
}

bool ReturnsWithin(sim::CCartBox& box, std::chrono::milliseconds limit,
                   const std::function<void()>& cancel) {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool late = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a cancel that returns before this wait begins, when the
        // notification would have gone unheard.
        if (returned.wait_for(lock, limit, [&] { return done; })) return;
        late = true;
        // Stop runs without the lock, so the cancelling thread can set `done` as soon as it is
        // released.
        lock.unlock();
        box.Stop();
    });
    cancel();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    guard.join();
    // `late` is read after the join, so it needs no lock. A cancel that only came back through
    // Stop still counts as late.
    return !late;
}

void LoaderTest::StartBox(sim::Options options) {
    const std::optional<sim::Link> link = TestLink();
    ASSERT_TRUE(link) << "CARTLOADER_TEST_LINK must be pty or in-process";
    options.link = *link;
    box = std::make_unique<sim::CCartBox>(std::move(options));
    ASSERT_TRUE(box->Start()) << box->Error();
    // Nothing creates "no-com2" here, so the second port names a path in the temporary folder with
    // no device behind it.
    dlg = std::make_unique<CLoaderDlg>(view, box->SlavePath(), tmp.Path("no-com2").string());
}

void LoaderTest::OpenPort() {
    ASSERT_EQ(dlg->OpenSelectedPort(0), 1) << (view.boxes.empty() ? "" : view.boxes.back());
}

std::filesystem::path LoaderTest::ChooseImage(const std::vector<uint8_t>& bytes,
                                              const std::string& name) {
    const auto path = tmp.Path(name);
    WriteFile(path, bytes);
    // The answer has to be queued before the chooser opens, since an empty queue reads as the
    // operator cancelling.
    view.chooserAnswers.push_back(path.string());
    dlg->OnOpenFile();
    return path;
}

bool LoaderTest::RunToIdle(std::chrono::milliseconds timeout) {
    return view.loop.RunUntil(
        [this] { return dlg->Mode() == MODE_IDLE && !dlg->WorkerExists(); }, timeout);
}

Rig::Rig(sim::Options options) : box(WithTestLink(std::move(options))) {
    // WithTestLink turns an unknown link name into the default, so the name is checked again here;
    // on failure `loader` stays null and Ready() false.
    if (!TestLink() || !box.Start()) return;
    loader = std::make_unique<CLoaderDlg>(view, box.SlavePath(), "COM2");
    ready = loader->OpenSelectedPort(0) == 1;
}

bool Rig::RunToIdle(std::chrono::milliseconds timeout) {
    return view.loop.RunUntil(
        [this] { return loader->Mode() == MODE_IDLE && !loader->WorkerExists(); }, timeout);
}
