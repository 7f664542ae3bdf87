// The box's cable pulled in every phase of a transfer: the phase's error
// line, the abort, the controls back, and no hang; once the box is plugged in
// again, choosing COM1 once more opens it and a download goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Texts.h"
#include "support/LoaderFixture.h"

namespace {

using sim::FaultKind;
using sim::Stage;

struct UnplugCase {
    const char* name;
    std::optional<sim::Fault> fault;  // none: unplugged between transfers, before "下载"
    bool upload;
    const char* failureLine;
};

const UnplugCase kCases[] = {
    {"before the transfer", std::nullopt, false, text::kIdentifyError},
    {"identifying for a download", sim::Fault{Stage::IdentifyDownload, FaultKind::Unplug}, false, text::kIdentifyError},
    {"erasing", sim::Fault{Stage::Erase, FaultKind::Unplug}, false, text::kEraseError},
    {"sending blocks", sim::Fault{Stage::Data, FaultKind::Unplug, 2}, false, text::kDownloadError},
    {"last frame", sim::Fault{Stage::DataLast, FaultKind::Unplug}, false, text::kDownloadError},
    {"identifying for an upload", sim::Fault{Stage::IdentifyUpload, FaultKind::Unplug}, true, text::kIdentifyError},
    {"upload header", sim::Fault{Stage::UploadHeader, FaultKind::Unplug, 2}, true, text::kUploadError},
    {"upload packet", sim::Fault{Stage::UploadBody, FaultKind::Unplug, 1}, true, text::kUploadError},
};

TEST(UnplugTest, EveryPhaseEndsCleanlyAndTheBoxCanBeUsedAgain) {
    for (const UnplugCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        sim::Options options;
        options.pluggable = true;
        options.uploadCounts = {64, 64, 64, 64};
        if (c.fault) options.faults.push_back(*c.fault);
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        CLoaderDlg& loader = *rig.loader;
        const auto image = Pattern(3000);
        WriteFile(folder.Path("image.bin"), image);
        rig.Answer(folder.Path("image.bin"));
        loader.OnOpenFile();
        if (!c.fault) {
            ASSERT_TRUE(rig.box.Unplug());
        }

        const auto target = folder.Path("card.bin");
        if (c.upload) {
            rig.Answer(target);
            loader.OnUpload();
        } else {
            loader.OnDownload();
        }
        ASSERT_TRUE(rig.RunToIdle());
        ASSERT_TRUE(rig.box.Unplugged());
        EXPECT_EQ(rig.view.LastLine(1), c.failureLine);
        EXPECT_EQ(rig.view.LastLine(), c.upload ? text::kUploadAborted : text::kDownloadAborted);
        EXPECT_TRUE(rig.view.CommandControlsEnabled(true));
        EXPECT_EQ(rig.view.progress.back(), 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("")),
                                std::filesystem::directory_iterator()),
                  1)
            << "only the image is left in the folder";

        // While the box is away, COM1 cannot be opened.
        rig.view.boxes.clear();
        loader.OnCom1();
        EXPECT_EQ(rig.view.boxes, (std::vector<std::string>{"设置串口部分，串口打开失败", text::kCom1OpenError}));

        // Back again: COM1 chosen once more opens it, and the download goes through.
        ASSERT_TRUE(rig.box.Replug());
        loader.OnCom1();
        EXPECT_EQ(rig.view.LastLine(), text::kCom1Opened);
        const size_t framesBefore = rig.box.Frames().size();
        loader.OnDownload();
        ASSERT_TRUE(rig.RunToIdle());
        EXPECT_EQ(rig.view.LastLine(1), text::kDownloadDone);
        const auto cartridge = rig.box.Cartridge();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), cartridge.begin()));
        const auto frames = rig.box.Frames();
        ASSERT_GT(frames.size(), framesBefore);
        EXPECT_EQ(Hex(frames[framesBefore].bytes), "81 00");
    }
}

}  // namespace
