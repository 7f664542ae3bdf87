// The image and target files on Win32, in a folder with a Chinese name: the
// core keeps paths in UTF-8, the system takes them in UTF-16.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/File.h"
#include "files/Utf8Path.h"
#include "files/WideText.h"

namespace {

using Mode = CFile::Mode;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

class FilesWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = Utf8FromPath(std::filesystem::temp_directory_path()) + "\\卡盒 下载-" +
                  std::to_string(GetCurrentProcessId());
        std::filesystem::create_directories(PathFromUtf8(folder_));
        ASSERT_TRUE(std::filesystem::is_directory(PathFromUtf8(folder_)));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(PathFromUtf8(folder_), ignored);
    }

    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    static uintmax_t Size(const std::string& path) {
        return std::filesystem::file_size(PathFromUtf8(path));
    }

    // Another program opening the file with every sharing mode it can allow.
    static bool OthersCanOpen(const std::string& path, DWORD access) {
        const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
        return true;
    }

    std::string folder_;
};

TEST_F(FilesWinTest, ImageIsSharedForReadingOnly) {
    const std::string path = Path("镜像.bin");
    const auto bytes = Pattern(700);
    Write(path, bytes);
    auto image = CFile::Open(path, Mode::ReadShared);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFilePath(), path);
    EXPECT_TRUE(OthersCanOpen(path, GENERIC_READ));
    EXPECT_FALSE(OthersCanOpen(path, GENERIC_WRITE));
    EXPECT_NE(CFile::Open(path, Mode::ReadShared), nullptr);
    EXPECT_EQ(CFile::Open(path, Mode::CreateNew), nullptr);
    EXPECT_EQ(Size(path), 700U);

    uint8_t block[512] = {};
    EXPECT_EQ(image->ReadAt(512, block, sizeof block), 188);  // the end of the image
    EXPECT_TRUE(std::equal(bytes.begin() + 512, bytes.end(), block));
    EXPECT_EQ(image->ReadAt(0, block, sizeof block), 512);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 512, block));
    EXPECT_EQ(image->ReadAt(4096, block, sizeof block), 0);

    EXPECT_TRUE(image->Close());
    EXPECT_TRUE(OthersCanOpen(path, GENERIC_WRITE));
}

TEST_F(FilesWinTest, NewFileIsHeldExclusivelyUntilCommitted) {
    for (const bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "over a file that is there" : "as a new file");
        const std::string path = Path("上传.bin");
        const std::string partial = path + ".part";
        if (replacing) Write(path, Pattern(5000));
        auto target = CFile::Open(partial, Mode::CreateNew);
        ASSERT_NE(target, nullptr);
        EXPECT_FALSE(OthersCanOpen(partial, GENERIC_READ));
        EXPECT_EQ(CFile::Open(partial, Mode::ReadShared), nullptr);
        EXPECT_EQ(CFile::Open(partial, Mode::CreateNew), nullptr);
        if (replacing) {
            EXPECT_EQ(CFile::Open(path, Mode::CreateNew), nullptr);  // never made over it
        }

        const auto data = Pattern(48);
        EXPECT_TRUE(target->Write(data.data(), data.size()));
        EXPECT_TRUE(target->Write(data.data(), 16));
        if (replacing) {
            EXPECT_EQ(Size(path), 5000U);  // whole until the commit
        } else {
            EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(path)));
        }
        EXPECT_TRUE(target->CommitAs(path));
        EXPECT_FALSE(target->Write(data.data(), 1));  // closed
        EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(partial)));
        EXPECT_EQ(Size(path), 64U);
        EXPECT_NE(CFile::Open(path, Mode::ReadShared), nullptr);
        EXPECT_TRUE(CFile::Remove(path));
        EXPECT_FALSE(CFile::Remove(path));
    }
}

TEST_F(FilesWinTest, OnlyRegularFilesOpen) {
    std::filesystem::create_directory(PathFromUtf8(Path("文件夹")));
    const std::string cases[] = {Path("文件夹"), "NUL", Path("没有\\image.bin"),
                                 "\xFF\xFE not UTF-8"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(CFile::Open(path, Mode::ReadShared), nullptr);
        EXPECT_EQ(CFile::Open(path, Mode::CreateNew), nullptr);
    }
    EXPECT_EQ(CFile::Open(Path("missing.bin"), Mode::ReadShared), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(Path("文件夹"))));
}

TEST_F(FilesWinTest, StatusGivesSizeAndLastWriteTime) {
    const std::string path = Path("日期.bin");
    Write(path, Pattern(3000));
    // 5 March 2004, 06:30:05 UTC, in 100 ns steps since 1601.
    const uint64_t ticks = (uint64_t{1078468205} + 11644473600ULL) * 10000000ULL;
    const FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
    CloseHandle(file);

    FileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path, &status));
    EXPECT_EQ(status.size, 3000U);
    EXPECT_EQ(status.mtime, 1078468205);
    EXPECT_FALSE(CFile::GetStatus(Path("missing.bin"), &status));
}

}  // namespace
