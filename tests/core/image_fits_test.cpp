// An image larger than the cartridge in the box is refused before the erase:
// its own line, 8F 01 after the identification and nothing else, and the
// cartridge keeps what it held. An image that fits is erased for as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Texts.h"
#include "support/LoaderFixture.h"

namespace {

constexpr size_t kMiB = 1 << 20;

std::string TooLargeLine(unsigned long long capacity) {
    char line[160];
    std::snprintf(line, sizeof line, text::kImageTooLargeForCard, capacity);
    return line;
}

TEST(ImageFitsTest, AnImageLargerThanTheSubCardIsRefusedBeforeTheErase) {
    struct Case {
        const char* name;
        sim::Card card;
        size_t imageSize;
        size_t capacity;
        bool fits;
    };
    const Case cases[] = {
        {"32 Mbit, one byte too many", sim::Card::Sub32, 4 * kMiB + 1, 4 * kMiB, false},
        {"32 Mbit, an image for the 64 Mbit", sim::Card::Sub32, 8 * kMiB, 4 * kMiB, false},
        {"64 Mbit, one byte too many", sim::Card::Sub64, 8 * kMiB + 1, 8 * kMiB, false},
        {"32 Mbit, exactly full", sim::Card::Sub32, 4 * kMiB, 4 * kMiB, true},
        {"64 Mbit, larger than a 32 Mbit", sim::Card::Sub64, 4 * kMiB + 1, 8 * kMiB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // The cartridge holds an earlier image, kept in a file by the box.
        const auto held = Pattern(c.capacity, 11);
        WriteFile(folder.Path("cartridge.bin"), held);
        sim::Options options;
        options.card = c.card;
        options.cartridgePath = folder.Path("cartridge.bin").string();
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        WriteFile(folder.Path("image.bin"), Pattern(c.imageSize));
        rig.Answer(folder.Path("image.bin"));
        rig.loader->OnOpenFile();
        ASSERT_TRUE(rig.loader->ImageOpen());
        rig.loader->OnDownload();

        if (c.fits) {
            // Erased for as usual: the whole image's blocks announced. The
            // rest of the download is not needed here.
            ASSERT_TRUE(rig.box.WaitForCommand(0x84, std::chrono::seconds(30)));
            rig.loader->OnExit();
            ASSERT_TRUE(rig.RunToIdle());
            const auto heads = FrameHeads(rig.box.Frames());
            ASSERT_GE(heads.size(), 2U);
            const size_t blocks = (c.imageSize + 511) / 512;
            char erase[32];
            std::snprintf(erase, sizeof erase, "84 00 %02zX %02zX", blocks & 0xFF, blocks >> 8);
            EXPECT_EQ(heads[1], erase);
            continue;
        }
        ASSERT_TRUE(rig.RunToIdle());
        EXPECT_EQ(rig.view.LastLine(1), TooLargeLine(c.capacity));
        EXPECT_EQ(rig.view.LastLine(), text::kDownloadAborted);
        EXPECT_EQ(rig.loader->Outcome().end, TransferEnd::Failed);
        EXPECT_EQ(rig.loader->Outcome().line, TooLargeLine(c.capacity));
        EXPECT_EQ(AllFrameHeads(rig.box, 2), (std::vector<std::string>{"81 00", "8F 01"}));
        EXPECT_TRUE(rig.view.CommandControlsEnabled(true));
        EXPECT_EQ(rig.box.Cartridge(), held);
    }
}

}  // namespace
