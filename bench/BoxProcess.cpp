#include "bench/BoxProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace bench {

namespace {
constexpr int kStartTimeoutMs = 5000;
}

CBoxProcess::~CBoxProcess() {
    Stop();
}

bool CBoxProcess::Start(const std::vector<std::string>& args, std::string& error) {
    int out[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("pipe2: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> argv{CARTBOX_SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& arg : argv) argp.push_back(arg.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int failed = posix_spawn(&m_pid, argp[0], &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed != 0) {
        m_pid = -1;
        close(out[0]);
        error = std::string("cannot start ") + argp[0] + ": " + std::strerror(failed);
        return false;
    }
    m_stdout = out[0];

    // The first line is the slave path.
    std::string line;
    pollfd fd{m_stdout, POLLIN, 0};
    for (;;) {
        if (poll(&fd, 1, kStartTimeoutMs) <= 0) break;
        char c = 0;
        const ssize_t n = read(m_stdout, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    if (line.empty()) {
        error = "cartbox-sim printed no slave path";
        Stop();
        return false;
    }
    m_slavePath = line;
    return true;
}

void CBoxProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (m_stdout >= 0) close(m_stdout);
    m_stdout = -1;
}

}  // namespace bench
