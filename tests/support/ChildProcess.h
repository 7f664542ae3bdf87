// A program run as a child process by the tests and the benchmarks: its
// arguments and environment, its standard output and error caught in pipes
// or thrown away, its exit taken within a deadline. A child still running
// when the object goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ChildResult {
    int status = -1;  // exit status; 128 + signal when a signal ended it; -1 when it hung
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;

    std::vector<std::string> OutLines() const { return Split(out); }
    std::vector<std::string> ErrLines() const { return Split(err); }

private:
    static std::vector<std::string> Split(const std::string& text);
};

// Where a standard stream of the child goes.
enum class ChildStream {
    Pipe,     // a pipe that this process reads (ReadLine, ReadSome, Wait)
    Discard,  // /dev/null
    Inherit,  // where this process's goes
};

struct ChildSetup {
    // "NAME=value" entries set in the child's environment, replacing what this
    // process has under those names.
    std::vector<std::string> env{};
    ChildStream out = ChildStream::Pipe;
    ChildStream err = ChildStream::Pipe;
    // When set, a further pipe that the child writes on this descriptor (a
    // program that tells it is ready on a descriptor it is given).
    int readyFd = -1;
};

class CChildProcess {
public:
    // The pipes this process reads.
    enum class From { Out, Err, Ready };
    // Starts `program` with `args`; check Started().
    CChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const ChildSetup& setup);
    // ... with both streams caught and `env` added to its environment.
    CChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {})
        : CChildProcess(program, args, ChildSetup{env}) {}
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Why it did not start.
    const std::string& Error() const { return m_error; }
    void Signal(int signal) const;

    // Reads the pipe up to the end of a line (taken off); false when none
    // comes whole, with nothing arriving for `quiet` at a time.
    bool ReadLine(From from, std::string& line, std::chrono::milliseconds quiet);
    // Waits for what comes on the pipe and appends it; false at its end.
    bool ReadSome(From from, std::string& into);
    // Reads the caught output and error to their end and takes the exit. A
    // child whose caught streams have not ended within `limit` is killed and
    // its status is -1; once they have ended, its exit is waited for.
    ChildResult Wait(std::chrono::milliseconds limit = std::chrono::minutes(3));
    // Sends `signal` and takes the exit without reading the pipes, which stay
    // open until the object goes (the child never writes into a closed pipe).
    ChildResult Stop(int signal);

private:
    int Fd(From from) const { return m_fds[static_cast<int>(from)]; }
    ChildResult Reap(bool hung);

    pid_t m_pid = -1;
    int m_fds[3] = {-1, -1, -1};  // by From
    std::string m_error;
};

// Runs `program` to its end (CChildProcess::Wait).
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildSetup& setup);
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});
