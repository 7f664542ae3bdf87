// cartloader-cli run as a child process, with its standard output and error
// caught and its exit status taken.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

using CliResult = ChildResult;

class CCliProcess : public CChildProcess {
public:
    explicit CCliProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {})
        : CChildProcess(CARTLOADER_CLI, args, env) {}

    // Reads standard error until a line holding `part` has come (true); false
    // when none comes with nothing arriving for `quiet` at a time. The lines
    // read are kept: Wait puts them back in front of the rest.
    bool WaitForErrLine(const std::string& part, std::chrono::milliseconds quiet) {
        std::string line;
        while (ReadLine(From::Err, line, quiet)) {
            m_errRead += line + "\n";
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    CliResult Wait(std::chrono::milliseconds limit = std::chrono::minutes(3)) {
        CliResult result = CChildProcess::Wait(limit);
        result.err.insert(0, m_errRead);
        return result;
    }

private:
    std::string m_errRead;  // standard error that WaitForErrLine took
};

// Runs the program to its end.
inline CliResult RunCli(const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {}) {
    return RunChild(CARTLOADER_CLI, args, env);
}
