// The read-back after a download: the cartridge is compared with the open
// image as its packets arrive, only as far as the image goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace verify_test {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class VerifyTest : public LoaderTest {
protected:
    // A box whose cartridge starts with `cartridge`, and `image` chosen.
    void Prepare(const std::vector<uint8_t>& image, const std::vector<uint8_t>& cartridge,
                 sim::Options options = {}) {
        options.cartridgePath = tmp.Path("cartridge.bin").string();
        WriteFile(options.cartridgePath, cartridge);
        StartBox(options);
        OpenPort();
        ChooseImage(image);
    }
};

std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes, size_t at) {
    bytes[at] ^= 0x5A;
    return bytes;
}

// The frames of a read-back that asks for `packets` packets.
std::vector<std::string> ReadBackFrames(size_t packets, bool aborted) {
    std::vector<std::string> heads{"82 00", "8A 00"};
    for (size_t k = 1; k < packets; ++k) heads.emplace_back("8A 02");
    if (aborted) heads.emplace_back("8F 01");
    return heads;
}

TEST_F(VerifyTest, ComparesOnlyAsFarAsTheImage) {
    const auto image = Pattern(2500, 11);  // 1024-byte packets: the third covers its end
    auto longer = image;
    longer.resize(8000, 0x33);
    struct Case {
        const char* name;
        std::vector<uint8_t> cartridge;
        std::vector<uint8_t> uploadCounts;  // empty: packets of 64 units
        std::optional<uint64_t> difference;
        std::vector<std::string> frames;
        std::string line;
    };
    const Case cases[] = {
        {"same", longer, {}, std::nullopt, ReadBackFrames(3, true),
         "校验完毕：读回2500字节，与下载文件相同！"},
        {"first block", Flipped(longer, 10), {}, 10, ReadBackFrames(1, true),
         "校验不符：第一个不同之处在偏移10（0xA）！"},
        {"last partial block", Flipped(longer, 2499), {}, 2499, ReadBackFrames(3, true),
         "校验不符：第一个不同之处在偏移2499（0x9C3）！"},
        {"past the image's end", Flipped(longer, 2500), {}, std::nullopt, ReadBackFrames(3, true),
         "校验完毕：读回2500字节，与下载文件相同！"},
        // The box has no more after 1184 bytes: it ends its upload itself.
        {"smaller cartridge", longer, {64, 10}, 1184, ReadBackFrames(3, false),
         "校验不符：第一个不同之处在偏移1184（0x4A0）！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        sim::Options options;
        options.uploadCounts = c.uploadCounts;
        options.cartridgePath = folder.Path("cartridge.bin").string();
        WriteFile(options.cartridgePath, c.cartridge);
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        WriteFile(folder.Path("image.bin"), image);
        rig.Answer(folder.Path("image.bin"));
        rig.loader->OnOpenFile();
        rig.loader->OnVerify();
        ASSERT_TRUE(rig.RunToIdle());

        const TransferOutcome& outcome = rig.loader->Outcome();
        EXPECT_EQ(outcome.end, TransferEnd::Completed);
        EXPECT_EQ(outcome.firstDifference, c.difference);
        EXPECT_EQ(outcome.compared, c.difference.value_or(image.size()));
        EXPECT_EQ(rig.view.LastLine(1), c.line);
        EXPECT_EQ(rig.view.LastLine().rfind(text::kEndTime, 0), 0U);
        EXPECT_EQ(rig.view.logText.find(text::kUploadDone), std::string::npos);
        EXPECT_TRUE(rig.view.CommandControlsEnabled(true));
        EXPECT_EQ(AllFrameHeads(rig.box, c.frames.size()), c.frames);
    }
}

TEST_F(VerifyTest, FaultDuringTheReadBackIsAFailure) {
    const auto image = Pattern(5000);
    sim::Options options;
    options.faults.push_back({sim::Stage::UploadHeader, sim::FaultKind::NoReply, 2});
    Prepare(image, image, options);
    dlg->OnVerify();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(dlg->Outcome().end, TransferEnd::Failed);
    EXPECT_EQ(dlg->Outcome().line, text::kUploadTimeout);
    EXPECT_EQ(view.LastLine(1), text::kUploadTimeout);
    EXPECT_EQ(view.LastLine(), text::kVerifyAborted);
    EXPECT_EQ(AllFrameHeads(*box, 5), ReadBackFrames(3, true));
}

TEST_F(VerifyTest, CancelDuringTheReadBack) {
    // At the line's real rate 256 KiB take 23 s: the cancel finds the read-back running.
    const auto image = Pattern(256 * 1024);
    sim::Options options;
    options.paced = true;
    Prepare(image, image, options);
    dlg->OnVerify();
    ASSERT_TRUE(box->WaitForFrames(3, seconds(10)));
    dlg->OnExit();
    EXPECT_FALSE(view.endResult.has_value());
    EXPECT_EQ(dlg->Outcome().end, TransferEnd::Cancelled);
    EXPECT_EQ(view.LastLine(), text::kVerifyAborted);
    EXPECT_TRUE(view.CommandControlsEnabled(true));
    // However many packets were asked for, the abort is the one last frame.
    ASSERT_TRUE(box->WaitForCommand(CMD_ABORT, seconds(5)));
    const auto heads = AllFrameHeads(*box, 3);
    ASSERT_GE(heads.size(), 3U);
    EXPECT_EQ(heads, ReadBackFrames(heads.size() - 2, true));
}

TEST_F(VerifyTest, WithoutAnImageNothingIsSent) {
    StartBox();
    OpenPort();
    dlg->OnVerify();
    EXPECT_EQ(view.LastLine(), text::kPleaseOpenFile);
    EXPECT_EQ(dlg->Outcome().line, text::kPleaseOpenFile);
    EXPECT_FALSE(dlg->WorkerExists());
    EXPECT_TRUE(Frames().empty());
}

}  // namespace

// Download, read-back, download on one controller: the second download sends
// the box exactly the frames of a fresh controller's download, every byte of
// them, also the two unused bytes at the end of each 516-byte frame.
TEST(VerifyReuseTest, ADownloadAfterAReadBackSendsAFreshControllersFrames) {
    TempDir folder;
    const auto image = Pattern(1800, 5);  // the last block partial
    WriteFile(folder.Path("image.bin"), image);
    const auto downloadFrames = [&](Rig& rig) {
        const size_t before = AllFrameHeads(rig.box, 0).size();
        rig.loader->OnDownload();
        EXPECT_TRUE(rig.RunToIdle());
        EXPECT_EQ(rig.view.LastLine(1), text::kDownloadDone);
        // 81, 84, four blocks, 89 and the closing 88 00.
        (void)AllFrameHeads(rig.box, before + 8);
        std::vector<std::vector<uint8_t>> frames;
        const auto all = rig.box.Frames();
        for (size_t i = before; i < all.size(); ++i) frames.push_back(all[i].bytes);
        return frames;
    };

    Rig fresh({});
    ASSERT_TRUE(fresh.Ready());
    fresh.Answer(folder.Path("image.bin"));
    fresh.loader->OnOpenFile();
    const auto expected = downloadFrames(fresh);
    ASSERT_EQ(expected.size(), 8U);

    Rig reused({});
    ASSERT_TRUE(reused.Ready());
    reused.Answer(folder.Path("image.bin"));
    reused.loader->OnOpenFile();
    (void)downloadFrames(reused);
    reused.loader->OnVerify();
    ASSERT_TRUE(reused.RunToIdle());
    ASSERT_EQ(reused.loader->Outcome().compared, image.size());
    ASSERT_FALSE(reused.loader->Outcome().firstDifference);
    EXPECT_EQ(downloadFrames(reused), expected);
}

}  // namespace verify_test
