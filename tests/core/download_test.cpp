// The download from "下载" to the box's cartridge: frames on the wire, what the
// box ends up holding, progress, repeats and refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Texts.h"
#include "support/BoxGate.h"
#include "support/LoaderFixture.h"

namespace download_test {

namespace {

class DownloadTest : public LoaderTest {
protected:
    void Download() {
        dlg->OnDownload();
        ASSERT_TRUE(RunToIdle());
    }
};

// The payload of each block frame: the image's block, and past the end of the
// image the bytes that the frame before left in the buffer.
std::vector<std::vector<uint8_t>> ExpectedPayloads(const std::vector<uint8_t>& image) {
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint8_t> buffer(512, 0);
    for (size_t offset = 0; offset < image.size(); offset += 512) {
        const size_t count = std::min<size_t>(512, image.size() - offset);
        std::copy_n(image.begin() + static_cast<long>(offset), count, buffer.begin());
        payloads.push_back(buffer);
    }
    return payloads;
}

TEST_F(DownloadTest, WireAndCartridgeForImageSizes) {
    struct SizeCase {
        size_t size;
        const char* erase;
    };
    const SizeCase cases[] = {{1, "84 00 01 00"},    {511, "84 00 01 00"},  {512, "84 00 01 00"},
                              {513, "84 00 02 00"},  {1000, "84 00 02 00"}, {1536, "84 00 03 00"},
                              {4194304, "84 00 00 20"}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir cartridgeDir;
        sim::Options options;
        options.cartridgePath = cartridgeDir.Path("cart.bin").string();
        // Every case starts with a new controller: zeroed buffers.
        auto rig = std::make_unique<Rig>(options);
        ASSERT_TRUE(rig->Ready());
        const auto image = Pattern(c.size, static_cast<uint32_t>(c.size));
        const auto path = tmp.Path("image.bin");
        WriteFile(path, image);
        rig->Answer(path);
        rig->loader->OnOpenFile();
        rig->loader->OnDownload();
        ASSERT_TRUE(rig->RunToIdle(std::chrono::minutes(2)));
        EXPECT_EQ(rig->view.LastLine(1), text::kDownloadDone);
        sim::CCartBox* box = &rig->box;

        const auto payloads = ExpectedPayloads(image);
        ASSERT_TRUE(box->WaitForFrames(payloads.size() + 4, std::chrono::seconds(10)));
        ASSERT_TRUE(box->WaitDrained(std::chrono::seconds(10)));  // a frame beyond shows too
        const auto frames = box->Frames();
        ASSERT_EQ(frames.size(), payloads.size() + 4);
        EXPECT_EQ(Hex(frames[0].bytes), "81 00");
        EXPECT_EQ(Hex(frames[1].bytes), c.erase);
        for (size_t k = 0; k < payloads.size(); ++k) {
            const auto& frame = frames[2 + k].bytes;
            ASSERT_EQ(frame.size(), 516U);
            ASSERT_EQ(Hex(frame, 2), "88 20");
            ASSERT_TRUE(std::equal(payloads[k].begin(), payloads[k].end(), frame.begin() + 2))
                << "block " << k;
            ASSERT_EQ(frame[514], 0);
            ASSERT_EQ(frame[515], 0);
        }
        const auto& last = frames[frames.size() - 2].bytes;
        ASSERT_EQ(last.size(), 516U);
        EXPECT_EQ(Hex(last, 2), "89 20");
        // The last frame carries block 0 again, in the buffer as LoadBlock leaves it.
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<long>(std::min<size_t>(512, c.size)),
                               last.begin() + 2));
        EXPECT_EQ(Hex(frames.back().bytes), "88 00");

        // The box holds the image, and the cartridge file keeps it.
        const auto cartridge = box->Cartridge();
        ASSERT_GE(cartridge.size(), image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), cartridge.begin()));
        rig.reset();
        const auto kept = ReadFile(options.cartridgePath);
        ASSERT_GE(kept.size(), image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), kept.begin()));
    }
}

TEST_F(DownloadTest, LogProgressAndControls) {
    sim::Options options;
    options.card = sim::Card::Sub64;
    CBoxGate erase;  // the transfer stays in its erase until the checks below are done
    erase.HoldAt(options, CMD_ERASE);
    StartBox(options);
    OpenPort();
    ChooseImage(Pattern(1536));
    dlg->OnDownload();
    ASSERT_TRUE(erase.WaitReached(std::chrono::seconds(10)));
    EXPECT_TRUE(view.CommandControlsEnabled(false));
    EXPECT_EQ(dlg->Mode(), MODE_DOWNLOAD);
    erase.Open();
    ASSERT_TRUE(RunToIdle());

    const auto lines = view.Lines();
    ASSERT_EQ(lines.size(), 11U);
    EXPECT_EQ(lines[4], text::kTransferSeparator);
    EXPECT_EQ(lines[5].rfind(text::kDownloadStart, 0), 0U);
    EXPECT_GT(lines[5].size(), std::string(text::kDownloadStart).size());
    EXPECT_EQ(lines[6], "此卡盒的类型是64Mb子卡！");
    EXPECT_EQ(lines[7], "正在擦除卡盒！ 大约1分钟！");
    EXPECT_EQ(lines[8].rfind("擦除卡盒结束！时间：", 0), 0U);
    EXPECT_EQ(lines[9], text::kDownloadDone);
    EXPECT_EQ(lines[10].rfind(text::kEndTime, 0), 0U);
    EXPECT_EQ(view.progress, (std::vector<int>{0, 33, 66, 100, 0}));
    EXPECT_TRUE(view.CommandControlsEnabled(true));
    EXPECT_TRUE(dlg->ImageOpen());

    // The same image goes again at once, from block 0; a 32 Mbit card erases quietly.
    Download();
    EXPECT_EQ(view.LastLine(1), text::kDownloadDone);
    EXPECT_EQ(AllFrameHeads(*box, 2 * (3 + 4)).size(), 2U * (3 + 4));
}

TEST_F(DownloadTest, RepeatsOnRequest) {
    sim::Options options;
    options.faults.push_back({sim::Stage::Data, sim::FaultKind::Repeat, 1, 0, 0, 3});
    options.faults.push_back({sim::Stage::DataLast, sim::FaultKind::Repeat, 0, 0, 0, 2});
    StartBox(options);
    OpenPort();
    const auto image = Pattern(1536);
    ChooseImage(image);
    Download();
    EXPECT_EQ(view.LastLine(1), text::kDownloadDone);
    EXPECT_EQ(AllFrameHeads(*box, 12),
              (std::vector<std::string>{"81 00", "84 00 03 00", "88 20 +514", "88 20 +514",
                                        "88 20 +514", "88 20 +514", "88 20 +514", "88 20 +514",
                                        "89 20 +514", "89 20 +514", "89 20 +514", "88 00"}));
    // Block 1 went four times; the progress did not move while it was repeated.
    const auto frames = Frames();
    for (size_t k = 3; k <= 6; ++k) {
        EXPECT_TRUE(std::equal(image.begin() + 512, image.begin() + 1024, frames[k].bytes.begin() + 2));
    }
    EXPECT_EQ(view.progress, (std::vector<int>{0, 33, 66, 100, 0}));
    const auto cartridge = box->Cartridge();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), cartridge.begin()));
}

TEST_F(DownloadTest, RefusedImagesSendNothing) {
    StartBox();
    OpenPort();
    dlg->OnDownload();
    EXPECT_EQ(view.LastLine(), text::kPleaseOpenFile);

    ChooseImage({}, "empty.bin");
    EXPECT_EQ(view.LastLine(1), "文件大小：0Byte, 0.00M.");
    dlg->OnDownload();
    EXPECT_EQ(view.LastLine(), text::kEmptyImage);

    // 65536 blocks do not fit the erase request: a sparse file of 32 MiB.
    const auto big = tmp.Path("big.bin");
    WriteFile(big, {});
    std::filesystem::resize_file(big, 65536ULL * 512);
    view.chooserAnswers.push_back(big.string());
    dlg->OnOpenFile();
    dlg->OnDownload();
    EXPECT_EQ(view.LastLine(), text::kImageTooLarge);

    EXPECT_EQ(dlg->Mode(), MODE_IDLE);
    EXPECT_FALSE(dlg->WorkerExists());
    EXPECT_TRUE(Frames().empty());
    EXPECT_FALSE(view.CommandControlsEnabled(false));  // never locked
}

// The largest image the erase request can announce passes the size check: the
// box is asked for its cartridge. No sub-card holds it, so it is refused there,
// before the erase.
TEST_F(DownloadTest, LargestImageIsAskedForButFitsNoSubCard) {
    StartBox();
    OpenPort();
    const auto path = tmp.Path("max.bin");
    WriteFile(path, {});
    std::filesystem::resize_file(path, 65535ULL * 512);
    view.chooserAnswers.push_back(path.string());
    dlg->OnOpenFile();
    dlg->OnDownload();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(view.LastLine(1), "下载文件太大，超过此卡盒的容量（4194304Byte），不能下载！");
    EXPECT_EQ(view.LastLine(), text::kDownloadAborted);
    EXPECT_EQ(AllFrameHeads(*box, 2), (std::vector<std::string>{"81 00", "8F 01"}));
}

}  // namespace

}  // namespace download_test
