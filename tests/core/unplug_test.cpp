// The box's cable pulled in every phase of a transfer: the phase's error
// line, the abort, the controls back, and no hang. The port is let go of;
// the next download or upload opens it again by its name: the two boxes
// while the box is away, and once it is plugged in again the transfer goes
// through without the operator choosing COM1 again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace unplug_test {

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

        // The failed port was let go of: while the box is away, the same
        // command opens it again first, shows the two boxes and starts nothing.
        EXPECT_TRUE(loader.PortLost());
        EXPECT_EQ(loader.Port(), INVALID_PORT_HANDLE);
        const auto again = [&] {
            if (c.upload) {
                rig.Answer(target);
                loader.OnUpload();
            } else {
                loader.OnDownload();
            }
        };
        rig.view.boxes.clear();
        const size_t linesBefore = rig.view.Lines().size();
        again();
        EXPECT_EQ(rig.view.boxes, (std::vector<std::string>{"设置串口部分，串口打开失败", text::kCom1OpenError}));
        EXPECT_EQ(loader.Mode(), MODE_IDLE);
        EXPECT_FALSE(loader.WorkerExists());
        EXPECT_EQ(rig.view.Lines().size(), linesBefore);
        EXPECT_TRUE(loader.PortLost());

        // Back again: the same command opens COM1 by itself and goes through.
        ASSERT_TRUE(rig.box.Replug());
        const size_t framesBefore = rig.box.Frames().size();
        again();
        ASSERT_TRUE(rig.RunToIdle());
        EXPECT_FALSE(loader.PortLost());
        const auto lines = rig.view.Lines();
        ASSERT_GT(lines.size(), linesBefore + 1);
        EXPECT_EQ(lines[linesBefore], text::kCom1Opened);
        EXPECT_EQ(rig.view.LastLine(1), c.upload ? text::kUploadDone : text::kDownloadDone);
        const auto cartridge = rig.box.Cartridge();
        if (c.upload) {
            const auto uploaded = ReadFile(target);
            ASSERT_FALSE(uploaded.empty());
            EXPECT_TRUE(std::equal(uploaded.begin(), uploaded.end(), cartridge.begin()));
        } else {
            EXPECT_TRUE(std::equal(image.begin(), image.end(), cartridge.begin()));
        }
        const auto frames = rig.box.Frames();
        ASSERT_GT(frames.size(), framesBefore);
        EXPECT_EQ(Hex(frames[framesBefore].bytes), c.upload ? "82 00" : "81 00");
    }
}


// The port fails (the box unplugged during the start-up probe, or during a
// download), the operator plugs it in again and opens the port with its
// button: that open is a fresh start, and the next download writes on it
// without opening it a second time. A download without an image says so
// first, and opens nothing.
TEST(UnplugTest, APortOpenedAgainByItsButtonIsNotOpenedOnceMore) {
    struct Case {
        const char* name;
        sim::Fault fault;
        bool probe;  // the probe fails; otherwise a download
    };
    const Case cases[] = {
        {"start-up probe", sim::Fault{Stage::Connect, FaultKind::Unplug}, true},
        {"download", sim::Fault{Stage::Data, FaultKind::Unplug, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        sim::Options options;
        options.pluggable = true;
        options.faults.push_back(c.fault);
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        CLoaderDlg& loader = *rig.loader;
        const auto image = Pattern(3000);
        WriteFile(folder.Path("image.bin"), image);
        if (c.probe) {
            loader.RunConnectProbe();
            EXPECT_EQ(rig.view.LastLine(), text::kNoDeviceOnCom1);
            // No image yet: the download's first check, and no port opened for it.
            loader.OnDownload();
            EXPECT_EQ(rig.view.LastLine(), text::kPleaseOpenFile);
            EXPECT_TRUE(rig.view.boxes.empty());
            rig.Answer(folder.Path("image.bin"));
            loader.OnOpenFile();
        } else {
            rig.Answer(folder.Path("image.bin"));
            loader.OnOpenFile();
            loader.OnDownload();
            ASSERT_TRUE(rig.RunToIdle());
            EXPECT_EQ(rig.view.LastLine(), text::kDownloadAborted);
        }
        ASSERT_TRUE(rig.box.Unplugged());
        EXPECT_TRUE(loader.PortFailed());

        ASSERT_TRUE(rig.box.Replug());
        const size_t linesBefore = rig.view.Lines().size();
        loader.OnCom1();
        EXPECT_FALSE(loader.PortFailed());
        const PortHandle opened = loader.Port();
        ASSERT_NE(opened, INVALID_PORT_HANDLE);
        loader.OnDownload();
        ASSERT_TRUE(rig.RunToIdle());
        EXPECT_EQ(loader.Port(), opened);
        const auto lines = rig.view.Lines();
        EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                             std::string(text::kCom1Opened)),
                  1);
        EXPECT_EQ(rig.view.LastLine(1), text::kDownloadDone);
        const auto cartridge = rig.box.Cartridge();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), cartridge.begin()));
    }
}

}  // namespace

}  // namespace unplug_test
