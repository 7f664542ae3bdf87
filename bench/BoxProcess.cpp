/*
 * Runs cartbox-sim as a child process for as long as m_child is held. Start blocks until the child
 * prints its slave path, so a caller can open the line as soon as it returns true.
 */
#include "bench/BoxProcess.h"

#include <csignal>

#include "bench/BenchPrograms.h"

namespace bench {

namespace {
constexpr auto kStartTimeout = std::chrono::seconds(5);
}

CBoxProcess::~CBoxProcess() {
    Stop();
}

bool CBoxProcess::Start(const std::vector<std::string>& args, std::string& error) {
    // Its standard error goes where this program's does.
    m_child = std::make_unique<CChildProcess>(kBoxSimProgram, args,
                                              ChildSetup{.err = ChildStream::Inherit});
    if (!m_child->Started()) {
        error = m_child->Error();
        m_child.reset();
        return false;
    }
    // The first line is the slave path.
    std::string line;
    // Silence for 5 seconds or an empty line fails the start, and Stop ends the child already
    // running.
    if (!m_child->ReadLine(CChildProcess::From::Out, line, kStartTimeout) || line.empty()) {
        error = "cartbox-sim printed no slave path";
        Stop();
        return false;
    }
    m_slavePath = line;
    return true;
}

void CBoxProcess::Stop() {
    if (!m_child) return;
    m_child->Stop(SIGTERM);
    m_child.reset();
}

}  // namespace bench
