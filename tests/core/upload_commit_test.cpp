// Where the finished upload goes: a chosen file that can never take it is
// refused before the cartridge is read; a partial file that a killed run left
// is used again, one that another run writes is not; and when the finished
// data cannot take the chosen name, it stays in the partial file that the log
// names, next to the old file, whole, and the box that ended its upload is
// told nothing more.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Texts.h"
#include "files/File.h"
#include "support/LoaderFixture.h"

namespace upload_commit_test {

namespace {

namespace fs = std::filesystem;

class UploadCommitTest : public LoaderTest {
protected:
    void Upload(const fs::path& target) {
        view.chooserAnswers.push_back(target.string());
        dlg->OnUpload();
    }
};

fs::path PartialOf(const fs::path& target) {
    return target.string() + ".part";
}

TEST_F(UploadCommitTest, TargetThatCanNeverTakeTheDataIsRefusedAtOnce) {
    StartBox();
    OpenPort();
    const auto old = Pattern(3000, 41);
    const auto target = tmp.Path("kept.bin");
    WriteFile(target, old);

    // A read-only file (on Windows its read-only attribute).
    fs::permissions(target,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Upload(target);
    EXPECT_EQ(view.LastLine(), text::kCannotSave);
    EXPECT_FALSE(fs::exists(PartialOf(target)));
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);

    // Another upload is writing the same partial file.
    auto other = CFile::Open(PartialOf(target).string(), CFile::Mode::Partial);
    ASSERT_NE(other, nullptr);
    const auto theirs = Pattern(100, 3);
    ASSERT_TRUE(other->Write(theirs.data(), theirs.size()));
    Upload(target);
    EXPECT_EQ(view.LastLine(), text::kCannotSave);
    EXPECT_TRUE(other->Close());
    EXPECT_EQ(ReadFile(PartialOf(target)), theirs);

    // A folder.
    fs::create_directory(tmp.Path("folder.bin"));
    Upload(tmp.Path("folder.bin"));
    EXPECT_EQ(view.LastLine(), text::kCannotSave);

    EXPECT_EQ(ReadFile(target), old);
    EXPECT_TRUE(Frames().empty());  // not a frame to the box
    EXPECT_EQ(dlg->Mode(), MODE_IDLE);
    EXPECT_FALSE(dlg->WorkerExists());
    EXPECT_FALSE(view.CommandControlsEnabled(false));  // never locked
    EXPECT_EQ(view.Lines(), (std::vector<std::string>(3, text::kCannotSave)));
}

TEST_F(UploadCommitTest, PartialFileOfAKilledRunIsUsedAgain) {
    sim::Options options;
    options.uploadCounts = {64, 3};
    StartBox(options);
    OpenPort();
    const auto target = tmp.Path("card.bin");
    WriteFile(target, Pattern(700, 5));
    WriteFile(PartialOf(target), Pattern(5000, 9));  // left by a run that was killed
    Upload(target);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(view.LastLine(1), text::kUploadDone);
    const auto file = ReadFile(target);
    ASSERT_EQ(file.size(), 1072U);
    const auto cartridge = box->Cartridge();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), cartridge.begin()));
    EXPECT_FALSE(fs::exists(PartialOf(target)));
    EXPECT_FALSE(fs::exists(target.string() + ".part2"));
}

TEST_F(UploadCommitTest, DataThatCannotTakeTheNameStaysWhereTheLogSays) {
    const auto target = tmp.Path("card.bin");
    const auto old = Pattern(700, 5);
    WriteFile(target, old);
    sim::Options options;
    options.uploadCounts = {64, 64, 3};
    // While the cartridge is read, a folder takes the chosen name: no file
    // can replace it any more.
    options.monitor = [target](bool fromLoader, const uint8_t* bytes, size_t) {
        if (fromLoader && bytes[0] == CMD_UPLOAD_NEXT && bytes[1] == UPLOAD_FIRST_ARG) {
            std::error_code error;
            fs::rename(target, target.string() + ".moved", error);
            fs::create_directory(target, error);
            WriteFile(target / "inside.bin", Pattern(10, 1));
        }
    };
    StartBox(options);
    OpenPort();
    Upload(target);
    ASSERT_TRUE(RunToIdle());

    // The box ended its upload with AA 00: no abort line, and nothing more
    // is sent to it.
    EXPECT_EQ(view.LastLine(1), text::kCannotSave);
    EXPECT_EQ(view.LastLine(), "上传的数据保存在：" + PartialOf(target).string() + "！");
    EXPECT_EQ(AllFrameHeads(*box, 5),
              (std::vector<std::string>{"82 00", "8A 00", "8A 02", "8A 02", "8A 02"}));
    EXPECT_EQ(dlg->Outcome().end, TransferEnd::Failed);
    EXPECT_EQ(dlg->Outcome().line, text::kCannotSave);
    const auto kept = ReadFile(PartialOf(target));
    ASSERT_EQ(kept.size(), 2096U);
    const auto cartridge = box->Cartridge();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), cartridge.begin()));
    EXPECT_EQ(ReadFile(target / "inside.bin"), Pattern(10, 1));
    EXPECT_EQ(ReadFile(target.string() + ".moved"), old);
    EXPECT_FALSE(dlg->UploadFileOpen());
    EXPECT_TRUE(view.CommandControlsEnabled(true));
    EXPECT_EQ(dlg->Mode(), MODE_IDLE);
}

}  // namespace

}  // namespace upload_commit_test
