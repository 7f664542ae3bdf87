/*
 * Runs the box simulator as a child process and turns its standard error into a log that tests can
 * search. The constructor starts the child, then a reader thread, and waits up to ten seconds for
 * the terminal's name on standard output. The reader appends to the log under the mutex and wakes
 * waiters, while frame queries scan the same log.
 */
#include "BoxProcess.h"

#include <csignal>

#include "WinePrefix.h"

namespace {

constexpr const char* kFrameIn = "<- ";

std::vector<std::string> BoxArgs(int comNumber, const std::vector<std::string>& args) {
    std::vector<std::string> all{"--verbose", "--link", ComLink(comNumber)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace

CWineBoxProcess::CWineBoxProcess(int comNumber, const std::vector<std::string>& args)
    : m_child(kBoxSimProgram, BoxArgs(comNumber, args)) {
    if (!m_child.Started()) return;
    m_reader = std::thread([this] { ReadLog(); });
    // The box prints its terminal once the link is in place.
    std::string terminal;
    m_started = m_child.ReadLine(CChildProcess::From::Out, terminal, std::chrono::seconds(10)) &&
                !terminal.empty();
}

CWineBoxProcess::~CWineBoxProcess() {
    Stop();
}

void CWineBoxProcess::ReadLog() {
    std::string chunk;
    // The read blocks outside the lock, so queries are not held up while the box is silent.
    while (m_child.ReadSome(CChildProcess::From::Err, chunk)) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_log += chunk;
        chunk.clear();
        m_grown.notify_all();
    }
}

std::vector<std::string> CWineBoxProcess::Frames() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> frames;
    size_t start = 0;
    for (size_t end = m_log.find('\n'); end != std::string::npos; end = m_log.find('\n', start)) {
        const std::string line = m_log.substr(start, end - start);
        // "<- 8F 01" gives "8F 01". A last line without its newline is not reached.
        if (line.rfind(kFrameIn, 0) == 0) frames.push_back(line.substr(3));
        start = end + 1;
    }
    return frames;
}

bool CWineBoxProcess::WaitForFrame(const std::string& head, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The newline ties the match to a line's start; the wait puts one before the log so that its
    // first line can match too.
    const std::string wanted = "\n" + std::string(kFrameIn) + head;
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_grown.wait_until(lock, until,
                              [&] { return ("\n" + m_log).find(wanted) != std::string::npos; });
}

void CWineBoxProcess::Stop() {
    m_child.Stop(SIGTERM);
    // Joining comes after the child has ended, as the reader leaves its loop only when reading
    // fails. A child that never started has no reader to join.
    if (m_reader.joinable()) m_reader.join();  // the box's end of the pipe is closed now
}
