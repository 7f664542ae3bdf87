// An upload onto a disk that fills up: the file that was at the chosen path
// stays. The full disk is a file size limit (RLIMIT_FSIZE), so that neither
// root nor a mount is needed.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "core/Texts.h"
#include "support/LoaderFixture.h"

namespace upload_disk_unix_test {

namespace {

class UploadDiskTest : public LoaderTest {
protected:
    void Upload(const std::filesystem::path& target) {
        view.chooserAnswers.push_back(target.string());
        dlg->OnUpload();
    }
};

TEST_F(UploadDiskTest, WriteFailureIsNotSuccess) {
    StartBox();
    OpenPort();
    const auto target = tmp.Path("full.bin");
    const auto old = Pattern(700, 5);
    WriteFile(target, old);
    // A disk that takes only 1500 bytes of this file: the second packet fails.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1500;
    setrlimit(RLIMIT_FSIZE, &small);
    Upload(target);
    const bool idle = RunToIdle();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(idle);
    EXPECT_EQ(view.LastLine(1), text::kUploadError);
    EXPECT_EQ(view.LastLine(), text::kUploadAborted);
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
}

}  // namespace

}  // namespace upload_disk_unix_test
