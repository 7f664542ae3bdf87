// The image and target files as the loader opens them: real files, real locks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/File.h"
#include "support/LoaderFixture.h"

namespace files_unix_test {

namespace {

using Mode = CFile::Mode;

TEST(FilesTest, OnlyRegularFilesOpen) {
    TempDir tmp;
    const auto fifo = tmp.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(tmp.Path("folder"));
    // A named pipe with nobody on the other end must not hold the open.
    for (const Mode mode : {Mode::ReadShared, Mode::Partial}) {
        EXPECT_EQ(CFile::Open(fifo.string(), mode), nullptr);
        EXPECT_EQ(CFile::Open(tmp.Path("folder").string(), mode), nullptr);
    }
    EXPECT_EQ(CFile::Open(tmp.Path("missing").string(), Mode::ReadShared), nullptr);
    EXPECT_TRUE(std::filesystem::exists(fifo));
}

TEST(FilesTest, ImageIsSharedForReadingOnly) {
    TempDir tmp;
    const auto path = tmp.Path("image.bin");
    const auto bytes = Pattern(700);
    WriteFile(path, bytes);
    auto image = CFile::Open(path.string(), Mode::ReadShared);
    ASSERT_NE(image, nullptr);
    // Another reader is welcome; a new file is not made over it.
    EXPECT_NE(CFile::Open(path.string(), Mode::ReadShared), nullptr);
    EXPECT_EQ(CFile::Open(path.string(), Mode::Partial), nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 700U);

    uint8_t block[512] = {};
    EXPECT_EQ(image->ReadAt(512, block, sizeof block), 188);  // the end of the image
    EXPECT_TRUE(std::equal(bytes.begin() + 512, bytes.end(), block));
    EXPECT_EQ(image->ReadAt(4096, block, sizeof block), 0);
}

mode_t Permissions(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 07777;
}

// The upload's partial file: new, for its owner alone and held exclusively while
// it is written; once complete it takes the chosen name in one step.
TEST(FilesTest, PartialFileTakesTheChosenNameWhenComplete) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const auto data = Pattern(48);
    for (const bool replaces : {true, false}) {
        SCOPED_TRACE(replaces ? "over an existing file" : "a new file");
        TempDir tmp;
        const auto chosen = tmp.Path("card.bin");
        const auto partial = tmp.Path("card.bin.part");
        if (replaces) {
            WriteFile(chosen, Pattern(5000));
            ASSERT_EQ(::chmod(chosen.c_str(), 0640), 0);
        }
        auto target = CFile::Open(partial.string(), Mode::Partial);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(Permissions(partial) & 077, 0U);
        EXPECT_EQ(CFile::Open(partial.string(), Mode::ReadShared), nullptr);
        EXPECT_TRUE(target->Write(data.data(), data.size()));
        EXPECT_TRUE(target->Write(data.data(), 16));
        if (replaces) {
            EXPECT_EQ(std::filesystem::file_size(chosen), 5000U);  // untouched until complete
        }

        ASSERT_TRUE(target->CommitAs(chosen.string()));
        EXPECT_FALSE(std::filesystem::exists(partial));
        auto expected = data;
        expected.insert(expected.end(), data.begin(), data.begin() + 16);
        EXPECT_EQ(ReadFile(chosen), expected);
        EXPECT_EQ(Permissions(chosen), replaces ? 0640U : (0666U & ~mask));
        EXPECT_FALSE(target->Write(data.data(), 1));  // closed
        EXPECT_NE(CFile::Open(chosen.string(), Mode::ReadShared), nullptr);
        EXPECT_TRUE(CFile::Remove(chosen.string()));
        EXPECT_FALSE(CFile::Remove(chosen.string()));
    }
}

TEST(FilesTest, CommitThatCannotTakeTheNameLeavesBothFiles) {
    TempDir tmp;
    const auto chosen = tmp.Path("card.bin");
    std::filesystem::create_directory(chosen);  // a folder cannot be replaced by a file
    WriteFile(chosen / "inside", Pattern(10));
    const auto partial = tmp.Path("card.bin.part");
    auto target = CFile::Open(partial.string(), Mode::Partial);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->Write(Pattern(32).data(), 32));
    EXPECT_FALSE(target->CommitAs(chosen.string()));
    EXPECT_EQ(std::filesystem::file_size(partial), 32U);
    EXPECT_EQ(ReadFile(chosen / "inside"), Pattern(10));
    EXPECT_TRUE(CFile::Remove(partial.string()));
}

// A partial file that a killed run left is cut and used again; one that a
// running upload holds is not touched, nor a file that a link leads to.
TEST(FilesTest, PartialFileLeftBehindIsTakenOverUnlessSomeoneWritesIt) {
    TempDir tmp;
    const auto chosen = tmp.Path("card.bin");
    const auto partial = tmp.Path("card.bin.part");
    WriteFile(partial, Pattern(5000));
    ASSERT_EQ(::chmod(partial.c_str(), 0644), 0);
    auto first = CFile::Open(partial.string(), Mode::Partial);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::filesystem::file_size(partial), 0U);
    EXPECT_EQ(Permissions(partial), 0600U);

    const auto data = Pattern(48);
    ASSERT_TRUE(first->Write(data.data(), data.size()));
    EXPECT_EQ(CFile::Open(partial.string(), Mode::Partial), nullptr);
    EXPECT_EQ(ReadFile(partial), data);

    ASSERT_TRUE(first->CommitAs(chosen.string()));
    auto second = CFile::Open(partial.string(), Mode::Partial);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::filesystem::file_size(partial), 0U);
    EXPECT_EQ(ReadFile(chosen), data);  // the finished file is not the one cut
    EXPECT_TRUE(second->Close());

    const auto victim = tmp.Path("victim.bin");
    WriteFile(victim, Pattern(100));
    ASSERT_TRUE(CFile::Remove(partial.string()));
    std::filesystem::create_symlink(victim, partial);
    EXPECT_EQ(CFile::Open(partial.string(), Mode::Partial), nullptr);
    EXPECT_EQ(ReadFile(victim), Pattern(100));
}

TEST(FilesTest, TargetThatCanNeverBeReplacedIsToldBeforehand) {
    TempDir tmp;
    const auto plain = tmp.Path("plain.bin");
    const auto readOnly = tmp.Path("read-only.bin");
    WriteFile(plain, Pattern(10));
    WriteFile(readOnly, Pattern(10));
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::filesystem::create_directory(tmp.Path("folder"));
    struct Case {
        std::string path;
        bool replaceable;
    };
    std::vector<Case> cases = {
        {tmp.Path("new.bin").string(), true},
        {plain.string(), true},
        {readOnly.string(), false},  // also for root
        {tmp.Path("folder").string(), false},
        {"/dev/null", false},
        {tmp.Path("missing/new.bin").string(), false},
    };
    if (::geteuid() != 0) {  // root may write into any folder
        const auto closed = tmp.Path("closed");
        std::filesystem::create_directory(closed);
        WriteFile(closed / "in.bin", Pattern(10));
        ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
        cases.push_back({(closed / "in.bin").string(), false});
        cases.push_back({(closed / "new.bin").string(), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CFile::CanReplace(c.path), c.replaceable);
    }
    EXPECT_EQ(ReadFile(plain), Pattern(10));
    if (::geteuid() != 0) ::chmod(tmp.Path("closed").c_str(), 0755);
}

}  // namespace

}  // namespace files_unix_test
