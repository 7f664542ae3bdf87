// Downloads and uploads cancelled at random moments, on the in-process line
// for speed. After every cancel: the transfer ended once, the abort is the
// box's last frame, the controls are back, the partial upload file is gone and
// nothing more was written to it, and the next transfer goes through.
//   CARTLOADER_STRESS_CANCELS  how many cancels (default: a short run)
//   CARTLOADER_STRESS_SEED     the seed of the random moments (default: new each run)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace cancel_stress_test {

namespace {

using std::chrono::seconds;

constexpr size_t kDefaultCancels = 40;
constexpr size_t kCancelsPerBox = 50;        // a fresh box and controller now and then
constexpr size_t kImageSize = 32 * 512;      // 36 frames: 81, 84, 32 blocks, 89, 88 00
const std::vector<uint8_t> kUploadCounts{64, 64, 64, 64};  // 6 frames: 82, 8A 00, 4 x 8A 02

uint64_t FromEnvironment(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read only
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 0);
}

// The lines the log gained since it was `before` long.
std::vector<std::string> LinesSince(const std::string& log, size_t before) {
    std::vector<std::string> lines;
    size_t start = before;
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    return lines;
}

bool IsEnding(const std::string& line) {
    return line == text::kDownloadAborted || line == text::kUploadAborted ||
           line == text::kDownloadDone || line == text::kUploadDone;
}

class CancelStressTest : public ::testing::Test {
protected:
    // A box on the in-process line and a controller with COM1 open on it.
    void NewBox() {
        loader.reset();
        box.reset();
        sim::Options options;
        options.link = sim::Link::InProcess;
        options.uploadCounts = kUploadCounts;
        box = std::make_unique<sim::CCartBox>(options);
        ASSERT_TRUE(box->Start()) << box->Error();
        view = std::make_unique<FakeView>();
        loader = std::make_unique<CLoaderDlg>(*view, box->SlavePath(), "COM2");
        ASSERT_EQ(loader->OpenSelectedPort(0), 1);
        ChooseImage();
    }
    void ChooseImage() {
        view->chooserAnswers.push_back(imagePath.string());
        loader->OnOpenFile();
        ASSERT_TRUE(loader->ImageOpen());
    }
    void Start(bool upload) {
        if (upload) {
            view->chooserAnswers.push_back(target.string());
            loader->OnUpload();
        } else {
            loader->OnDownload();
        }
    }
    bool RunToIdle() {
        return view->loop.RunUntil(
            [this] { return loader->Mode() == MODE_IDLE && !loader->WorkerExists(); }, seconds(60));
    }
    // A whole transfer that must go through.
    void Complete(bool upload) {
        Start(upload);
        ASSERT_TRUE(RunToIdle());
        ASSERT_EQ(view->LastLine(1), upload ? text::kUploadDone : text::kDownloadDone);
        const auto cartridge = box->Cartridge();
        if (upload) {
            const auto file = ReadFile(target);
            ASSERT_EQ(file.size(), 4096U);
            EXPECT_TRUE(std::equal(file.begin(), file.end(), cartridge.begin()));
            std::filesystem::remove(target);
        } else {
            EXPECT_TRUE(std::equal(image.begin(), image.end(), cartridge.begin()));
        }
    }

    TempDir tmp;
    const std::filesystem::path imagePath = tmp.Path("image.bin");
    const std::filesystem::path target = tmp.Path("card.bin");
    const std::filesystem::path partial = tmp.Path("card.bin.part");
    const std::filesystem::path watch = tmp.Path("watch");  // a second name of the partial file
    const std::vector<uint8_t> image = Pattern(kImageSize, 3);
    std::unique_ptr<sim::CCartBox> box;
    std::unique_ptr<FakeView> view;
    std::unique_ptr<CLoaderDlg> loader;
};

TEST_F(CancelStressTest, CancelAtRandomMoments) {
    const uint64_t seed = FromEnvironment("CARTLOADER_STRESS_SEED", std::random_device{}());
    const uint64_t cancels = FromEnvironment("CARTLOADER_STRESS_CANCELS", kDefaultCancels);
    SCOPED_TRACE("run again with CARTLOADER_STRESS_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    WriteFile(imagePath, image);

    size_t cancelled = 0;
    size_t uploads = 0;
    size_t tooLate = 0;  // the transfer had ended before the cancel came
    const auto started = std::chrono::steady_clock::now();
    while (cancelled < cancels && !HasFailure()) {
        if (!box || cancelled % kCancelsPerBox == 0) NewBox();
        if (HasFailure()) break;
        const bool upload = (random() & 1U) != 0;
        const size_t frames = upload ? 6 : 36;
        // The moment: after a random number of the transfer's frames, then a
        // random pause of up to a fifth of a millisecond.
        const size_t afterFrames = std::uniform_int_distribution<size_t>(0, frames - 2)(random);
        const auto pause = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 200)(random));
        SCOPED_TRACE(std::string(upload ? "upload" : "download") + " cancelled after " +
                     std::to_string(afterFrames) + " frames and " + std::to_string(pause.count()) + " us");

        const size_t framesBefore = box->Frames().size();
        const size_t logBefore = loader->LogText().size();
        Start(upload);
        // The partial file gets a second name, which outlives its removal (unless
        // the upload is over already, or the platform has no hard links).
        bool watching = false;
        if (upload) {
            std::error_code error;
            std::filesystem::create_hard_link(partial, watch, error);
            watching = !error;
        }
        ASSERT_TRUE(box->WaitForFrames(framesBefore + afterFrames, seconds(30)));
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        loader->OnExit();
        view->loop.RunPending();

        EXPECT_EQ(loader->Mode(), MODE_IDLE);
        EXPECT_FALSE(loader->WorkerExists());
        const std::string log = loader->LogText();
        const auto lines = LinesSince(log, logBefore);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), IsEnding), 1) << log.substr(logBefore);
        if (view->endResult || loader->Outcome().end == TransferEnd::Completed) {
            // Too late: the worker was ending the transfer itself and
            // completed it, or it was over and "退出" closed the window.
            ++tooLate;
            EXPECT_EQ(loader->Outcome().end, TransferEnd::Completed);
            const auto heads = AllFrameHeads(*box, framesBefore + frames);
            EXPECT_EQ(std::count(heads.begin() + static_cast<std::ptrdiff_t>(framesBefore), heads.end(), "8F 01"), 0);
            std::filesystem::remove(target);
            std::filesystem::remove(watch);
            if (view->endResult) NewBox();
            continue;
        }
        ++cancelled;
        uploads += upload ? 1 : 0;
        EXPECT_EQ(loader->Outcome().end, TransferEnd::Cancelled);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), upload ? text::kUploadAborted : text::kDownloadAborted);
        EXPECT_TRUE(view->CommandControlsEnabled(true));
        EXPECT_EQ(view->progress.back(), 0);

        const auto heads = AllFrameHeads(*box, framesBefore + afterFrames + 1);
        ASSERT_GT(heads.size(), framesBefore);
        EXPECT_EQ(heads.back(), "8F 01");
        EXPECT_EQ(std::count(heads.begin() + static_cast<std::ptrdiff_t>(framesBefore), heads.end(), "8F 01"), 1);

        uintmax_t written = 0;
        if (upload) {
            EXPECT_FALSE(std::filesystem::exists(partial));
            EXPECT_FALSE(std::filesystem::exists(target));
        }
        if (watching) {
            written = std::filesystem::file_size(watch);
            EXPECT_EQ(written % 1024, 0U);  // whole packets only
        }
        // The next transfer starts once the box has answered the frame the
        // cancel abandoned, as an operator's next click would: a reply that
        // comes after the next transfer's Reset is taken for its first reply,
        // which the protocol has no way to tell apart.
        ASSERT_TRUE(box->WaitAnswered(seconds(30)));
        Complete(upload);
        if (watching) {
            EXPECT_EQ(std::filesystem::file_size(watch), written) << "written to after its removal";
            std::filesystem::remove(watch);
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "cancel stress: " << cancelled << " cancels (" << cancelled - uploads << " downloads, "
              << uploads << " uploads), " << tooLate << " came too late, seed " << seed << ", "
              << std::fixed << std::setprecision(1) << elapsed << " s\n";
    RecordProperty("cancels", static_cast<int>(cancelled));
    EXPECT_EQ(cancelled, cancels);
}

}  // namespace

}  // namespace cancel_stress_test
