// The image and target files as the loader opens them: real files, real locks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/File.h"
#include "support/LoaderFixture.h"

namespace {

using Mode = CFile::Mode;

TEST(FilesTest, OnlyRegularFilesOpen) {
    TempDir tmp;
    const auto fifo = tmp.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(tmp.Path("folder"));
    // A named pipe with nobody on the other end must not hold the open.
    for (const Mode mode : {Mode::ReadShared, Mode::CreateExclusive}) {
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
    // Another reader is welcome; one of our writers is not, and cuts nothing.
    EXPECT_NE(CFile::Open(path.string(), Mode::ReadShared), nullptr);
    EXPECT_EQ(CFile::Open(path.string(), Mode::CreateExclusive), nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 700U);

    uint8_t block[512] = {};
    EXPECT_EQ(image->ReadAt(512, block, sizeof block), 188);  // the end of the image
    EXPECT_TRUE(std::equal(bytes.begin() + 512, bytes.end(), block));
    EXPECT_EQ(image->ReadAt(4096, block, sizeof block), 0);
}

TEST(FilesTest, TargetIsCutAndHeldExclusively) {
    TempDir tmp;
    const auto path = tmp.Path("card.bin");
    WriteFile(path, Pattern(5000));
    auto target = CFile::Open(path.string(), Mode::CreateExclusive);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 0U);
    EXPECT_EQ(CFile::Open(path.string(), Mode::ReadShared), nullptr);
    EXPECT_EQ(CFile::Open(path.string(), Mode::CreateExclusive), nullptr);

    const auto data = Pattern(48);
    EXPECT_TRUE(target->Write(data.data(), data.size()));
    EXPECT_TRUE(target->Write(data.data(), 16));
    EXPECT_TRUE(target->Close());
    EXPECT_FALSE(target->Write(data.data(), 1));  // closed
    EXPECT_EQ(std::filesystem::file_size(path), 64U);
    EXPECT_NE(CFile::Open(path.string(), Mode::ReadShared), nullptr);
    EXPECT_TRUE(CFile::Remove(path.string()));
    EXPECT_FALSE(CFile::Remove(path.string()));
}

}  // namespace
