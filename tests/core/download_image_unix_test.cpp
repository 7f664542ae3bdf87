// An image that loses its end while it is being downloaded. The lock on the
// image is advisory on POSIX, so another program can cut it; on Windows the
// open image is shared for reading only and cannot be cut at all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/Texts.h"
#include "support/LoaderFixture.h"

namespace {

using std::chrono::seconds;

class DownloadImageTest : public LoaderTest {};

TEST_F(DownloadImageTest, UnreadableImageEndsThroughTheErrorPath) {
    StartBox();
    OpenPort();
    const auto path = ChooseImage(Pattern(4096));
    // The image loses its end after it was chosen: block 2 cannot be read.
    std::filesystem::resize_file(path, 1024);
    dlg->OnDownload();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(view.LastLine(1), text::kDownloadError);
    EXPECT_EQ(view.LastLine(), text::kDownloadAborted);
    ASSERT_TRUE(box->WaitForCommand(CMD_ABORT, seconds(5)));
    const auto heads = FrameHeads(Frames());
    EXPECT_EQ(heads, (std::vector<std::string>{"81 00", "84 00 08 00", "88 20 +514", "88 20 +514",
                                               "8F 01"}));
}

}  // namespace
