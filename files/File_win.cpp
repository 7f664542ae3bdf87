// Files on Win32. Paths arrive in UTF-8 and go to the W functions as UTF-16,
// so names in any script open. The sharing modes are the operating system's
// own locks, which every program honours.
#include <windows.h>

#include "files/File.h"
#include "files/PutInPlace_win.h"
#include "text/WideText.h"

namespace {

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// Seconds since 1970 (UTC) from a FILETIME (100 ns steps since 1601).
std::time_t UnixTime(const FILETIME& time) {
    constexpr uint64_t kTicksPerSecond = 10'000'000;
    constexpr uint64_t kEpochTicks = 116'444'736'000'000'000;  // 1601 to 1970
    const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    if (ticks < kEpochTicks) return 0;
    return static_cast<std::time_t>((ticks - kEpochTicks) / kTicksPerSecond);
}

bool IsRegularFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

CFile::~CFile() {
    Close();
}

std::unique_ptr<CFile> CFile::Open(const std::string& path, Mode mode) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return nullptr;
    const bool partial = mode == Mode::Partial;
    // The image: others may read it, nobody may write it while it is open.
    // A partial file: nobody else may open it at all until it is committed.
    // One that an earlier run left is cut to 0 bytes; while a run (or any
    // other program) still has it open, the open fails on our sharing mode.
    const HANDLE file = CreateFileW(
        wide.c_str(), partial ? GENERIC_WRITE : GENERIC_READ, partial ? 0 : FILE_SHARE_READ,
        nullptr, partial ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    if (!IsRegularFile(file)) {
        CloseHandle(file);
        return nullptr;
    }
    return std::unique_ptr<CFile>(new CFile(reinterpret_cast<intptr_t>(file), path));
}

bool CFile::GetStatus(const std::string& path, FileStatus* status) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    status->size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    status->mtime = UnixTime(data.ftLastWriteTime);
    return true;
}

bool CFile::Remove(const std::string& path) {
    return DeleteFileW(WidePath(path).c_str()) != 0;
}

bool CFile::CanReplace(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return false;
    // What the replacement will need: to write the file and to take its
    // name away, next to whatever programs hold it now. Nothing is written.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool regular = IsRegularFile(file);
    CloseHandle(file);
    return regular;
}

bool CFile::Stamp(FileStamp* stamp) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (m_fd < 0 || !GetFileInformationByHandle(Handle(m_fd), &info)) return false;
    const auto ticks = [](const FILETIME& time) {
        return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    };
    stamp->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp->written = ticks(info.ftLastWriteTime);
    return true;
}

int64_t CFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) {
    if (m_fd < 0) return -1;
    size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};  // on a synchronous handle: only the position to read at
        const uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        if (!ReadFile(Handle(m_fd), buffer + done, static_cast<DWORD>(count - done), &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

bool CFile::Write(const uint8_t* data, size_t count) {
    if (m_fd < 0) return false;
    size_t done = 0;
    while (done < count) {
        DWORD put = 0;
        if (!WriteFile(Handle(m_fd), data + done, static_cast<DWORD>(count - done), &put,
                       nullptr) ||
            put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool CFile::Close() {
    if (m_fd < 0) return true;
    const BOOL closed = CloseHandle(Handle(m_fd));
    m_fd = -1;
    return closed != 0;
}

bool CFile::CommitAs(const std::string& path, std::string* oldFileAt) {
    if (oldFileAt != nullptr) oldFileAt->clear();
    if (m_fd < 0) return false;
    bool ok = FlushFileBuffers(Handle(m_fd)) != 0;
    ok = Close() && ok;
    const std::wstring from = WidePath(m_path);
    const std::wstring to = WidePath(path);
    if (!ok || to.empty()) return false;
    // A file that is there keeps its attributes and access rights, which
    // ReplaceFileW takes over.
    const PlaceResult placed = PutInPlace(from, to, SystemPlaceCalls());
    if (placed.placed) {
        m_path = path;
        return true;
    }
    if (oldFileAt != nullptr) {
        // As the operator writes it: without the prefix of a long path.
        std::wstring_view at = placed.oldFileAt;
        if (at.starts_with(L"\\\\?\\")) at.remove_prefix(4);
        *oldFileAt = Utf8FromWide(at);
    }
    return false;
}
