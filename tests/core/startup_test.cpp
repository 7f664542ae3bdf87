// Start-up (port, connect probe) and port selection.
#include <gtest/gtest.h>

#include <chrono>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace startup_test {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Runs the loader dialog against a simulated box and judges it from both ends: the lines, message
// boxes and radio button that the view recorded, and the frames that reached the box. Each test
// calls StartBox first, with a fault in its options where the box is to misbehave. OnInitDialog
// then opens the port and sends the probe, 80 00; the port switches and the exit are tried on a
// dialog that has been through it.
class StartupTest : public LoaderTest {};

TEST_F(StartupTest, ProbeFindsTheBox) {
    StartBox();
    EXPECT_TRUE(dlg->OnInitDialog());
    EXPECT_EQ(view.Lines(), std::vector<std::string>{text::kConnected});
    EXPECT_EQ(FrameHeads(Frames()), std::vector<std::string>{"80 00"});
    EXPECT_EQ(view.checkedRadio, IDC_COM1);
    EXPECT_EQ(view.progressRange, std::make_pair(0, 100));
    EXPECT_TRUE(view.iconSet);
    EXPECT_TRUE(view.boxes.empty());
}

TEST_F(StartupTest, SilentBoxIsReportedAfterTheProbeTimeout) {
    sim::Options options;
    options.faults.push_back({sim::Stage::Connect, sim::FaultKind::NoReply});
    StartBox(options);
    // The clock starts after StartBox, so only the dialog's own wait is measured. There is no
    // upper bound, so a slow machine cannot fail the test.
    const auto start = steady_clock::now();
    dlg->OnInitDialog();
    EXPECT_GT(steady_clock::now() - start, milliseconds(500));
    EXPECT_EQ(view.Lines(), std::vector<std::string>{text::kNoDeviceOnCom1});
}

TEST_F(StartupTest, UnusableAnswerAbortsTheExchange) {
    sim::Options options;
    options.faults.push_back({sim::Stage::Connect, sim::FaultKind::Reply, 0, 0xA8, 0x00});
    StartBox(options);
    dlg->OnInitDialog();
    // An answer that came but cannot be used is logged as a data error, not as a missing device,
    // and the dialog closes the exchange with 8F 01.
    EXPECT_EQ(view.Lines(), std::vector<std::string>{text::kDataError});
    EXPECT_EQ(AllFrameHeads(*box, 2), (std::vector<std::string>{"80 00", "8F 01"}));
}

TEST_F(StartupTest, MissingPortShowsTwoBoxesAndNoLog) {
    StartBox();
    // A second dialog on the same view. The fixture's own dialog is not initialised in this test,
    // so the boxes checked below come from this one alone.
    CLoaderDlg missing(view, tmp.Path("no-such-tty").string(), tmp.Path("none").string());
    EXPECT_TRUE(missing.OnInitDialog());
    EXPECT_EQ(view.boxes,
              (std::vector<std::string>{text::kPortOpenFailed, text::kCom1OpenError}));
    EXPECT_EQ(missing.LogText(), "");
    EXPECT_EQ(missing.Port(), INVALID_PORT_HANDLE);
    EXPECT_EQ(view.checkedRadio, IDC_COM1);
}

TEST_F(StartupTest, SwitchingPorts) {
    StartBox();
    dlg->OnInitDialog();
    // Start from no boxes, so that the counts below cover the port switches only.
    view.boxes.clear();

    // COM2 is missing: two boxes naming port 2, no log line, COM2 stays chosen.
    dlg->OnCom2();
    EXPECT_EQ(view.boxes, (std::vector<std::string>{text::kPortOpenFailed, text::kCom2OpenError}));
    EXPECT_EQ(dlg->PortIndex(), 2);
    EXPECT_EQ(dlg->OpenResult(), PortOpenResult::NoSuchPort);
    // The one line is still the connect message from start-up.
    EXPECT_EQ(view.Lines().size(), 1U);

    // Back to COM1, and COM1 again: each opening is logged, no probe is sent.
    dlg->OnCom1();
    dlg->OnCom1();
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{text::kConnected, text::kCom1Opened,
                                                      text::kCom1Opened}));
    // Still the single probe from OnInitDialog, after two more openings of COM1.
    EXPECT_EQ(FrameHeads(Frames()), std::vector<std::string>{"80 00"});
    EXPECT_EQ(view.boxes.size(), 2U);
    EXPECT_EQ(dlg->OpenResult(), PortOpenResult::Opened);
}

TEST_F(StartupTest, ExitWhenIdle) {
    StartBox();
    dlg->OnInitDialog();
    ChooseImage(Pattern(600));
    // Without an open image here, finding it closed after the exit would prove nothing.
    ASSERT_TRUE(dlg->ImageOpen());
    dlg->OnExit();
    EXPECT_EQ(view.endResult, ID_CANCEL);
    EXPECT_FALSE(dlg->ImageOpen());
    EXPECT_EQ(dlg->Port(), INVALID_PORT_HANDLE);
    // The box's end must see the close too: the dialog's handle reading invalid does not show that
    // the port was let go.
    EXPECT_TRUE(box->WaitPeerClosed(std::chrono::seconds(5)));
}

}  // namespace

}  // namespace startup_test
