// A program the bench starts and looks at from outside while it runs: its
// processor time, its wake-ups, its resident memory, its open descriptors
// and its threads, as /proc shows them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

// What /proc shows of a process at one moment.
struct ProcessSample {
    bool ok = false;
    double cpuSeconds = 0;  // user + system, every thread (/proc/PID/stat)
    long wakeups = 0;       // voluntary context switches of the threads running now
    long rssKiB = 0;        // VmRSS
    long descriptors = 0;   // entries of /proc/PID/fd
    long threads = 0;       // entries of /proc/PID/task
};
ProcessSample SampleProcess(pid_t pid);

class CWatchedProcess {
public:
    CWatchedProcess() = default;
    ~CWatchedProcess();  // Stop()
    CWatchedProcess(const CWatchedProcess&) = delete;
    CWatchedProcess& operator=(const CWatchedProcess&) = delete;

    // Starts `program` with `args`, its standard streams on /dev/null (its
    // output and error on `terminal` when that is given, a pseudo-terminal's
    // slave) and the "NAME=value" entries of `env` in place of this
    // process's own. False with the reason in `error`.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, std::string& error, int terminal = -1);
    pid_t Pid() const { return m_pid; }
    // Whether it still runs; once it has ended, it is waited for.
    bool Running();
    // SIGTERM, SIGKILL when it has not ended within `grace`; waits for it.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

private:
    pid_t m_pid = -1;
};

}  // namespace bench
