/*
 * Starts a program with posix_spawn, its standard output and error each led into a pipe, and
 * collects both until they end. The constructor leaves the process id and the read ends of the
 * pipes in the object; Wait drains the pipes, reaps the child and clears the id. That id is the
 * shared sign of a child still to be reaped: Signal, Wait and the destructor act on the process
 * only while it is positive. RunChild does the whole round in one call.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>

extern char** environ;

namespace {

// One limit for the whole of Wait, not for each read.
constexpr auto kHangLimit = std::chrono::minutes(3);

}  // namespace

std::vector<std::string> ChildResult::Split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts, while a final newline adds no empty line:
        // "a\n\nb\n" gives "a", "", "b".
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the pipes' own descriptors out of the child; the copies made by dup2
    // lack the flag and stay open there.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child starts with no signal blocked and Ctrl-C at its default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t stops;
    sigemptyset(&none);
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argStore.size() + 1);
    // The pointers lead into argStore's strings, so it must not grow from here until the spawn.
    for (auto& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(env);
    const auto replaced = [&env](const std::string& entry) {
        // The name keeps its "=", so an entry for LANG does not replace LANGUAGE.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& own : env) {
            if (own.compare(0, name.size(), name) == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        if (!replaced(*e)) envStore.emplace_back(*e);
    }
    std::vector<char*> envp;
    envp.reserve(envStore.size() + 1);
    for (auto& entry : envStore) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The program is taken as a path; PATH is not searched.
    if (posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) !=
        0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must give up its write ends, or reading would never meet the end of the streams.
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
}

CChildProcess::~CChildProcess() {
    if (m_pid > 0) {
        // Reached when Wait was not called: the child is killed and then reaped, so that no zombie
        // remains.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
    if (m_err >= 0) close(m_err);
}

void CChildProcess::Signal(int signal) const {
    // The check matters: kill with -1 would signal every process this one may signal.
    if (m_pid > 0) kill(m_pid, signal);
}

ChildResult CChildProcess::Wait() {
    ChildResult result;
    if (m_pid <= 0) return result;
    const auto limit = std::chrono::steady_clock::now() + kHangLimit;
    // Both pipes are watched together, since a child blocked on a full one would never finish the
    // other.
    std::array<pollfd, 2> fds{{{m_out, POLLIN, 0}, {m_err, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    bool hung = false;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            limit - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            kill(m_pid, SIGKILL);
            break;
        }
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                // poll skips negative descriptors, and the loop ends once both are so; the member
                // keeps the real one for the destructor to close.
                fds[i].fd = -1;  // the end of the stream
            }
        }
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Once reaped, the id may pass to another process, which the destructor must not kill.
    m_pid = -1;
    // The status stays -1, with the output caught so far.
    if (hung) return result;
    // An end by SIGTERM (15) reads as 143, as in a shell.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
    CChildProcess process(program, args, env);
    return process.Wait();
}
