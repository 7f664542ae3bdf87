/*
 * Starts a program with posix_spawn, reads its figures from /proc while it runs, and ends it.
 * Start() stores the process id that Running() and Stop() work on; both set it back to -1 once the
 * process has been waited for. SampleProcess() needs only a process id, so it keeps no state
 * between calls, and a caller has to subtract two samples to get the cost of a period.
 */
#include "bench/WatchedProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/BenchUtil.h"

extern char** environ;

namespace bench {

namespace {

// The figure after "key:" in a /proc status file, -1 when it is not there.
long StatusFigure(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The match is at the start of the line and takes in the colon, so
        // "voluntary_ctxt_switches" does not hit the "nonvoluntary_ctxt_switches" line. atol skips
        // the blanks and stops at the unit: "VmRSS:    5120 kB" gives 5120.
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

// utime + stime of /proc/PID/stat in seconds, -1 when it cannot be read. The
// fields are counted after the command's closing parenthesis, which may
// itself hold spaces and parentheses.
double StatCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // From the state (field 3) up to utime (14) and stime (15).
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    // The loop has taken the 11 fields 3 to 13, so the next two words are utime and stime.
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return -1;
    // Both are in clock ticks: 250 ticks at 100 a second are 2.5 s.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The pointers lead into the strings of `store`, which must stay alive and unchanged while they
// are used. The null at the end is how posix_spawn finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& store) {
    std::vector<char*> pointers;
    for (std::string& entry : store) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> Environment(const std::vector<std::string>& env) {
    std::vector<std::string> entries(env);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so an own "PATH=/bin" replaces "PATH=..." but not "PATHEXT=...".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& own : env) replaced = replaced || own.rfind(name, 0) == 0;
        if (!replaced) entries.push_back(entry);
    }
    return entries;
}

}  // namespace

ProcessSample SampleProcess(pid_t pid) {
    ProcessSample sample;
    const std::string dir = "/proc/" + std::to_string(pid);
    sample.cpuSeconds = StatCpuSeconds(pid);
    sample.rssKiB = StatusFigure(dir + "/status", "VmRSS");
    // /proc/PID/status counts the switches of the first thread only.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(dir + "/task", error)) {
        const long switches =
            StatusFigure(task.path().string() + "/status", "voluntary_ctxt_switches");
        // A thread that ended since the listing gives -1, which must not be taken off the sum.
        if (switches > 0) sample.wakeups += switches;
        ++sample.threads;
    }
    std::error_code fdError;
    // Stepped by hand because the ++ of a range-for throws on an error, while increment() reports
    // it in fdError.
    for (auto fd = std::filesystem::directory_iterator(dir + "/fd", fdError);
         !fdError && fd != std::filesystem::directory_iterator(); fd.increment(fdError)) {
        ++sample.descriptors;
    }
    // A process that has ended but is not yet waited for has no VmRSS line, so its sample is not
    // ok.
    sample.ok = sample.cpuSeconds >= 0 && sample.rssKiB >= 0 && !error && !fdError;
    return sample;
}

CWatchedProcess::~CWatchedProcess() {
    Stop();
}

// Call it only while no program runs here, since m_pid is overwritten. The file actions take
// effect in the child, so this process keeps its own streams.
bool CWatchedProcess::Start(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, std::string& error,
                            int terminal) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        if (terminal >= 0) {
            posix_spawn_file_actions_adddup2(&actions, terminal, stream);
        } else {
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
        }
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = Environment(env);
    std::vector<char*> argPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(envp);
    const int failed = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argPointers.data(),
                                   envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not set errno.
    if (failed != 0) {
        // After a failure the value in m_pid is unspecified; -1 keeps Running() and Stop() from
        // acting on it.
        m_pid = -1;
        error = program + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

bool CWatchedProcess::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    const pid_t ended = waitpid(m_pid, &status, WNOHANG);
    if (ended == 0 || (ended < 0 && errno == EINTR)) return true;
    // waitpid has collected the process, or there is none to wait for. The system may give the
    // number to another process, so it must not be signalled again.
    m_pid = -1;
    return false;
}

void CWatchedProcess::Stop(std::chrono::milliseconds grace) {
    if (!Running()) return;
    kill(m_pid, SIGTERM);
    const auto until = Clock::now() + grace;
    // Running() also collects the process, so a program that obeys SIGTERM is gone within about 20
    // ms of its end and the full grace is not waited out.
    while (Running() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!Running()) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    // Waits without a time limit, as SIGKILL cannot be ignored; only a signal to this process
    // makes it ask again.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

}  // namespace bench
