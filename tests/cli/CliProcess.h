// cartloader-cli run as a child process, with its standard output and error
// caught and its exit status taken.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "CliPrograms.h"
#include "support/ChildProcess.h"

using CliResult = ChildResult;

// The environment of a command line under test: `env`, and where it names
// no language, English, whatever the machine's own locale variables say.
inline std::vector<std::string> CliEnvironment(std::vector<std::string> env) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string set = std::string(name) + "=";
        const bool given = std::any_of(env.begin(), env.end(),
                                       [&set](const std::string& entry) { return entry.starts_with(set); });
        if (!given) env.push_back(set + (set == "LANG=" ? "C.UTF-8" : ""));
    }
    return env;
}

class CCliProcess : public CChildProcess {
public:
    explicit CCliProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {})
        : CChildProcess(kCliProgram, args, CliEnvironment(env)) {}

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
    return RunChild(kCliProgram, args, CliEnvironment(env));
}
