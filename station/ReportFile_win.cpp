/*
 * Backs the report file with Win32 calls on one handle, kept in m_handle as an integer with -1 for
 * closed. Open must succeed before the other calls have a file to work on. Reads name their own
 * offset, while appending and cutting move the file pointer first. A failed call goes through
 * Fail, which leaves the system's words in m_error.
 */
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "station/ReportFile.h"
#include "text/WideText.h"

namespace {

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Whole bytes per call, as WriteFile and ReadFile take them.
constexpr DWORD kMostPerCall = 1U << 30;

}  // namespace

CReportFile::~CReportFile() {
    Close();
}

// Reads the thread's last error, so no other system call may come between the failure and this
// one. The constant false lets callers write `return Fail()` or `|| Fail()`.
bool CReportFile::Fail() {
    m_error = std::system_category().message(static_cast<int>(GetLastError()));
    return false;
}

bool CReportFile::Open(const std::string& path) {
    Close();
    const std::wstring wide = WidePath(path);
    if (wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return Fail();
    }
    // Others may read it while a line is written, nobody else may write it.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail();
    m_handle = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool CReportFile::Stat(uint64_t& size, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(Handle(m_handle), &info)) return Fail();
    size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity = {info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

bool CReportFile::ReadAt(uint64_t offset, size_t count, std::string& bytes) {
    bytes.assign(count, '\0');
    size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD got = 0;
        // A DWORD cannot hold a count of 4 GiB or more, so 3 GiB is asked for in reads of at most
        // 1 GiB.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, kMostPerCall));
        if (!ReadFile(Handle(m_handle), bytes.data() + done, want, &got, &at)) {
            // A read at an explicit offset at or past the end fails with this code; it is a short
            // read, not an error.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return Fail();
        }
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

bool CReportFile::Append(std::string_view bytes) {
    LARGE_INTEGER none{};
    if (!SetFilePointerEx(Handle(m_handle), none, nullptr, FILE_END)) return Fail();
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, kMostPerCall));
        if (!WriteFile(Handle(m_handle), bytes.data() + done, want, &put, nullptr)) return Fail();
        // Success with no bytes taken would loop forever, so it is reported as a full disk.
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            return Fail();
        }
        done += put;
    }
    return true;
}

bool CReportFile::CutTo(uint64_t size) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the file pointer, so the pointer is moved first; Append seeks to the
    // end again for itself.
    if (!SetFilePointerEx(Handle(m_handle), at, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(m_handle))) {
        return Fail();
    }
    return true;
}

bool CReportFile::Sync() {
    return FlushFileBuffers(Handle(m_handle)) || Fail();
}

bool CReportFile::Close() {
    if (m_handle == -1) return true;
    const HANDLE file = Handle(m_handle);
    // Cleared before the close, so that a failed close is not repeated by the destructor.
    m_handle = -1;
    return CloseHandle(file) || Fail();
}
