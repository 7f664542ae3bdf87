// A simulated box in a process of its own (cartbox-sim), so that what this
// process allocates and the CPU it uses are the loader's alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace bench {

class CBoxProcess {
public:
    CBoxProcess() = default;
    ~CBoxProcess();  // Stop()
    CBoxProcess(const CBoxProcess&) = delete;
    CBoxProcess& operator=(const CBoxProcess&) = delete;

    // Starts cartbox-sim with `args` and reads the slave path it prints.
    // False with the reason in `error`.
    bool Start(const std::vector<std::string>& args, std::string& error);
    // Ends the box (SIGTERM to the child started here) and waits for it.
    void Stop();
    const std::string& SlavePath() const { return m_slavePath; }

private:
    // Its output stays open while it runs: the box never writes into a closed pipe.
    std::unique_ptr<CChildProcess> m_child;
    std::string m_slavePath;
};

}  // namespace bench
