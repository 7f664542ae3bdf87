/*
 * Forks a child that mounts a tmpfs in its own mount namespace, then waits for one-byte commands
 * on a pipe and answers each on a second pipe with 0 or an errno. The constructor blocks until the
 * first answer says whether the mount worked. SetReadOnly goes through Ask in the same way, while
 * Fill and Free reach the files directly through the child's root in /proc.
 */
#include "support/SmallDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// In the child, between fork and its end: system calls only.
bool WriteAll(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t length = strlen(text);
    // The kernel takes an id map in a single write, so a short write is a failure and is not
    // continued.
    const bool ok = write(fd, text, length) == static_cast<ssize_t>(length);
    close(fd);
    return ok;
}

void Answer(int fd, int error) {
    const unsigned char code = static_cast<unsigned char>(error);
    while (write(fd, &code, 1) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void Keep(const char* folder, const char* size, const char* uidMap, const char* gidMap, int commands,
                       int answers, int openMax) {
    // It holds nothing of the tests' (a pseudo-terminal held here would not
    // hang up when its box closes it).
    for (int fd = 3; fd < openMax; ++fd) {
        if (fd != commands && fd != answers) close(fd);
    }
    const bool root = geteuid() == 0;
    if (unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        Answer(answers, errno);
        _exit(1);
    }
    // An unprivileged process may write its gid map only after setgroups is denied, so that write
    // comes first.
    if (!root && (!WriteAll("/proc/self/setgroups", "deny") || !WriteAll("/proc/self/uid_map", uidMap) ||
                  !WriteAll("/proc/self/gid_map", gidMap))) {
        Answer(answers, errno);
        _exit(1);
    }
    // Nothing mounted here reaches the machine's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, size) != 0) {
        Answer(answers, errno);
        _exit(1);
    }
    Answer(answers, 0);
    char command = 0;
    for (;;) {
        const ssize_t got = read(commands, &command, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) _exit(0);  // the test is done with it
        // A remount replaces the mount's flags, so nosuid and nodev are given again; 'w' is simply
        // the absence of MS_RDONLY.
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (command == 'r' ? MS_RDONLY : 0);
        Answer(answers, mount(nullptr, folder, nullptr, flags, size) == 0 ? 0 : errno);
    }
}

}  // namespace

CSmallDisk::CSmallDisk(const std::string& folder, size_t bytes) {
    // Everything the child needs, made before it exists.
    char size[64];
    std::snprintf(size, sizeof size, "size=%zu,mode=0777", bytes);
    char uidMap[64];
    char gidMap[64];
    // For user 1000 this gives "0 1000 1": id 0 inside is 1000 outside, for a range of one id.
    std::snprintf(uidMap, sizeof uidMap, "0 %u 1", static_cast<unsigned>(getuid()));
    std::snprintf(gidMap, sizeof gidMap, "0 %u 1", static_cast<unsigned>(getgid()));
    const int openMax = static_cast<int>(std::min<long>(sysconf(_SC_OPEN_MAX), 65536));
    int commands[2];
    int answers[2];
    // Close-on-exec keeps the write end of the commands out of programs the tests start; a copy
    // held there would keep the child from seeing its commands end.
    if (pipe2(commands, O_CLOEXEC) != 0) {
        m_error = std::string("pipe2: ") + std::strerror(errno);
        return;
    }
    if (pipe2(answers, O_CLOEXEC) != 0) {
        m_error = std::string("pipe2: ") + std::strerror(errno);
        close(commands[0]);
        close(commands[1]);
        return;
    }
    m_child = fork();
    if (m_child == 0) {
        close(commands[1]);
        close(answers[0]);
        Keep(folder.c_str(), size, uidMap, gidMap, commands[0], answers[1], openMax);
    }
    // With the parent's copy of the answers' write end closed, a child that dies without answering
    // gives end of file, reported below as EIO.
    close(commands[0]);
    close(answers[1]);
    m_commands = commands[1];
    m_answers = answers[0];
    if (m_child < 0) {
        m_error = std::string("fork: ") + std::strerror(errno);
        return;
    }
    unsigned char code = 0;
    ssize_t got = 0;
    do {
        got = read(m_answers, &code, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1 || code != 0) {
        m_error = std::string("a tmpfs in a namespace of its own: ") + std::strerror(got == 1 ? code : EIO);
        Drop();
        return;
    }
    // For child 4242 and folder /tmp/disk this is /proc/4242/root/tmp/disk.
    m_path = "/proc/" + std::to_string(m_child) + "/root" + folder;
    m_ready = true;
}

CSmallDisk::~CSmallDisk() {
    Drop();
}

// One answer is read for each command, which keeps the two pipes in step. Returns false before the
// disk is ready and after Drop.
bool CSmallDisk::Ask(char command) {
    if (!m_ready || write(m_commands, &command, 1) != 1) return false;
    unsigned char code = 1;
    ssize_t got = 0;
    do {
        got = read(m_answers, &code, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 && code == 0;
}

bool CSmallDisk::SetReadOnly(bool readOnly) {
    return Ask(readOnly ? 'r' : 'w');
}

bool CSmallDisk::Fill() {
    const int fd = open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'x');
    for (;;) {
        const ssize_t put = write(fd, block.data(), block.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
    }
    // Only running out of space counts as success; errno is read before close can change it.
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
}

bool CSmallDisk::Free() {
    return unlink((m_path + "/filler").c_str()) == 0;
}

// The pipes close before the wait, because the child sits in read until its commands end. The
// descriptors and the child's id go back to -1, so the destructor can run this again.
void CSmallDisk::Drop() {
    for (int* fd : {&m_commands, &m_answers}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (m_child > 0) {
        // The child ends when its commands end; it holds nothing else.
        int status = 0;
        while (waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_child = -1;
    m_ready = false;
}
