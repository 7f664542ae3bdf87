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

// The folder that holds `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int result = 0;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return result == 0;
}

}  // namespace

CFile::~CFile() {
    Close();
}

std::unique_ptr<CFile> CFile::Open(const std::string& path, Mode mode) {
    const bool partial = mode == Mode::Partial;
    // Non-blocking, so that a named pipe cannot hold the open; only regular
    // files are taken (and only they are ever removed again). A partial file
    // is for its owner alone until CommitAs.
    const int flags = O_CLOEXEC | O_NONBLOCK |
                      (partial ? (O_WRONLY | O_CREAT | O_NOFOLLOW) : O_RDONLY);
    // A partial file left by an earlier run is taken over only once its lock
    // is ours and the name still leads to it: a run that finishes renames its
    // file before it lets go of the lock, so a file we lock after that is no
    // longer called `path`, and we try again with the name free.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) return nullptr;
        struct stat info {};
        struct stat named {};
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        if (!regular || ::flock(fd, (partial ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        if (partial && (::stat(path.c_str(), &named) != 0 || named.st_dev != info.st_dev ||
                        named.st_ino != info.st_ino)) {
            ::close(fd);
            continue;
        }
        const bool ready = (!partial || (::fchmod(fd, 0600) == 0 && ::ftruncate(fd, 0) == 0)) &&
                           ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
        if (!ready) {
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<CFile>(new CFile(fd, path));
    }
    return nullptr;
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

bool CFile::CanReplace(const std::string& path) {
    const std::string folder = FolderOf(path);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
    // A file without any write permission is read-only also for root, who
    // could otherwise write anything.
    return S_ISREG(info.st_mode) && (info.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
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

bool CFile::CommitAs(const std::string& path, std::string* oldFileAt) {
    if (oldFileAt != nullptr) oldFileAt->clear();
    if (m_fd < 0) return false;
    struct stat replaced {};
    const mode_t permissions = ::stat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)
                                   ? (replaced.st_mode & 07777)
                                   : (0666 & ~CreationMask());
    bool ok = ::fchmod(Fd(m_fd), permissions) == 0;
    while (ok && ::fsync(Fd(m_fd)) != 0) {
        ok = errno == EINTR;
    }
    // Renamed while still locked (see Open), then the folder's entry is
    // brought to the disk too, or a power cut could bring back the old file.
    // From the rename on the data is at `path`, also when what follows fails.
    ok = ok && std::rename(m_path.c_str(), path.c_str()) == 0;
    if (ok) m_path = path;
    ok = ok && SyncFolder(FolderOf(path));
    return Close() && ok;
}

bool CFile::Close() {
    if (m_fd < 0) return true;
    const int result = ::close(Fd(m_fd));
    m_fd = -1;
    return result == 0;
}
