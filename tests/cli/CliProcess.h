// cartloader-cli run as a child process, with its standard output and error
// caught and its exit status taken.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct CliResult {
    int status = -1;  // exit status; 128 + signal when a signal ended it; -1 when it hung
    std::string out;
    std::string err;

    std::vector<std::string> OutLines() const { return Split(out); }
    std::vector<std::string> ErrLines() const { return Split(err); }

private:
    static std::vector<std::string> Split(const std::string& text);
};

class CCliProcess {
public:
    // Starts the program with `args`; `env` entries ("NAME=value") are added
    // to the environment.
    explicit CCliProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});
    ~CCliProcess();
    CCliProcess(const CCliProcess&) = delete;
    CCliProcess& operator=(const CCliProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const;
    // Reads both streams to their end and waits for the exit (killing the
    // program if it has not ended after a very generous time).
    CliResult Wait();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

// Runs the program to its end.
CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
