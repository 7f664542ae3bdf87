// cartloader-cli run as a child process, with its standard output and error
// caught and its exit status taken.
#pragma once

#include <string>
#include <vector>

#include "support/ChildProcess.h"

using CliResult = ChildResult;

class CCliProcess : public CChildProcess {
public:
    explicit CCliProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {})
        : CChildProcess(CARTLOADER_CLI, args, env) {}
};

// Runs the program to its end.
inline CliResult RunCli(const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {}) {
    return RunChild(CARTLOADER_CLI, args, env);
}
