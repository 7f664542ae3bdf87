#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "station/ReportFile.h"

namespace {

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

CReportFile::~CReportFile() {
    Close();
}

bool CReportFile::Fail() {
    m_error = std::system_category().message(errno);
    return false;
}

bool CReportFile::Open(const std::string& path) {
    Close();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail();
    m_handle = fd;
    return true;
}

bool CReportFile::Stat(uint64_t& size, FileIdentity& identity) {
    struct stat status {};
    if (::fstat(Fd(m_handle), &status) != 0) return Fail();
    size = static_cast<uint64_t>(status.st_size);
    identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

bool CReportFile::ReadAt(uint64_t offset, size_t count, std::string& bytes) {
    bytes.assign(count, '\0');
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(Fd(m_handle), bytes.data() + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail();
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return true;
}

bool CReportFile::Append(std::string_view bytes) {
    // One call for the whole line; a regular file takes less only when it
    // cannot take more (a full disk, a size limit), which the next call says.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(Fd(m_handle), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return Fail();
        if (put == 0) {
            errno = ENOSPC;
            return Fail();
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool CReportFile::CutTo(uint64_t size) {
    int result = 0;
    do {
        result = ::ftruncate(Fd(m_handle), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 || Fail();
}

bool CReportFile::Sync() {
    return ::fsync(Fd(m_handle)) == 0 || Fail();
}

bool CReportFile::Close() {
    if (m_handle < 0) return true;
    const int fd = Fd(m_handle);
    m_handle = -1;
    // The descriptor is gone whatever close says; what it says is the last
    // word on what was written (a share may tell of a failure only now).
    return ::close(fd) == 0 || Fail();
}
