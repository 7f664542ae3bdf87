// A program run as a child process, with its standard output and error
// caught and its exit status taken.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildResult {
    int status = -1;  // exit status; 128 + signal when a signal ended it; -1 when it hung
    std::string out;
    std::string err;

    std::vector<std::string> OutLines() const { return Split(out); }
    std::vector<std::string> ErrLines() const { return Split(err); }

private:
    static std::vector<std::string> Split(const std::string& text);
};

class CChildProcess {
public:
    // Starts `program` with `args`; `env` entries ("NAME=value") are set in
    // its environment, replacing what this process has under those names.
    CChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {});
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const;
    // Reads both streams to their end and waits for the exit (killing the
    // program if it has not ended after a very generous time).
    ChildResult Wait();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

// Runs `program` to its end.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});
