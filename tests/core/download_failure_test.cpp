// Every way a download can fail, and the operator's cancel in every phase.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace download_failure_test {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using sim::FaultKind;
using sim::Stage;

struct FailureCase {
    const char* name;
    sim::Fault fault;
    const char* failureLine;  // the line before the abort line; nullptr: none of the worker's
    const char* lastLine;
    std::vector<std::string> frames;  // every frame the box receives, in order
};

constexpr const char* kAborted = "<<----------------下载数据中止！---------------->>";

// The frames of a 2000-byte image: four blocks.
const std::string kIdentify = "81 00";
const std::string kErase = "84 00 04 00";
const std::string kBlock = "88 20 +514";
const std::string kLast = "89 20 +514";
const std::string kAbort = "8F 01";

const FailureCase kFailures[] = {
    {"identify timeout", {Stage::IdentifyDownload, FaultKind::NoReply}, text::kIdentifyTimeout, kAborted, {kIdentify, kAbort}},
    {"identify late", {Stage::IdentifyDownload, FaultKind::Late, 0, 0, 0, 0, 1200}, text::kIdentifyTimeout, kAborted, {kIdentify, kAbort}},
    {"identify partial", {Stage::IdentifyDownload, FaultKind::Partial, 0, 0, 0, 1}, text::kIdentifyTimeout, kAborted, {kIdentify, kAbort}},
    // The box has gone: the abort frame reaches nobody.
    {"identify hang-up", {Stage::IdentifyDownload, FaultKind::HangUp}, text::kIdentifyError, kAborted, {kIdentify}},
    {"no cartridge", {Stage::IdentifyDownload, FaultKind::Reply, 0, 0xA1, 0x81}, text::kNoCard, kAborted, {kIdentify, kAbort}},
    {"not a sub-card", {Stage::IdentifyDownload, FaultKind::Reply, 0, 0xA1, 0x82}, text::kNotSubCard, kAborted, {kIdentify, kAbort}},
    // HandleCardReply has gone back to idle and told the box to stop itself:
    // no abort line follows, and the ending tells the box once more.
    {"unusable reply", {Stage::IdentifyDownload, FaultKind::Reply, 0, 0xA4, 0x00}, nullptr, text::kDataError, {kIdentify, kAbort, kAbort}},
    {"erase status", {Stage::Erase, FaultKind::Reply, 0, 0xA4, 0x01}, text::kEraseError, kAborted, {kIdentify, kErase, kAbort}},
    {"erase code", {Stage::Erase, FaultKind::Reply, 0, 0xA8, 0x00}, text::kEraseError, kAborted, {kIdentify, kErase, kAbort}},
    {"erase hang-up", {Stage::Erase, FaultKind::HangUp}, text::kEraseError, kAborted, {kIdentify, kErase}},
    {"data timeout", {Stage::Data, FaultKind::NoReply, 1}, text::kDownloadTimeout, kAborted, {kIdentify, kErase, kBlock, kBlock, kAbort}},
    {"data partial", {Stage::Data, FaultKind::Partial, 1, 0, 0, 1}, text::kDownloadTimeout, kAborted, {kIdentify, kErase, kBlock, kBlock, kAbort}},
    {"data status", {Stage::Data, FaultKind::Reply, 1, 0xA8, 0x02}, text::kDownloadError, kAborted, {kIdentify, kErase, kBlock, kBlock, kAbort}},
    {"data code", {Stage::Data, FaultKind::Reply, 0, 0xA9, 0x00}, text::kDownloadError, kAborted, {kIdentify, kErase, kBlock, kAbort}},
    {"data hang-up", {Stage::Data, FaultKind::HangUp, 2}, text::kDownloadError, kAborted, {kIdentify, kErase, kBlock, kBlock, kBlock}},
    {"last timeout", {Stage::DataLast, FaultKind::NoReply}, text::kDownloadTimeout, kAborted, {kIdentify, kErase, kBlock, kBlock, kBlock, kBlock, kLast, kAbort}},
    {"last status", {Stage::DataLast, FaultKind::Reply, 0, 0xA9, 0xFF}, text::kDownloadError, kAborted, {kIdentify, kErase, kBlock, kBlock, kBlock, kBlock, kLast, kAbort}},
    {"last code", {Stage::DataLast, FaultKind::Reply, 0, 0xA8, 0x00}, text::kDownloadError, kAborted, {kIdentify, kErase, kBlock, kBlock, kBlock, kBlock, kLast, kAbort}},
};

class DownloadFailureTest : public LoaderTest {};

TEST_F(DownloadFailureTest, EachFailureEndsWithAbort) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.faults.push_back(c.fault);
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        auto& [failView, failBox, loader, ready] = rig;
        WriteFile(tmp.Path("image.bin"), Pattern(2000));
        rig.Answer(tmp.Path("image.bin"));
        loader->OnOpenFile();
        loader->OnDownload();
        ASSERT_TRUE(rig.RunToIdle());

        EXPECT_EQ(failView.LastLine(), c.lastLine);
        if (c.failureLine != nullptr) {
            EXPECT_EQ(failView.LastLine(1), c.failureLine);
        }
        EXPECT_TRUE(failView.CommandControlsEnabled(true));
        EXPECT_EQ(failView.progress.back(), 0);
        EXPECT_TRUE(loader->ImageOpen());
        EXPECT_EQ(AllFrameHeads(failBox, c.frames.size()), c.frames);
    }
}

struct CancelCase {
    const char* name;
    sim::Fault fault;
    std::vector<std::string> frames;  // the frames before the cancel; the abort follows
};

// The frames of a 5000-byte image (ten blocks) up to `blocks` block frames.
std::vector<std::string> TenBlockFrames(size_t blocks, bool last = false) {
    std::vector<std::string> heads{kIdentify, "84 00 0A 00"};
    heads.insert(heads.end(), blocks, kBlock);
    if (last) heads.push_back(kLast);
    return heads;
}

// The operator cancels while the worker waits for a reply that the box holds
// back. The loader's clock is stopped, so none of its own timeouts (400 or
// 800 ms, three minutes for the erase) can end that wait first, however long
// this thread is kept off the processor: only the cancel ends it.
constexpr auto kCancelLimit = seconds(30);

TEST_F(DownloadFailureTest, CancelInEveryPhase) {
    const CancelCase cases[] = {
        {"identifying", {Stage::IdentifyDownload, FaultKind::Late, 0, 0, 0, 0, 60000}, {kIdentify}},
        {"erasing", {Stage::Erase, FaultKind::Late, 0, 0, 0, 0, 600000}, TenBlockFrames(0)},
        {"sending blocks", {Stage::Data, FaultKind::Late, 3, 0, 0, 0, 60000}, TenBlockFrames(4)},
        {"last frame", {Stage::DataLast, FaultKind::Late, 0, 0, 0, 0, 60000}, TenBlockFrames(10, true)},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(OnStoppedClock({.faults = {c.fault}}));
        ASSERT_TRUE(rig.Ready());
        auto& [cancelView, cancelBox, dlgPtr, ready] = rig;
        CLoaderDlg& loader = *dlgPtr;
        WriteFile(tmp.Path("image.bin"), Pattern(5000));
        rig.Answer(tmp.Path("image.bin"));
        loader.OnOpenFile();
        loader.OnDownload();
        // The box holds back its answer to the last of these frames.
        ASSERT_TRUE(cancelBox.WaitForFrames(c.frames.size(), seconds(10)));
        cancelView.loop.RunPending();

        // "退出" during the transfer: cancel, the window stays
        EXPECT_TRUE(ReturnsWithin(cancelBox, kCancelLimit, [&] { loader.OnExit(); }))
            << "the cancel did not end the worker's wait";
        EXPECT_FALSE(cancelView.endResult.has_value());
        EXPECT_EQ(loader.Mode(), MODE_IDLE);
        EXPECT_FALSE(loader.WorkerExists());
        cancelView.loop.RunPending();
        EXPECT_EQ(cancelView.LastLine(), kAborted);
        for (const char* failure : {text::kIdentifyTimeout, text::kEraseTimeout, text::kDownloadTimeout}) {
            EXPECT_EQ(cancelView.logText.find(failure), std::string::npos);
        }
        EXPECT_TRUE(cancelView.CommandControlsEnabled(true));
        std::vector<std::string> expected = c.frames;
        expected.push_back(kAbort);
        EXPECT_EQ(AllFrameHeads(cancelBox, expected.size()), expected);

        // A new download can start at once: it is logged, locks the
        // controls and reaches the box. (The box still holds back its
        // answer, so the new worker waits until it is cancelled too.)
        const size_t framesBefore = cancelBox.Frames().size();
        loader.OnDownload();
        EXPECT_EQ(cancelView.LastLine().rfind(text::kDownloadStart, 0), 0U);
        EXPECT_TRUE(cancelView.CommandControlsEnabled(false));
        EXPECT_TRUE(loader.WorkerExists());
        ASSERT_TRUE(cancelBox.WaitForFrames(framesBefore + 1, seconds(10)));
        EXPECT_EQ(Hex(cancelBox.Frames()[framesBefore].bytes), "81 00");
        EXPECT_TRUE(ReturnsWithin(cancelBox, kCancelLimit, [&] { loader.OnExit(); }));
        EXPECT_EQ(loader.Mode(), MODE_IDLE);
    }
}

TEST_F(DownloadFailureTest, CancelDoesNotWaitOutALongErase) {
    sim::Options options;
    options.eraseMs = 600000;  // the box answers only after ten minutes
    StartBox(options);
    OpenPort();
    ChooseImage(Pattern(1024));
    dlg->OnDownload();
    // The cancel finds the worker about to wait for the erase's answer or
    // already waiting (three minutes at most): either way it ends at once.
    ASSERT_TRUE(box->WaitForCommand(CMD_ERASE, seconds(10)));
    const auto start = std::chrono::steady_clock::now();
    dlg->OnExit();
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(2));
    EXPECT_EQ(view.LastLine(), kAborted);
    EXPECT_EQ(AllFrameHeads(*box, 3), (std::vector<std::string>{kIdentify, "84 00 02 00", kAbort}));
}

TEST_F(DownloadFailureTest, SlowEraseIsWaitedFor) {
    sim::Options options;
    options.eraseMs = 2500;  // far beyond every other reply's timeout
    StartBox(options);
    OpenPort();
    ChooseImage(Pattern(1024));
    dlg->OnDownload();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(view.LastLine(1), text::kDownloadDone);
}

// Three minutes of waiting: run with CARTLOADER_SLOW_TESTS=1.
TEST_F(DownloadFailureTest, EraseTimeoutAfterThreeMinutes) {
    if (std::getenv("CARTLOADER_SLOW_TESTS") == nullptr) GTEST_SKIP() << "set CARTLOADER_SLOW_TESTS=1";
    sim::Options options;
    options.eraseMs = 180000 + 2000;
    StartBox(options);
    OpenPort();
    ChooseImage(Pattern(1024));
    dlg->OnDownload();
    ASSERT_TRUE(RunToIdle(std::chrono::minutes(4)));
    EXPECT_EQ(view.LastLine(1), text::kEraseTimeout);
    EXPECT_EQ(view.LastLine(), kAborted);
}


// The system has no thread to give the transfer: it fails at once with its
// line and the abort line, the box is told 8F 01, and the controls come back.
TEST_F(DownloadFailureTest, AWorkerThatCannotStartEndsTheTransfer) {
    Rig rig({});
    ASSERT_TRUE(rig.Ready());
    WriteFile(tmp.Path("image.bin"), Pattern(2000));
    rig.Answer(tmp.Path("image.bin"));
    rig.loader->OnOpenFile();
    CLoaderDlgTestAccess::RefuseNextWorker(*rig.loader);
    rig.loader->OnDownload();
    EXPECT_EQ(rig.loader->Mode(), MODE_IDLE);
    EXPECT_FALSE(rig.loader->WorkerExists());
    EXPECT_EQ(rig.loader->Outcome().line, text::kWorkerNotStarted);
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.view.LastLine(1), text::kWorkerNotStarted);
    EXPECT_EQ(rig.view.LastLine(), kAborted);
    EXPECT_TRUE(rig.view.CommandControlsEnabled(true));
    EXPECT_EQ(AllFrameHeads(rig.box, 1), std::vector<std::string>{kAbort});

    // The next one starts as usual.
    rig.loader->OnDownload();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.view.LastLine(1), text::kDownloadDone);
}

}  // namespace

}  // namespace download_failure_test
