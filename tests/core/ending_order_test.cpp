// The order in which the window sees each ending: the log lines, the progress
// bar and the five command controls, call by call. A download logs its end,
// then gives the controls back; an upload (and a read-back) gives them back,
// then logs; a failure logs its line and the abort line, then gives them back;
// a cartridge the box refuses gives them back before its line shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace ending_order_test {

namespace {

using namespace std::chrono_literals;

enum class Run { Download, Upload, ReadBack };

// Where the test steps in: not at all, or with the exit command once the box
// has received a frame that starts with `cancelAfter`.
struct Case {
    const char* name;
    Run run;
    std::vector<sim::Fault> faults;
    uint8_t cancelAfter;  // 0: the transfer ends by itself
    // The calls after the transfer has started, the last of them when the
    // list starts with "...". An entry that ends in "*" matches every call
    // that starts with the rest of it (the lines that carry a time).
    std::vector<std::string> calls;
};

const std::vector<std::string> kUnlock = {"enable 1002 on", "enable 1001 on", "enable 1004 on",
                                          "enable 1012 on", "enable 1013 on"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Log(const std::string& line) {
    return "log " + line;
}

std::string VerifySame(unsigned long long bytes) {
    char line[160];
    std::snprintf(line, sizeof line, text::kVerifySame, bytes);
    return line;
}

bool Matches(const std::vector<std::string>& calls, std::vector<std::string> expected) {
    size_t from = 0;
    if (!expected.empty() && expected.front() == "...") {
        expected.erase(expected.begin());
        if (calls.size() < expected.size()) return false;
        from = calls.size() - expected.size();
    } else if (calls.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& want = expected[i];
        const std::string& got = calls[from + i];
        const bool prefix = !want.empty() && want.back() == '*';
        if (prefix ? got.rfind(want.substr(0, want.size() - 1), 0) != 0 : got != want) return false;
    }
    return true;
}

std::string Show(const std::vector<std::string>& calls) {
    std::string all;
    for (const auto& call : calls) all += "  " + call + "\n";
    return all;
}

sim::Fault At(sim::Stage stage, int occurrence, uint8_t code, uint8_t status) {
    return {.stage = stage,
            .kind = sim::FaultKind::Reply,
            .occurrence = occurrence,
            .code = code,
            .status = status};
}

sim::Fault Held(sim::Stage stage) {
    return {.stage = stage, .kind = sim::FaultKind::Late, .delayMs = 60000};
}

TEST(EndingOrderTest, EachEndingReachesTheWindowInThePartsOrder) {
    const std::string card32 = Log("此卡盒的类型是32Mb子卡！");
    const std::string upload32 = Log("此卡盒的类型是32Mb子卡,文件大小为32Mb.");
    const std::string erased = Log(std::string(text::kEraseDone) + text::kTime + "*");
    const std::string endTime = Log(std::string(text::kEndTime) + "*");
    const std::vector<std::string> erase = {card32, Log(text::kErasing), erased};
    const Case cases[] = {
        {"download done",
         Run::Download,
         {},
         0,
         Join({erase,
               {"progress 33", "progress 66", "progress 100", Log(text::kDownloadDone), endTime,
                "progress 0"},
               kUnlock})},
        {"download failed",
         Run::Download,
         {At(sim::Stage::Data, 1, 0xA8, 0x02)},
         0,
         Join(
             {erase,
              {"progress 33", Log(text::kDownloadError), Log(text::kDownloadAborted), "progress 0"},
              kUnlock})},
        {"download refused by the box",
         Run::Download,
         {At(sim::Stage::IdentifyDownload, 0, 0xA1, 0x81)},
         0,
         Join({kUnlock, {Log(text::kNoCard), Log(text::kDownloadAborted)}, kUnlock})},
        {"download cancelled",
         Run::Download,
         {Held(sim::Stage::Data)},
         0x88,
         Join({{"...", Log(text::kDownloadAborted), "progress 0"}, kUnlock})},
        {"upload done",
         Run::Upload,
         {},
         0,
         Join({{upload32}, kUnlock, {Log(text::kUploadDone), endTime}})},
        {"upload failed",
         Run::Upload,
         {At(sim::Stage::UploadHeader, 1, 0xA8, 0x00)},
         0,
         Join({{upload32, Log(text::kUploadError), Log(text::kUploadAborted)}, kUnlock})},
        {"upload cancelled",
         Run::Upload,
         {Held(sim::Stage::UploadHeader)},
         0x8A,
         Join({{"...", Log(text::kUploadAborted), "progress 0"}, kUnlock})},
        {"read-back done",
         Run::ReadBack,
         {},
         0,
         Join({{upload32, "progress 66", "progress 100", "progress 0"},
               kUnlock,
               {Log(VerifySame(1536)), endTime}})},
        {"read-back failed",
         Run::ReadBack,
         {At(sim::Stage::UploadHeader, 1, 0xA8, 0x00)},
         0,
         Join({{upload32, "progress 66", Log(text::kUploadError), Log(text::kVerifyAborted),
                "progress 0"},
               kUnlock})},
    };
    // Three blocks, and a packet and a half; also the cartridge's first
    // bytes, so that a read-back finds it the same.
    const auto image = Pattern(1536);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        WriteFile(folder.Path("cartridge.bin"), image);
        WriteFile(folder.Path("image.bin"), image);
        sim::Options options;
        options.cartridgePath = folder.Path("cartridge.bin").string();
        options.uploadCounts = {64, 64, 64};
        options.faults = c.faults;
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        if (c.run != Run::Upload) {
            rig.Answer(folder.Path("image.bin"));
            rig.loader->OnOpenFile();
            ASSERT_TRUE(rig.loader->ImageOpen());
        } else {
            rig.Answer(folder.Path("target.bin"));
        }
        switch (c.run) {
            case Run::Download:
                rig.loader->OnDownload();
                break;
            case Run::Upload:
                rig.loader->OnUpload();
                break;
            case Run::ReadBack:
                rig.loader->OnVerify();
                break;
        }
        // The start's own calls were made on this thread before the worker's
        // reach the window, which happens only in the loop below.
        rig.view.calls.clear();
        if (c.cancelAfter != 0) {
            ASSERT_TRUE(rig.box.WaitForCommand(c.cancelAfter, 30s));
            rig.loader->OnExit();
        }
        ASSERT_TRUE(rig.RunToIdle());
        EXPECT_TRUE(Matches(rig.view.calls, c.calls)) << Show(rig.view.calls);
    }
}

TEST(EndingOrderTest, StartUpSetsUpTheWindowThenProbes) {
    struct StartCase {
        const char* name;
        bool boxThere;
        std::vector<std::string> calls;
    };
    const StartCase cases[] = {
        {"box answers",
         true,
         {"set log", "icon", "range 0 100", "progress 0", "radio 1012", Log(text::kConnected)}},
        {"no port",
         false,
         {"set log", "icon", "range 0 100", "progress 0", "radio 1012",
          "box 设置串口部分，串口打开失败", std::string("box ") + text::kCom1OpenError}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        sim::CCartBox box(WithTestLink({}));
        ASSERT_TRUE(box.Start());
        FakeView view;
        const std::string com1 = c.boxThere ? box.SlavePath() : folder.Path("no-port").string();
        CLoaderDlg dlg(view, com1, folder.Path("no-com2").string());
        EXPECT_TRUE(dlg.OnInitDialog());
        EXPECT_TRUE(Matches(view.calls, c.calls)) << Show(view.calls);
    }
}

}  // namespace

}  // namespace ending_order_test
