// Files on POSIX. The locks are advisory (flock): our own programs honour them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "files/File.h"

namespace {

int Fd(intptr_t handle) {
    return static_cast<int>(handle);
}

// The process's file creation mask, read without changing it (umask() can
// only be read by setting it, which would race with other threads).
mode_t CreationMask() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            unsigned mask = 0;
            if (status >> std::oct >> mask) return static_cast<mode_t>(mask);
            break;
        }
        status.ignore(4096, '\n');
    }
    return 022;
}

}  // namespace

CFile::~CFile() {
    Close();
}

std::unique_ptr<CFile> CFile::Open(const std::string& path, Mode mode) {
    const bool create = mode == Mode::CreateNew;
    // Non-blocking, so that a named pipe cannot hold the open; only regular
    // files are taken (and only they are ever removed again). A new file is
    // for its owner alone until CommitAs.
    const int flags =
        O_CLOEXEC | O_NONBLOCK | (create ? (O_WRONLY | O_CREAT | O_EXCL) : O_RDONLY);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (::flock(fd, (create ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<CFile>(new CFile(fd, path));
}

bool CFile::GetStatus(const std::string& path, FileStatus* status) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    status->size = static_cast<uint64_t>(info.st_size);
    status->mtime = info.st_mtime;
    return true;
}

bool CFile::Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool CFile::Stamp(FileStamp* stamp) const {
    struct stat info {};
    if (m_fd < 0 || ::fstat(Fd(m_fd), &info) != 0) return false;
    constexpr int64_t kNanoseconds = 1'000'000'000;
    stamp->size = static_cast<uint64_t>(info.st_size);
    stamp->written = int64_t{info.st_mtim.tv_sec} * kNanoseconds + info.st_mtim.tv_nsec;
    return true;
}

int64_t CFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) {
    if (m_fd < 0) return -1;
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(Fd(m_fd), buffer + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool CFile::Write(const uint8_t* data, size_t count) {
    if (m_fd < 0) return false;
    size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(Fd(m_fd), data + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

bool CFile::CommitAs(const std::string& path) {
    if (m_fd < 0) return false;
    struct stat replaced {};
    const mode_t permissions = ::stat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)
                                   ? (replaced.st_mode & 07777)
                                   : (0666 & ~CreationMask());
    bool ok = ::fchmod(Fd(m_fd), permissions) == 0;
    while (ok && ::fsync(Fd(m_fd)) != 0) {
        ok = errno == EINTR;
    }
    ok = Close() && ok;
    return ok && std::rename(m_path.c_str(), path.c_str()) == 0;
}

bool CFile::Close() {
    if (m_fd < 0) return true;
    const int result = ::close(Fd(m_fd));
    m_fd = -1;
    return result == 0;
}
