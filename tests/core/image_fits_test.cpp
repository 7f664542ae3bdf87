// Whether the image fits is asked only of a sub-card that the answer to 81 00
// names (A1 or A2 with status 1 or 2): an image larger than that cartridge is
// refused before the erase, with its own line and 8F 01 after the
// identification. Every other answer the loader accepts (A0 with any status,
// a master card's A2 20..7F) goes on to the erase whatever the image's size,
// also when the cartridge before was a 64 Mbit sub-card: no type carries over
// from one identification to the next.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace image_fits_test {

namespace {

using namespace std::chrono_literals;

constexpr size_t kMiB = 1 << 20;

std::string TooLargeLine(unsigned long long capacity) {
    char line[160];
    std::snprintf(line, sizeof line, text::kImageTooLargeForCard, capacity);
    return line;
}

std::string EraseHead(size_t imageSize) {
    const size_t blocks = (imageSize + 511) / 512;
    char erase[32];
    std::snprintf(erase, sizeof erase, "84 00 %02zX %02zX", blocks & 0xFF, (blocks >> 8) & 0xFF);
    return erase;
}

struct Reply {
    uint8_t code;
    uint8_t status;
    const char* line;
    std::optional<int> subCard;  // the sub-card's type the answer names
};

const Reply kReplies[] = {
    {0xA1, 0x01, "此卡盒的类型是32Mb子卡！", 1},
    {0xA1, 0x02, "此卡盒的类型是64Mb子卡！", 2},
    {0xA2, 0x01, "此卡盒的类型是32Mb子卡,文件大小为32Mb.", 1},
    {0xA2, 0x02, "此卡盒的类型是64Mb子卡,文件大小为64Mb.", 2},
    {0xA0, 0x00, "接连串口下载器成功！", std::nullopt},
    {0xA0, 0x5A, "接连串口下载器成功！", std::nullopt},
    {0xA2, 0x20, "此卡盒的类型是0Mb母卡！文件大小为0Mb！", std::nullopt},
    {0xA2, 0x24, "此卡盒的类型是32Mb母卡！文件大小为32Mb！", std::nullopt},
    {0xA2, 0x7F, "此卡盒的类型是760Mb母卡！文件大小为760Mb！", std::nullopt},
};

const size_t kImageSizes[] = {4 * kMiB, 4 * kMiB + 1, 8 * kMiB, 8 * kMiB + 1};

TEST(ImageFitsTest, OnlyASubCardNamedByTheAnswerLimitsTheImage) {
    TempDir images;
    for (const size_t size : kImageSizes) {
        WriteFile(images.Path(std::to_string(size) + ".bin"), Pattern(size));
    }
    // Fresh: the first download of the controller. After 64 Mbit: a download
    // into a 64 Mbit sub-card has gone through on the same controller first.
    for (const bool after64 : {false, true}) {
        for (const Reply& reply : kReplies) {
            for (const size_t size : kImageSizes) {
                char name[96];
                std::snprintf(name, sizeof name, "%s, %02X %02X, image of %zu bytes",
                              after64 ? "after 64 Mbit" : "fresh", reply.code, reply.status, size);
                SCOPED_TRACE(name);
                const int exchange = after64 ? 1 : 0;
                sim::Options options;
                options.card = after64 ? sim::Card::Sub64 : sim::Card::Sub32;
                // The box answers 81 00 as the case says; an erase it is
                // asked for fails, which ends the download right there.
                options.faults = {
                    {.stage = sim::Stage::IdentifyDownload,
                     .kind = sim::FaultKind::Reply,
                     .occurrence = exchange,
                     .code = reply.code,
                     .status = reply.status},
                    {.stage = sim::Stage::Erase,
                     .kind = sim::FaultKind::Reply,
                     .occurrence = exchange,
                     .code = 0xA4,
                     .status = 0x01},
                };
                Rig rig(options);
                ASSERT_TRUE(rig.Ready());
                if (after64) {
                    const TempDir small;
                    WriteFile(small.Path("small.bin"), Pattern(1000));
                    rig.Answer(small.Path("small.bin"));
                    rig.loader->OnOpenFile();
                    rig.loader->OnDownload();
                    ASSERT_TRUE(rig.RunToIdle());
                    ASSERT_EQ(rig.view.LastLine(1), text::kDownloadDone);
                    ASSERT_EQ(rig.loader->CardType(), 2);
                }
                // 81, 84, two blocks, 89 and the closing 88 00 of the first
                // download, all taken in by the box.
                const size_t framesBefore = after64 ? AllFrameHeads(rig.box, 6).size() : 0;
                rig.Answer(images.Path(std::to_string(size) + ".bin"));
                rig.loader->OnOpenFile();
                ASSERT_TRUE(rig.loader->ImageOpen());
                rig.loader->OnDownload();
                ASSERT_TRUE(rig.RunToIdle());

                const uint64_t capacity = reply.subCard == 2 ? 8 * kMiB : 4 * kMiB;
                const bool refused = reply.subCard && size > capacity;
                // The type the erase line goes by: this answer's sub-card,
                // else the one identified before.
                const int type = reply.subCard.value_or(after64 ? 2 : 0);
                std::vector<std::string> heads =
                    AllFrameHeads(rig.box, framesBefore + (refused ? 2 : 3));
                heads.erase(heads.begin(),
                            heads.begin() + static_cast<std::ptrdiff_t>(framesBefore));
                const auto lines = rig.view.Lines();
                ASSERT_GE(lines.size(), 4U);
                const std::vector<std::string> ending(lines.end() - 4, lines.end());
                if (refused) {
                    EXPECT_EQ(heads, (std::vector<std::string>{"81 00", "8F 01"}));
                    EXPECT_EQ(ending, (std::vector<std::string>{lines[lines.size() - 4], reply.line,
                                                                TooLargeLine(capacity),
                                                                text::kDownloadAborted}));
                    EXPECT_EQ(rig.box.Insertions().back().erases, after64 ? 1U : 0U);
                } else {
                    EXPECT_EQ(heads, (std::vector<std::string>{"81 00", EraseHead(size), "8F 01"}));
                    const std::string erasing =
                        std::string(text::kErasing) + (type == 2 ? text::kAboutOneMinute : "");
                    EXPECT_EQ(ending,
                              (std::vector<std::string>{reply.line, erasing, text::kEraseError,
                                                        text::kDownloadAborted}));
                }
                EXPECT_EQ(rig.loader->CardType(), type);
                EXPECT_TRUE(rig.view.CommandControlsEnabled(true));
            }
        }
    }
}

}  // namespace

}  // namespace image_fits_test
