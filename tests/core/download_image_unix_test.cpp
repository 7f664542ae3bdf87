// An image that another program changes while it is being downloaded. The
// lock on the image is advisory on POSIX, so another program can cut, grow or
// rewrite it; on Windows the open image is shared for reading only and cannot
// be written at all. The box receives the image as it was chosen, or the
// download fails: never blocks of two different images.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Texts.h"
#include "files/ReadAhead.h"
#include "support/LoaderFixture.h"

namespace download_image_unix_test {

namespace {

using std::chrono::seconds;

class DownloadImageTest : public LoaderTest {};

constexpr size_t kImageSize = 4096;  // eight blocks

// The heads of a download of `imageBlocks` blocks that stops after `blocks`
// block frames with the abort.
std::vector<std::string> AbortedAfter(size_t imageBlocks, size_t blocks) {
    char erase[32];
    std::snprintf(erase, sizeof erase, "84 00 %02X %02X", static_cast<unsigned>(imageBlocks & 0xFF),
                  static_cast<unsigned>((imageBlocks >> 8) & 0xFF));
    std::vector<std::string> heads{"81 00", erase};
    heads.insert(heads.end(), blocks, "88 20 +514");
    heads.emplace_back("8F 01");
    return heads;
}

void Overwrite(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(DownloadImageTest, ImageChangedDuringTheDownload) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&, size_t size)> change;
        bool completes;  // with the image as it was chosen
    };
    const Case cases[] = {
        {"cut short", [](const auto& path, size_t) { std::filesystem::resize_file(path, 1024); }, false},
        {"grown", [](const auto& path, size_t size) { std::filesystem::resize_file(path, size + 700); }, false},
        {"rewritten in place", [](const auto& path, size_t size) { Overwrite(path, Pattern(size, 99)); }, false},
        {"cut and grown back", [](const auto& path, size_t size) {
             std::filesystem::resize_file(path, 0);
             std::filesystem::resize_file(path, size);
         }, false},
        // The open image is the file that was there: it is sent whole.
        {"replaced by another file", [](const auto& path, size_t size) {
             const auto other = path.string() + ".new";
             WriteFile(other, Pattern(size, 99));
             std::filesystem::rename(other, path);
         }, true},
        {"removed", [](const auto& path, size_t) { std::filesystem::remove(path); }, true},
    };
    // The other program strikes while the box holds block `frames` - 1,
    // before it answers: early in the image, and when the next block is the
    // first the loader has not read ahead.
    struct Strike {
        size_t blocks;  // of the image
        int frames;
    };
    constexpr size_t kRunBlocks = CReadAhead::RUN_SIZE / 512;
    const Strike strikes[] = {{kImageSize / 512, 3}, {kRunBlocks + 6, kRunBlocks}};
    for (const Strike& strike : strikes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", after block frame " +
                         std::to_string(strike.frames));
            const size_t size = strike.blocks * 512;
            const auto image = Pattern(size);
            TempDir folder;
            const auto path = folder.Path("image.bin");
            WriteFile(path, image);
            // An image written long ago, so that any change shows in its time.
            std::filesystem::last_write_time(
                path, std::filesystem::last_write_time(path) - std::chrono::hours(24));
            sim::Options options;
            int blockFrames = 0;
            options.monitor = [&](bool fromLoader, const uint8_t* bytes, size_t) {
                if (fromLoader && bytes[0] == CMD_DATA && bytes[1] != 0 &&
                    ++blockFrames == strike.frames) {
                    c.change(path, size);
                }
            };
            Rig rig(options);
            ASSERT_TRUE(rig.Ready());
            rig.Answer(path);
            rig.loader->OnOpenFile();
            ASSERT_TRUE(rig.loader->ImageOpen());
            rig.loader->OnDownload();
            ASSERT_TRUE(rig.RunToIdle());

            if (c.completes) {
                EXPECT_EQ(rig.view.LastLine(1), text::kDownloadDone);
                const auto cartridge = rig.box.Cartridge();
                EXPECT_TRUE(std::equal(image.begin(), image.end(), cartridge.begin()));
            } else {
                EXPECT_EQ(rig.view.LastLine(1), text::kImageChanged);
                EXPECT_EQ(rig.view.LastLine(), text::kDownloadAborted);
                EXPECT_EQ(AllFrameHeads(rig.box, static_cast<size_t>(strike.frames) + 3),
                          AbortedAfter(strike.blocks, static_cast<size_t>(strike.frames)));
            }
            EXPECT_TRUE(rig.view.CommandControlsEnabled(true));
        }
    }
}

// Changed after it was chosen and before the download: the log told the
// operator another size and date, so nothing of it is sent.
TEST_F(DownloadImageTest, ImageChangedBeforeTheDownloadIsNotSent) {
    StartBox();
    OpenPort();
    const auto path = tmp.Path("image.bin");
    WriteFile(path, Pattern(kImageSize));
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(24));
    view.chooserAnswers.push_back(path.string());
    dlg->OnOpenFile();
    Overwrite(path, Pattern(100, 5));
    dlg->OnDownload();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(view.LastLine(1), text::kImageChanged);
    EXPECT_EQ(AllFrameHeads(*box, 3), (std::vector<std::string>{"81 00", "84 00 08 00", "8F 01"}));
}

}  // namespace

}  // namespace download_image_unix_test
