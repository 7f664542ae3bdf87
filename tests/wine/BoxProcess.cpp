#include "BoxProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "WinePrefix.h"

extern char** environ;

namespace {

constexpr const char* kFrameIn = "<- ";

// Reads `fd` up to the end of its first line; "" when none comes in 10 s.
std::string FirstLine(int fd) {
    std::string line;
    char c = 0;
    pollfd pfd{fd, POLLIN, 0};
    while (poll(&pfd, 1, 10000) == 1 && read(fd, &c, 1) == 1) {
        if (c == '\n') return line;
        line.push_back(c);
    }
    return {};
}

}  // namespace

CBoxProcess::CBoxProcess(int comNumber, const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    std::vector<std::string> argStore{CARTBOX_SIM, "--verbose", "--link", ComLink(comNumber)};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argStore.size() + 1);
    for (auto& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    if (posix_spawn(&m_pid, CARTBOX_SIM, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
    if (m_pid <= 0) return;
    m_reader = std::thread([this] { ReadLog(); });
    // The box prints its terminal once the link is in place.
    m_started = !FirstLine(m_out).empty();
}

CBoxProcess::~CBoxProcess() {
    Stop();
    if (m_out >= 0) close(m_out);
}

void CBoxProcess::ReadLog() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(m_err, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_log.append(buffer, static_cast<size_t>(got));
        m_grown.notify_all();
    }
}

std::vector<std::string> CBoxProcess::Frames() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> frames;
    size_t start = 0;
    for (size_t end = m_log.find('\n'); end != std::string::npos; end = m_log.find('\n', start)) {
        const std::string line = m_log.substr(start, end - start);
        if (line.rfind(kFrameIn, 0) == 0) frames.push_back(line.substr(3));
        start = end + 1;
    }
    return frames;
}

bool CBoxProcess::WaitForFrame(const std::string& head, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    const std::string wanted = "\n" + std::string(kFrameIn) + head;
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_grown.wait_until(lock, until,
                              [&] { return ("\n" + m_log).find(wanted) != std::string::npos; });
}

void CBoxProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_reader.joinable()) m_reader.join();  // the box's end of the pipe is closed now
    if (m_err >= 0) {
        close(m_err);
        m_err = -1;
    }
}
