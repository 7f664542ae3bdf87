// The image and target files on Win32, in a folder with a Chinese name: the
// core keeps paths in UTF-8, the system takes them in UTF-16.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "files/File.h"
#include "files/PutInPlace_win.h"
#include "files/Sha256.h"
#include "text/Utf8Path.h"
#include "text/WideText.h"

namespace files_win_test {

namespace {

using Mode = CFile::Mode;

// Byte i is i * 7 plus i / 256, cut to 8 bits. Multiplying by 7 alone repeats every 256 bytes; the
// second term shifts each block by one, so byte 0 is 0 and byte 256 is 1793 mod 256 = 1, and data
// read from the wrong block shows. A shorter pattern is the beginning of a longer one, so tests
// tell two files apart by their length.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

// Gives each test an empty folder of its own under the system's temporary folder and removes it
// afterwards. The process id in the name keeps two runs at the same time apart; tests within one
// process use the same name one after the other.
class FilesWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = Utf8FromPath(std::filesystem::temp_directory_path()) + "\\卡盒 下载-" +
                  std::to_string(GetCurrentProcessId());
        std::filesystem::create_directories(PathFromUtf8(folder_));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(std::filesystem::is_directory(PathFromUtf8(folder_)));
    }
    void TearDown() override {
        // The error_code overload keeps a folder that cannot be removed from throwing out of
        // TearDown. Handles that are local to a test body are closed by then, since the body has
        // returned.
        std::error_code ignored;
        std::filesystem::remove_all(PathFromUtf8(folder_), ignored);
    }

    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        // The stream closes when the function returns, so the helper's own handle cannot be the
        // reason that a later open, replacement or removal in the test is refused.
        std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // A file that cannot be opened reads as an empty vector rather than an error, so a comparison
    // with a non-empty pattern also proves that the file exists and may be read at that moment.
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // file_size throws for a missing file, so it too is a check that the file exists.
    static uintmax_t Size(const std::string& path) {
        return std::filesystem::file_size(PathFromUtf8(path));
    }

    // Another program opening the file with every sharing mode it can allow.
    static bool OthersCanOpen(const std::string& path, DWORD access) {
        // Since this open shares everything, a refusal for an existing, ordinary file comes from
        // the handle that is already open: either it does not share `access`, or it holds an
        // access of its own that conflicts. OPEN_EXISTING keeps the probe from creating the file.
        const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
        return true;
    }

    // UTF-8, without a trailing separator. Some tests empty and recreate this folder between their
    // rounds, so nothing may be kept in it across rounds.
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
    // Opening as a partial file needs to write, which the shared image must refuse. The size check
    // that follows shows that the refused open did not cut the image to nothing first.
    EXPECT_EQ(CFile::Open(path, Mode::Partial), nullptr);
    EXPECT_EQ(Size(path), 700U);

    uint8_t block[512] = {};
    // Only 700 - 512 = 188 bytes are left, so a read across the end is short, not an error. A read
    // that starts past the end, at 4096 below, gives 0.
    EXPECT_EQ(image->ReadAt(512, block, sizeof block), 188);  // the end of the image
    EXPECT_TRUE(std::equal(bytes.begin() + 512, bytes.end(), block));
    EXPECT_EQ(image->ReadAt(0, block, sizeof block), 512);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 512, block));
    EXPECT_EQ(image->ReadAt(4096, block, sizeof block), 0);

    EXPECT_TRUE(image->Close());
    // Close must let go of the handle at once, while the image object still exists; write access,
    // refused above, is the proof.
    EXPECT_TRUE(OthersCanOpen(path, GENERIC_WRITE));
}

TEST_F(FilesWinTest, NewFileIsHeldExclusivelyUntilCommitted) {
    // The first round commits over an existing file, the second to a free name. The Remove calls
    // at the end of a round leave the name free, which the second round relies on when it checks
    // that nothing is there before the commit.
    for (const bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "over a file that is there" : "as a new file");
        const std::string path = Path("上传.bin");
        const std::string partial = path + ".part";
        if (replacing) Write(path, Pattern(5000));
        auto target = CFile::Open(partial, Mode::Partial);
        ASSERT_NE(target, nullptr);
        EXPECT_FALSE(OthersCanOpen(partial, GENERIC_READ));
        EXPECT_EQ(CFile::Open(partial, Mode::ReadShared), nullptr);

        const auto data = Pattern(48);
        EXPECT_TRUE(target->Write(data.data(), data.size()));
        // Together 48 + 16 = 64 bytes, the size expected after the commit. The refused second open
        // comes in between, so a truncation by it would show in that size too.
        EXPECT_TRUE(target->Write(data.data(), 16));
        // A second upload to the same file neither takes nor cuts it.
        EXPECT_EQ(CFile::Open(partial, Mode::Partial), nullptr);
        if (replacing) {
            EXPECT_EQ(Size(path), 5000U);  // whole until the commit
        } else {
            EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(path)));
        }
        // A successful commit closes the target and moves the partial file to the final name: a
        // later Write fails, the partial name is gone, and the file can be opened for shared
        // reading.
        EXPECT_TRUE(target->CommitAs(path));
        EXPECT_FALSE(target->Write(data.data(), 1));  // closed
        EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(partial)));
        EXPECT_EQ(Size(path), 64U);
        EXPECT_NE(CFile::Open(path, Mode::ReadShared), nullptr);
        EXPECT_TRUE(CFile::Remove(path));
        EXPECT_FALSE(CFile::Remove(path));
    }
}

// Another program holding `path` open with the given sharing; closed with it.
class Holder {
public:
    // OPEN_EXISTING means that the file must be there already. A failed open leaves
    // INVALID_HANDLE_VALUE, so check Holds() before relying on the lock; otherwise a test could
    // pass or fail with nothing held.
    Holder(const std::string& path, DWORD access, DWORD sharing)
        : m_file(CreateFileW(WideFromUtf8(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Holder() {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    }
    // A copy would close the same handle a second time.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool Holds() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file;
};

// SetFileAttributesW replaces the whole attribute set instead of adding to it.
// FILE_ATTRIBUTE_NORMAL stands for no other attribute, so passing false clears the read-only mark.
void SetReadOnly(const std::string& path, bool readOnly) {
    SetFileAttributesW(WideFromUtf8(path).c_str(),
                       readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesWinTest, TargetThatCannotBeReplacedIsToldBeforehand) {
    const std::string path = Path("目标.bin");
    Write(path, Pattern(300));
    std::filesystem::create_directory(PathFromUtf8(Path("文件夹")));
    EXPECT_TRUE(CFile::CanReplace(path));
    // A free name in an existing folder can be taken; a name in a folder that does not exist
    // cannot, nor can a name that belongs to a folder.
    EXPECT_TRUE(CFile::CanReplace(Path("新.bin")));
    EXPECT_FALSE(CFile::CanReplace(Path("没有\\新.bin")));
    EXPECT_FALSE(CFile::CanReplace(Path("文件夹")));
    struct Sharing {
        const char* name;
        DWORD access;
        DWORD sharing;
        bool replaceable;
    };
    // Delete sharing decides here: taking a file's name away needs delete access, which Windows
    // grants only if every open handle shares it. Only the first holder does.
    const Sharing cases[] = {
        {"read by a program that lets others do anything", GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"held without delete sharing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"open in an editor that shares reading only", GENERIC_READ | GENERIC_WRITE,
         FILE_SHARE_READ, false},
    };
    for (const Sharing& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round and closed at its end, so one round's sharing mode does not
        // affect the next.
        Holder holder(path, c.access, c.sharing);
        ASSERT_TRUE(holder.Holds());
        EXPECT_EQ(CFile::CanReplace(path), c.replaceable);
    }
    SetReadOnly(path, true);
    EXPECT_FALSE(CFile::CanReplace(path));
    // Cleared before the test ends, because a read-only file can be refused deletion when TearDown
    // removes the folder.
    SetReadOnly(path, false);
    EXPECT_EQ(Read(path), Pattern(300));  // asking changed nothing
}

// A replacement that the system refuses: the chosen file stays whole, the
// data stays whole in the partial file, and neither is removed.
TEST_F(FilesWinTest, ReplacementThatCannotHappenLeavesBothFilesWhole) {
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "a read-only target" : "a target held without delete sharing");
        const std::string path = Path("留着.bin");
        const std::string partial = path + ".part";
        const auto old = Pattern(5000);
        Write(path, old);
        auto target = CFile::Open(partial, Mode::Partial);
        ASSERT_NE(target, nullptr);
        const auto data = Pattern(64);
        ASSERT_TRUE(target->Write(data.data(), data.size()));
        {
            if (readOnly) SetReadOnly(path, true);
            // In the read-only round the holder does share deletion, so a lack of delete sharing
            // cannot be what stops the commit. In the other round the attribute is not set and the
            // missing delete sharing is the obstacle.
            Holder holder(path, GENERIC_READ,
                          readOnly ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                   : FILE_SHARE_READ | FILE_SHARE_WRITE);
            ASSERT_TRUE(holder.Holds());
            // Starts with a text that is no valid answer, so the check for an empty string proves
            // that CommitAs wrote to it: the old file was not left under another name.
            std::string oldFileAt = "?";
            EXPECT_FALSE(target->CommitAs(path, &oldFileAt));
            EXPECT_EQ(oldFileAt, "");
        }
        // The holder is gone with its block; the attribute has to be cleared as well, or the
        // Remove at the end of the round would be refused.
        SetReadOnly(path, false);
        EXPECT_EQ(target->GetFilePath(), partial);
        // While the partial file was open for writing it shared nothing, so reading it here also
        // shows that the failed commit has let go of it.
        EXPECT_EQ(Read(partial), data);
        EXPECT_EQ(Read(path), old);
        // Only the two known names may be there; a backup file left behind by the attempt would be
        // a third.
        for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder_))) {
            const std::string name = Utf8FromPath(entry.path().filename());
            EXPECT_TRUE(name == "留着.bin" || name == "留着.bin.part") << name;
        }
        EXPECT_TRUE(CFile::Remove(partial));
        EXPECT_TRUE(CFile::Remove(path));
    }
}

// A virus scanner or an indexer that opens the finished partial file without
// delete sharing just when it is to take the chosen name: the system's own
// replacement stops, and both files stay whole under their names.
TEST_F(FilesWinTest, PartialFileHeldByAScannerStaysWhole) {
    const std::string to = Path("扫描.bin");
    const std::string from = to + ".part";
    const auto old = Pattern(3000);
    const auto data = Pattern(64);
    for (const bool targetThere : {true, false}) {
        SCOPED_TRACE(targetThere ? "over a file" : "as a new file");
        if (targetThere) Write(to, old);
        Write(from, data);
        PlaceResult result;
        {
            // Renaming a file needs delete access to it, which this holder does not share. It
            // stays open for the whole call, so trying again inside PutInPlace cannot help.
            Holder scanner(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
            ASSERT_TRUE(scanner.Holds());
            result = PutInPlace(WideFromUtf8(from), WideFromUtf8(to), SystemPlaceCalls());
        }
        EXPECT_FALSE(result.placed);
        EXPECT_TRUE(result.oldFileAt.empty());
        EXPECT_EQ(Read(from), data);
        if (targetThere) {
            EXPECT_EQ(Read(to), old);
        } else {
            EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(to)));
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder_))) {
            names.push_back(Utf8FromPath(entry.path().filename()));
        }
        // Target and partial file, or the partial file alone: no backup name may remain.
        EXPECT_EQ(names.size(), targetThere ? 2U : 1U);
        // filesystem::remove only returns false for a file that is not there, so this also works
        // in the round without a target.
        std::filesystem::remove(PathFromUtf8(to));
        std::filesystem::remove(PathFromUtf8(from));
    }
}

// A scanner, the indexer or a sync client holding a file for a moment: the
// step is tried again after a pause, for about two seconds in all, and the
// commit goes through once the file is free; held for longer, it gives up
// with both files whole.
TEST_F(FilesWinTest, FileHeldForAMomentIsWaitedFor) {
    const std::string to = Path("忙.bin");
    const std::string from = to + ".part";
    const auto old = Pattern(3000);
    const auto data = Pattern(64);
    const PlaceCalls system = SystemPlaceCalls();
    struct Case {
        const char* name;
        bool targetThere;
        bool moveBusy;  // else the replacement is
        DWORD error;
        // How many calls fail before the real one is let through. For the case that has to give
        // up, it must be larger than kBusyRetries.
        int busyTimes;
        bool placed;
    };
    // The last case fails only once, so a wrong second try would succeed and show up as a placed
    // file as well as in the time waited.
    const Case cases[] = {
        {"the new file held for three tries", false, true, ERROR_SHARING_VIOLATION, 3, true},
        {"access denied twice", false, true, ERROR_ACCESS_DENIED, 2, true},
        {"the old file held for five tries", true, false, ERROR_SHARING_VIOLATION, 5, true},
        {"the old file not removable for a moment (1175)", true, false, ERROR_UNABLE_TO_REMOVE_REPLACED, 4, true},
        {"held longer than two seconds", true, false, ERROR_SHARING_VIOLATION, 1000, false},
        {"another error is not waited for", false, true, ERROR_PATH_NOT_FOUND, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(PathFromUtf8(folder_));
        std::filesystem::create_directories(PathFromUtf8(folder_));
        if (c.targetThere) Write(to, old);
        Write(from, data);
        PlaceCalls calls = system;
        // std::function copies its lambda, so the count lives behind a shared_ptr; copies of the
        // call then count down together.
        auto busy = std::make_shared<int>(c.busyTimes);
        if (c.moveBusy) {
            calls.move = [&, busy](const std::wstring& a, const std::wstring& b) -> DWORD {
                if (*busy == 0) return system.move(a, b);
                --*busy;
                return c.error;
            };
        } else {
            calls.replace = [&, busy](const std::wstring& a, const std::wstring& b, const std::wstring& k) -> DWORD {
                if (*busy == 0) return system.replace(a, b, k);
                --*busy;
                return c.error;
            };
        }
        DWORD waited = 0;
        // Adds up the pauses instead of sleeping, so the two-second case ends at once and the
        // exact time asked for can be checked.
        calls.wait = [&](DWORD ms) { waited += ms; };

        const PlaceResult result = PutInPlace(WideFromUtf8(from), WideFromUtf8(to), calls);
        EXPECT_EQ(result.placed, c.placed);
        if (c.placed) {
            EXPECT_EQ(Read(to), data);
            // One pause for each failed try: with three busy answers the fourth call goes through
            // after 3 * kBusyRetryMs.
            EXPECT_EQ(waited, static_cast<DWORD>(c.busyTimes) * kBusyRetryMs);
        } else {
            EXPECT_EQ(Read(from), data);
            if (c.targetThere) {
                EXPECT_EQ(Read(to), old);
            }
            EXPECT_LE(waited, static_cast<DWORD>(kBusyRetries) * kBusyRetryMs);
            // Giving up happens after exactly kBusyRetries pauses, and an error that does not mean
            // a busy file causes none.
            EXPECT_EQ(waited, c.error == ERROR_PATH_NOT_FOUND ? 0U : kBusyRetries * kBusyRetryMs);
        }
    }
}

// Paths from kLongPathChars characters on get the "\\?\" form, whole and
// with backslashes; short ones stay as the operator gave them.
TEST(WidePathWin, LongPathsGetThePrefixShortOnesStay) {
    // In UTF-16 this is 3 + 150 + 1 + 150 + 1 + 5 = 310 characters.
    const std::string deep = "C:\\" + std::string(150, 'a') + "\\" + std::string(150, 'b') + "\\卡.bin";
    const std::string share = "\\\\server\\share\\" + std::string(260, 'c') + ".bin";
    struct Case {
        const char* name;
        std::string path;
        std::wstring wide;
    };
    // Windows does not normalise a path behind "\\?\", so slashes have to be turned into
    // backslashes first. A share loses its two leading backslashes and gets "\\?\UNC\" instead,
    // and a path that already has the prefix must not get a second one.
    const Case cases[] = {
        {"short", "C:\\images\\卡.bin", L"C:\\images\\卡.bin"},
        {"short and relative", "images/卡.bin", L"images/卡.bin"},
        {"long", deep, L"\\\\?\\" + WideFromUtf8(deep)},
        {"long with slashes", "C:/" + std::string(150, 'a') + "/" + std::string(150, 'b') + "/卡.bin",
         L"\\\\?\\" + WideFromUtf8(deep)},
        {"long on a share", share, L"\\\\?\\UNC\\" + WideFromUtf8(share.substr(2))},
        {"prefixed already", "\\\\?\\" + deep, L"\\\\?\\" + WideFromUtf8(deep)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WidePath(c.path), c.wide);
    }
}

// An image and an upload's target in a folder whose path is over 300
// characters long: read, hashed, written, committed.
TEST_F(FilesWinTest, FilesInAFolderBeyondMaxPath) {
    std::string folder = folder_;
    std::vector<std::string> levels;
    // size() counts UTF-8 bytes. Each level adds 67: the backslash, 60 letters and two characters
    // of three bytes. From a start of 60 bytes, four levels give 328. Each single name stays far
    // below the 255 characters that a name may have.
    for (int level = 0; folder.size() <= 300; ++level) {
        folder += "\\" + std::string(60, static_cast<char>('a' + level)) + "卡盒";
        ASSERT_TRUE(CreateDirectoryW(WidePath(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        levels.push_back(folder);
    }
    // Taken down by the same calls: the standard library's own cannot reach it.
    struct Cleanup {
        // Declared after `levels`, so it is destroyed before it, and before TearDown runs. The
        // deepest folder goes first, because RemoveDirectoryW takes only empty folders; the image
        // therefore has to be removed before the test ends.
        std::vector<std::string>& levels;
        ~Cleanup() {
            for (auto at = levels.rbegin(); at != levels.rend(); ++at) RemoveDirectoryW(WidePath(*at).c_str());
        }
    } cleanup{levels};
    const std::string image = folder + "\\镜像.bin";
    const auto data = Pattern(5000);
    {
        auto file = CFile::Open(image + ".part", Mode::Partial);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Write(data.data(), data.size()));
        ASSERT_TRUE(file->CommitAs(image, nullptr));
    }
    FileStatus status{};
    ASSERT_TRUE(CFile::GetStatus(image, &status));
    EXPECT_EQ(status.size, data.size());
    auto read = CFile::Open(image, Mode::ReadShared);
    ASSERT_NE(read, nullptr);
    std::vector<uint8_t> back(data.size());
    EXPECT_EQ(read->ReadAt(0, back.data(), back.size()), static_cast<int64_t>(data.size()));
    EXPECT_EQ(back, data);
    // Closes this test's own handle, so it cannot stand in the way of the replacement check and
    // the removal below.
    read.reset();
    std::string hex;
    EXPECT_TRUE(CSha256::OfFile(image, hex));
    // 32 bytes of SHA-256 as two hex digits each; only the length is checked here.
    EXPECT_EQ(hex.size(), 64U);
    EXPECT_TRUE(CFile::CanReplace(image));
    EXPECT_TRUE(CFile::Remove(image));
    EXPECT_FALSE(CFile::GetStatus(image, &status));
}

// The ways a replacement can stop half-way on a real disk (a virus scanner
// opening the new file at the wrong moment, a file that comes or goes between
// two steps), played on real files by calls that stand in for the system's.
TEST_F(FilesWinTest, EveryWayTheReplacementStopsKeepsBothFiles) {
    const std::string to = Path("卡.bin");
    const std::string from = to + ".part";
    const std::wstring wideTo = WideFromUtf8(to);
    const std::wstring wideFrom = WideFromUtf8(from);
    const auto old = Pattern(3000);
    const auto data = Pattern(64);
    const auto other = Pattern(10);
    const PlaceCalls system = SystemPlaceCalls();
    // A replacement that gets as far as moving the old file to the backup
    // name and then stops with `error`.
    const auto oldToBackupThen = [](DWORD error) {
        // `error` is captured by value, because the returned lambda outlives the call that made
        // it.
        return [error](const std::wstring& replaced, const std::wstring&,
                       const std::wstring& backup) -> DWORD {
            // If the old file cannot be moved as the case demands, another error is returned, so
            // that a scene that was not set up is not mistaken for the one under test.
            if (backup.empty() || !MoveFileExW(replaced.c_str(), backup.c_str(), 0)) {
                return ERROR_GEN_FAILURE;
            }
            return error;
        };
    };

    struct Case {
        const char* name;
        bool targetThere;
        // Changes a copy of the system's calls; whatever it leaves alone works on the real files.
        std::function<void(PlaceCalls&)> change;
        bool placed;
        bool oldFileElsewhere;  // the old file ends under the backup's name
    };
    const Case cases[] = {
        {"the old file cannot be removed (1175)", true,
         [](PlaceCalls& calls) {
             // Fails without touching a file, so both files must be found under their own names
             // afterwards.
             calls.replace = [](auto&, auto&, auto&) -> DWORD {
                 return ERROR_UNABLE_TO_REMOVE_REPLACED;
             };
         },
         false, false},
        {"the new file cannot be moved, both keep their names (1176)", true,
         [](PlaceCalls& calls) {
             calls.replace = [](auto&, auto&, auto&) -> DWORD {
                 return ERROR_UNABLE_TO_MOVE_REPLACEMENT;
             };
         },
         false, false},
        {"the new file cannot be moved after the old one went (1176)", true,
         [&](PlaceCalls& calls) {
             // The same error code as in the case before, but now the old file has really gone to
             // the backup name. The code alone does not tell the two apart; PutInPlace has to end
             // with the old file back at its name.
             calls.replace = oldToBackupThen(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
         },
         false, false},
        {"the old file is under the backup name (1177)", true,
         [&](PlaceCalls& calls) {
             calls.replace = oldToBackupThen(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
         },
         false, false},
        {"1177, and the old file cannot go back", true,
         [&](PlaceCalls& calls) {
             calls.replace = oldToBackupThen(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
             // Lets only moves of the new file through. Putting the old file back is refused, so
             // it stays under the backup name and the result must say where.
             calls.move = [&](const std::wstring& a, const std::wstring& b) -> DWORD {
                 return a == wideFrom ? system.move(a, b) : ERROR_ACCESS_DENIED;
             };
         },
         false, true},
        {"the old file went without a backup (1176 as documented without one)", true,
         [&](PlaceCalls& calls) {
             // The old file is gone and no backup exists, so there is nothing to put back; the new
             // file is expected to take the free name.
             calls.replace = [&](const std::wstring& replaced, auto&, auto&) -> DWORD {
                 return DeleteFileW(replaced.c_str()) ? ERROR_UNABLE_TO_MOVE_REPLACEMENT
                                                      : ERROR_GEN_FAILURE;
             };
         },
         true, false},
        {"a file appears at the free name just before the move", false,
         [&](PlaceCalls& calls) {
             // The 10-byte file comes into being when the move is already under way, after the
             // name was found free. The flag makes this happen on the first try only. The round
             // expects the new data at the name and nothing else in the folder.
             calls.move = [&, first = std::make_shared<bool>(true)](const std::wstring& a,
                                                                    const std::wstring& b) {
                 if (*first) Write(to, other);
                 *first = false;
                 return system.move(a, b);
             };
         },
         true, false},
        {"the old file goes away just before the replacement", true,
         [&](PlaceCalls& calls) {
             // The reverse: the target is there when the replacement is chosen and gone when it
             // runs, and the new file must still get its name.
             calls.replace = [&](const std::wstring& replaced, const std::wstring& replacement,
                                 const std::wstring& backup) {
                 DeleteFileW(replaced.c_str());
                 return system.replace(replaced, replacement, backup);
             };
         },
         true, false},
        {"nothing goes wrong", true, [](PlaceCalls&) {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(PathFromUtf8(folder_));
        std::filesystem::create_directories(PathFromUtf8(folder_));
        if (c.targetThere) Write(to, old);
        Write(from, data);
        PlaceCalls calls = system;
        c.change(calls);

        const PlaceResult result = PutInPlace(wideFrom, wideTo, calls);
        EXPECT_EQ(result.placed, c.placed);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder_))) {
            names.push_back(Utf8FromPath(entry.path().filename()));
        }
        // The order of directory_iterator is unspecified, so the names are sorted before they are
        // compared as a list.
        std::sort(names.begin(), names.end());
        if (c.placed) {
            EXPECT_EQ(Read(to), data);
            EXPECT_EQ(names, std::vector<std::string>{"卡.bin"});  // no backup left over
            continue;
        }
        EXPECT_EQ(Read(from), data);
        if (c.oldFileElsewhere) {
            // Fatal, because the next line opens the path in oldFileAt. The old content has to be
            // exactly there, with nothing under the target's name.
            ASSERT_FALSE(result.oldFileAt.empty());
            EXPECT_EQ(Read(Utf8FromWide(result.oldFileAt)), old);
            EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(to)));
        } else {
            EXPECT_TRUE(result.oldFileAt.empty());
            EXPECT_EQ(Read(to), old);
            EXPECT_EQ(names, (std::vector<std::string>{"卡.bin", "卡.bin.part"}));
        }
    }
}

TEST_F(FilesWinTest, OnlyRegularFilesOpen) {
    std::filesystem::create_directory(PathFromUtf8(Path("文件夹")));
    // A folder, a device name that Windows can open although it is no file on a disk, a file in a
    // missing folder, and bytes that cannot occur in UTF-8.
    const std::string cases[] = {Path("文件夹"), "NUL", Path("没有\\image.bin"),
                                 "\xFF\xFE not UTF-8"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(CFile::Open(path, Mode::ReadShared), nullptr);
        EXPECT_EQ(CFile::Open(path, Mode::Partial), nullptr);
    }
    // Tried for reading only: opening it as a partial file would rightly create it.
    EXPECT_EQ(CFile::Open(Path("missing.bin"), Mode::ReadShared), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(Path("文件夹"))));
}

TEST_F(FilesWinTest, StatusGivesSizeAndLastWriteTime) {
    const std::string path = Path("日期.bin");
    Write(path, Pattern(3000));
    // 5 March 2004, 06:30:05 UTC, in 100 ns steps since 1601.
    const uint64_t ticks = (uint64_t{1078468205} + 11644473600ULL) * 10000000ULL;
    // FILETIME holds the 64-bit count as two halves: the first cast keeps the low 32 bits, the
    // shift gives the high ones.
    const FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // FILE_WRITE_ATTRIBUTES is all that SetFileTime needs. The handle shares nothing, so it is
    // closed before the status is asked for.
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
    CloseHandle(file);

    FileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path, &status));
    EXPECT_EQ(status.size, 3000U);
    // The 100 ns steps since 1601 come back as whole seconds since 1970, the number the ticks were
    // made from.
    EXPECT_EQ(status.mtime, 1078468205);
    EXPECT_FALSE(CFile::GetStatus(Path("missing.bin"), &status));
}

}  // namespace

}  // namespace files_win_test
