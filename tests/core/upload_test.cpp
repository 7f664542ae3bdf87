// Reading a cartridge back into a file: the target file, the packets, the
// progress, every failure and the operator's cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace upload_test {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using sim::FaultKind;
using sim::Stage;

constexpr const char* kAborted = "<<----------------上传数据中止！---------------->>";

class UploadTest : public LoaderTest {
protected:
    // "上传" with the save chooser answered by `target`.
    void Upload(const std::filesystem::path& target) {
        view.chooserAnswers.push_back(target.string());
        dlg->OnUpload();
    }
    bool Exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }
};

// The file the upload writes until it is complete.
std::filesystem::path PartialOf(const std::filesystem::path& target) {
    return target.string() + ".part";
}

TEST_F(UploadTest, FirstHeaderZeroLeavesAnEmptyFile) {
    sim::Options options;
    options.faults.push_back({Stage::UploadHeader, FaultKind::Reply, 0, RSP_UPLOAD_DATA, 0});
    StartBox(options);
    OpenPort();
    const auto target = tmp.Path("card.bin");
    WriteFile(target, Pattern(5000));  // an existing file is cut to 0 bytes
    Upload(target);
    ASSERT_TRUE(RunToIdle());

    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0U);
    const auto lines = view.Lines();
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[0], text::kTransferSeparator);
    EXPECT_EQ(lines[1], "上传文件到 " + target.string());
    EXPECT_EQ(lines[2].rfind(text::kUploadStart, 0), 0U);
    EXPECT_EQ(lines[3], "此卡盒的类型是32Mb子卡,文件大小为32Mb.");
    EXPECT_EQ(lines[4], text::kUploadDone);
    EXPECT_EQ(lines[5].rfind(text::kEndTime, 0), 0U);
    EXPECT_EQ(AllFrameHeads(*box, 2), (std::vector<std::string>{"82 00", "8A 00"}));
    EXPECT_EQ(view.saveChoosers.at(0).initialName, "");
    EXPECT_FALSE(dlg->UploadFileOpen());
    EXPECT_FALSE(Exists(PartialOf(target)));
    EXPECT_TRUE(dlg->Outcome().Succeeded());
}

TEST_F(UploadTest, PacketsLandInOrder) {
    sim::Options options;
    options.uploadCounts = {64, 64, 3};
    StartBox(options);
    OpenPort();
    const auto target = tmp.Path("card.bin");
    Upload(target);
    ASSERT_TRUE(RunToIdle());
    const auto file = ReadFile(target);
    ASSERT_EQ(file.size(), 2096U);
    const auto cartridge = box->Cartridge();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), cartridge.begin()));
    EXPECT_EQ(view.LastLine(1), text::kUploadDone);
    EXPECT_EQ(AllFrameHeads(*box, 5),
              (std::vector<std::string>{"82 00", "8A 00", "8A 02", "8A 02", "8A 02"}));
}

TEST_F(UploadTest, WholeCartridgeWithProgress) {
    StartBox();  // 32 Mbit sub-card: 4096 packets of 64 units
    OpenPort();
    const auto target = tmp.Path("card.bin");
    Upload(target);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(ReadFile(target), box->Cartridge());
    EXPECT_EQ(std::filesystem::file_size(target), 4194304U);
    // Lock, then 1 after packet 41 ... 100 from packet 4089 on, then unlock.
    ASSERT_GE(view.progress.size(), 3U);
    EXPECT_EQ(view.progress.front(), 0);
    EXPECT_EQ(view.progress[1], 1);
    EXPECT_EQ(view.progress[view.progress.size() - 2], 100);
    EXPECT_EQ(view.progress.back(), 0);
    EXPECT_TRUE(std::is_sorted(view.progress.begin() + 1, view.progress.end() - 1));
}

TEST_F(UploadTest, DownloadThenUploadGivesTheImageBack) {
    sim::Options options;
    options.uploadUnits = 17;  // packets that do not line up with blocks
    StartBox(options);
    OpenPort();
    const auto image = Pattern(100000);
    ChooseImage(image);
    dlg->OnDownload();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(view.LastLine(1), text::kDownloadDone);

    const auto target = tmp.Path("back.bin");
    Upload(target);
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(view.LastLine(1), text::kUploadDone);
    const auto back = ReadFile(target);
    ASSERT_GE(back.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
}

struct UploadFailure {
    const char* name;
    sim::Fault fault;
    const char* failureLine;
    const char* lastLine;
    std::vector<std::string> frames;  // every frame the box receives, in order
};

const std::string kBegin = "82 00";
const std::string kFirst = "8A 00";
const std::string kNext = "8A 02";
const std::string kAbort = "8F 01";

// A hang-up leaves the abort frame with nobody to receive it.
const UploadFailure kFailures[] = {
    {"identify timeout", {Stage::IdentifyUpload, FaultKind::NoReply}, text::kIdentifyTimeout, kAborted, {kBegin, kAbort}},
    {"identify error", {Stage::IdentifyUpload, FaultKind::HangUp}, text::kIdentifyError, kAborted, {kBegin}},
    {"refused cartridge", {Stage::IdentifyUpload, FaultKind::Reply, 0, 0xA2, 0x81}, text::kNoCard, kAborted, {kBegin, kAbort}},
    // The reply handler tells the box to stop, and so does the ending.
    {"unusable reply", {Stage::IdentifyUpload, FaultKind::Reply, 0, 0xA4, 0x00}, nullptr, text::kDataError, {kBegin, kAbort, kAbort}},
    {"header timeout", {Stage::UploadHeader, FaultKind::NoReply, 1}, text::kUploadTimeout, kAborted, {kBegin, kFirst, kNext, kAbort}},
    {"wrong header code", {Stage::UploadHeader, FaultKind::Reply, 1, 0xA8, 0x00}, text::kUploadError, kAborted, {kBegin, kFirst, kNext, kAbort}},
    {"body timeout", {Stage::UploadBody, FaultKind::Partial, 1, 0, 0, 100}, text::kUploadTimeout, kAborted, {kBegin, kFirst, kNext, kAbort}},
    {"body read error", {Stage::UploadBody, FaultKind::HangUp, 1}, text::kUploadError, kAborted, {kBegin, kFirst, kNext}},
    {"count above 64", {Stage::UploadHeader, FaultKind::Count, 1, 0, 0, 65}, text::kUploadError, kAborted, {kBegin, kFirst, kNext, kAbort}},
};

// Each failure removes the partial file and leaves a file that was at the
// chosen path as it was, byte for byte.
TEST_F(UploadTest, EachFailureKeepsTheFileThatWasThere) {
    const auto old = Pattern(3000, 99);
    for (const UploadFailure& c : kFailures) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.uploadCounts = {64, 64, 64, 64};
        options.faults.push_back(c.fault);
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        auto& [failView, failBox, loader, ready] = rig;
        const auto target = tmp.Path("kept.bin");
        WriteFile(target, old);
        rig.Answer(target);
        loader->OnUpload();
        ASSERT_TRUE(rig.RunToIdle());

        EXPECT_EQ(failView.LastLine(), c.lastLine);
        if (c.failureLine != nullptr) {
            EXPECT_EQ(failView.LastLine(1), c.failureLine);
        }
        EXPECT_EQ(loader->Outcome().end, TransferEnd::Failed);
        EXPECT_EQ(loader->Outcome().line, c.failureLine != nullptr ? c.failureLine : c.lastLine);
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_FALSE(Exists(PartialOf(target)));
        EXPECT_FALSE(loader->UploadFileOpen());
        EXPECT_TRUE(failView.CommandControlsEnabled(true));
        EXPECT_EQ(AllFrameHeads(failBox, c.frames.size()), c.frames);
    }
}

TEST_F(UploadTest, TargetThatCannotBeCreated) {
    StartBox();
    OpenPort();
    Upload(tmp.Path("no-such-folder") / "card.bin");
    EXPECT_EQ(view.LastLine(), text::kCannotSave);
    EXPECT_EQ(dlg->Mode(), MODE_IDLE);
    EXPECT_FALSE(dlg->WorkerExists());
    EXPECT_FALSE(view.CommandControlsEnabled(false));  // never locked

    // Cancelling the chooser does nothing at all.
    const auto log = view.logText;
    dlg->OnUpload();
    EXPECT_EQ(view.logText, log);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(UploadTest, FileThatCannotBeRemovedIsReported) {
    const auto folder = tmp.Path("out");
    std::filesystem::create_directory(folder);
    const auto target = folder / "card.bin";
    sim::Options options;
    options.faults.push_back({Stage::UploadHeader, FaultKind::NoReply, 2});
    // The folder moves away under the running upload, when the box is asked for
    // its first packet and before it answers: the path no longer leads to the file.
    const auto moved = tmp.Path("moved");
    options.monitor = [folder, moved](bool fromLoader, const uint8_t* bytes, size_t) {
        if (fromLoader && bytes[0] == CMD_UPLOAD_NEXT && bytes[1] == UPLOAD_FIRST_ARG) {
            std::error_code error;
            std::filesystem::rename(folder, moved, error);
        }
    };
    StartBox(options);
    OpenPort();
    Upload(target);
    ASSERT_TRUE(RunToIdle());
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(view.LastLine(2), text::kUploadTimeout);
    EXPECT_EQ(view.LastLine(1), "不能删除上传文件：" + PartialOf(target).string() + "！");
    EXPECT_EQ(view.LastLine(), kAborted);
    EXPECT_EQ(dlg->Mode(), MODE_IDLE);
    EXPECT_TRUE(view.CommandControlsEnabled(true));
    ASSERT_TRUE(box->WaitForCommand(CMD_ABORT, seconds(5)));
}

// The operator cancels while the worker waits for a reply that the box holds
// back. The loader's clock is stopped, so its own timeout (400 or 800 ms)
// cannot end that wait first, however long this thread is kept off the
// processor: only the cancel ends it.
TEST_F(UploadTest, CancelWhileIdentifyingAndWhileReceiving) {
    struct CancelCase {
        const char* name;
        sim::Fault fault;
        std::vector<std::string> frames;  // the box holds back its answer to the last of them
        const char* ownTimeout;           // the worker's own timeout line in that phase
    };
    const CancelCase cases[] = {
        {"identifying", {Stage::IdentifyUpload, FaultKind::Late, 0, 0, 0, 0, 60000}, {kBegin}, text::kIdentifyTimeout},
        {"receiving", {Stage::UploadHeader, FaultKind::Late, 3, 0, 0, 0, 60000}, {kBegin, kFirst, kNext, kNext, kNext}, text::kUploadTimeout},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(OnStoppedClock({.faults = {c.fault}}));
        ASSERT_TRUE(rig.Ready());
        auto& [cancelView, cancelBox, dlgPtr, ready] = rig;
        CLoaderDlg& loader = *dlgPtr;
        const auto target = tmp.Path("cancelled.bin");
        rig.Answer(target);
        loader.OnUpload();
        ASSERT_TRUE(Exists(PartialOf(target)));
        ASSERT_TRUE(cancelBox.WaitForFrames(c.frames.size(), seconds(10)));

        EXPECT_TRUE(ReturnsWithin(cancelBox, seconds(30), [&] { loader.OnExit(); }))
            << "the cancel did not end the worker's wait";
        EXPECT_EQ(loader.LogText().find(c.ownTimeout), std::string::npos);
        EXPECT_FALSE(cancelView.endResult.has_value());
        EXPECT_EQ(loader.Mode(), MODE_IDLE);
        EXPECT_EQ(loader.Outcome().end, TransferEnd::Cancelled);
        EXPECT_FALSE(Exists(PartialOf(target)));
        EXPECT_FALSE(Exists(target));
        EXPECT_EQ(cancelView.LastLine(), kAborted);
        EXPECT_TRUE(cancelView.CommandControlsEnabled(true));
        EXPECT_EQ(cancelView.progress.back(), 0);
        std::vector<std::string> expected = c.frames;
        expected.push_back(kAbort);
        EXPECT_EQ(AllFrameHeads(cancelBox, expected.size()), expected);
        EXPECT_FALSE(Exists(target));
    }
}

}  // namespace

}  // namespace upload_test
