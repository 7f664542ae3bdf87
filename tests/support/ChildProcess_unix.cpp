/*
 * Starts a program with posix_spawn, collects what it writes through pipes and turns its exit into
 * a ChildResult. The constructor builds the pipes, signal settings, arguments and environment, and
 * leaves either a pid or an error text. ReadLine and ReadSome take output while the child runs;
 * Wait reads both streams to their end and Stop sends a signal, and both finish in Reap. Reaping
 * sets the pid back to -1, which is how the other methods know that no child is left to signal or
 * wait for. The read ends stay open until the destructor.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace {

// Arguments or environment entries as exec takes them: pointers into
// `store`, ended by a null.
std::vector<char*> Pointers(std::vector<std::string>& store) {
    // The pointers stay good only while `store` is neither changed nor destroyed, so the caller
    // keeps it alive through the spawn.
    std::vector<char*> pointers;
    pointers.reserve(store.size() + 1);
    for (std::string& entry : store) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the entries of `env` in place of its own
// under those names.
std::vector<std::string> Environment(const std::vector<std::string>& env) {
    std::vector<std::string> entries(env);
    const auto replaced = [&env](const std::string& entry) {
        // The name keeps its '=', so that only whole names match: "PATH=/bin" gives "PATH=", which
        // an own entry "PATHS=x" does not start with.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& own : env) {
            if (own.compare(0, name.size(), name) == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        if (!replaced(*e)) entries.emplace_back(*e);
    }
    return entries;
}

// Blocks until the child has ended, however long that takes; a signal handled meanwhile only
// restarts the wait.
int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

// A final newline adds no empty line, but empty lines between others are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> ChildResult::Split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const ChildSetup& setup) {
    // What the child writes on each of its descriptors: stdout, stderr, readyFd.
    const std::array<int, 3> targets{STDOUT_FILENO, STDERR_FILENO, setup.readyFd};
    const std::array<ChildStream, 3> streams{setup.out, setup.err, ChildStream::Pipe};
    std::array<int, 3> writeEnds{-1, -1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i] < 0 || streams[i] == ChildStream::Inherit) continue;
        if (streams[i] == ChildStream::Discard) {
            posix_spawn_file_actions_addopen(&actions, targets[i], "/dev/null", O_WRONLY, 0);
            continue;
        }
        int ends[2];
        // Close-on-exec keeps both original ends out of the child; the copy that dup2 makes on the
        // target descriptor does not carry the flag and stays open there.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            m_error = std::string("pipe2: ") + std::strerror(errno);
            // The error text keeps the spawn below from running; the ends opened so far are still
            // closed, the write ends at the end of this constructor and the read ends by the
            // destructor.
            break;
        }
        m_fds[i] = ends[0];
        writeEnds[i] = ends[1];
        posix_spawn_file_actions_adddup2(&actions, ends[1], targets[i]);
    }
    // The child starts with no signal blocked and Ctrl-C at its default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t stops;
    sigemptyset(&none);
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // A blocked mask and ignored signals survive exec, so without these settings the child would
    // inherit them from this process.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    if (m_error.empty()) {
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore = Environment(setup.env);
        const std::vector<char*> argv = Pointers(argStore);
        const std::vector<char*> envp = Pointers(envStore);
        // posix_spawn returns the error number itself. It takes `program` as a path and does not
        // search PATH.
        const int failed =
            posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        if (failed != 0) {
            m_pid = -1;
            m_error = "cannot start " + program + ": " + std::strerror(failed);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process held a write end, its reads would never see the end of the stream, even
    // after the child had gone.
    for (const int end : writeEnds) {
        if (end >= 0) close(end);
    }
}

CChildProcess::~CChildProcess() {
    // A child already reaped is skipped, since the system may have given its pid to another
    // process.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        WaitForExit(m_pid);
    }
    for (const int fd : m_fds) {
        if (fd >= 0) close(fd);
    }
}

void CChildProcess::Signal(int signal) const {
    if (m_pid > 0) kill(m_pid, signal);
}

// `quiet` starts again with each byte, so a slow line may take longer than that in total. On
// false, `line` holds whatever part had arrived.
bool CChildProcess::ReadLine(From from, std::string& line, std::chrono::milliseconds quiet) {
    line.clear();
    pollfd pfd{Fd(from), POLLIN, 0};
    if (pfd.fd < 0) return false;
    char c = 0;
    // One byte at a time, so that nothing after the line is taken.
    while (poll(&pfd, 1, static_cast<int>(quiet.count())) == 1) {
        const ssize_t got = read(pfd.fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
    return false;
}

bool CChildProcess::ReadSome(From from, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(Fd(from), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into.append(buffer, static_cast<size_t>(got));
        return true;
    }
}

ChildResult CChildProcess::Wait(std::chrono::milliseconds limit) {
    ChildResult result;
    if (m_pid <= 0) return result;
    const auto until = std::chrono::steady_clock::now() + limit;
    // poll skips negative descriptors, so a stream that is not caught counts as ended from the
    // start. Both are watched together, because a child blocked on one full pipe would never end
    // the other.
    std::array<pollfd, 2> fds{{{Fd(From::Out), POLLIN, 0}, {Fd(From::Err), POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    bool hung = false;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            kill(m_pid, SIGKILL);
            break;
        }
        // After an interrupted poll the time left is worked out anew from the fixed deadline.
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            // A hang-up without data also sets revents; the read then returns 0 and marks the
            // stream as ended.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                fds[i].fd = -1;  // the end of the stream
            }
        }
    }
    const ChildResult exit = Reap(hung);
    result.status = exit.status;
    result.signal = exit.signal;
    return result;
}

ChildResult CChildProcess::Stop(int signal) {
    if (m_pid <= 0) return {};
    kill(m_pid, signal);
    return Reap(false);
}

ChildResult CChildProcess::Reap(bool hung) {
    ChildResult result;
    const int status = WaitForExit(m_pid);
    m_pid = -1;
    // The result keeps status -1 and signal 0, although SIGKILL ended the child, so a timeout
    // differs from a death by signal.
    if (hung) return result;
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else {
        result.signal = WTERMSIG(status);
        // A child ended by SIGTERM (15) gets status 143, as a shell would report it.
        result.status = 128 + result.signal;
    }
    return result;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildSetup& setup) {
    CChildProcess process(program, args, setup);
    return process.Wait();
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
    return RunChild(program, args, ChildSetup{env});
}
