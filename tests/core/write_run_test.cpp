// One cartridge's run of the command line and the station (CWriteRun) on a
// loader without a window: a stop that comes while the transfer runs ends it
// as interrupted with 8F 01; a stop that comes once the box has taken the
// whole image, before the loader's end has reached its owner, keeps the good
// cartridge good and sends the box nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/Loader.h"
#include "core/LoaderEventQueue.h"
#include "core/UiLoop.h"
#include "core/WriteRun.h"
#include "support/LoaderFixture.h"

namespace write_run_test {

namespace {

using namespace std::chrono_literals;
using sim::FaultKind;
using sim::Stage;

// The owner's side: hands every transfer's end to the run.
class RunOwner : public ILoaderEvents {
public:
    void Line(const LogLine& line) override { lines.push_back(line.kind); }
    void ShowLines() override {}
    void Progress(TransferMode, int) override {}
    void Commands(bool) override {}
    void TransferEnded(const TransferOutcome& outcome) override {
        ++ended;
        if (run != nullptr) run->OnTransferEnded(outcome);
    }

    CWriteRun* run = nullptr;
    std::vector<LineKind> lines;
    int ended = 0;
};

struct StopCase {
    const char* name;
    std::vector<sim::Fault> faults;
    bool verify;
    size_t framesBeforeStop;  // the box has taken these when the stop comes
    bool waitForIdle;         // ... and the loader's worker has ended on its own
    WriteResult result;
    const char* lastFrame;
};

TEST(WriteRunTest, AStopEndsWhatRunsAndKeepsWhatHasEnded) {
    // 5000 bytes: 81 00, the erase, ten block frames, 89, then 88 00.
    const StopCase cases[] = {
        {"while the box holds a block's answer", {{Stage::Data, FaultKind::Late, 3, 0, 0, 0, 60000}}, false, 6,
         false, WriteResult::Interrupted, "8F 01"},
        {"after the closing frame, before the end reached the owner", {}, false, 14, true, WriteResult::Good,
         "88 00"},
        {"after the download, before the read-back began", {}, true, 14, true, WriteResult::Interrupted, "88 00"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        WriteFile(tmp.Path("image.bin"), Pattern(5000));
        sim::CCartBox box(c.faults.empty() ? WithTestLink({}) : OnStoppedClock({.faults = c.faults}));
        ASSERT_TRUE(TestLink().has_value());
        ASSERT_TRUE(box.Start());
        CUiLoop loop;
        const PostToUi post = [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); };
        RunOwner owner;
        CLoaderEventQueue events(owner, post);
        CLoader loader(events, post);
        ASSERT_EQ(loader.OpenPort(box.SlavePath()), PortOpenResult::Opened);
        ASSERT_TRUE(loader.OpenImage(tmp.Path("image.bin").string()));
        CWriteRun run(loader, c.verify);
        owner.run = &run;
        run.Start();

        // The UI loop does not run meanwhile: nothing the worker posts has
        // reached the owner when the stop comes.
        ASSERT_TRUE(box.WaitForFrames(c.framesBeforeStop, 30s));
        if (c.waitForIdle) {
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (loader.Mode() != MODE_IDLE && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            ASSERT_EQ(loader.Mode(), MODE_IDLE);
        }
        const bool returned = ReturnsWithin(box, 30s, [&] { run.Cancel(); });
        EXPECT_TRUE(returned) << "the stop did not end the worker's wait";
        loop.RunPending();

        EXPECT_TRUE(run.Done());
        EXPECT_EQ(run.End().result, c.result) << FailureLine(run.End().failure);
        EXPECT_EQ(owner.ended, 1);
        const std::vector<std::string> heads = AllFrameHeads(box, c.framesBeforeStop);
        ASSERT_FALSE(heads.empty());
        EXPECT_EQ(heads.back(), c.lastFrame);
        EXPECT_FALSE(loader.WorkerExists());
    }
}

}  // namespace

}  // namespace write_run_test
