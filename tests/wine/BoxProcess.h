// A simulated box (cartbox-sim) in a process of its own, its line linked as a
// COM port of the wine prefix, telling on its standard error every frame it
// takes in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

class CWineBoxProcess {
public:
    // Starts cartbox-sim with `args`, its pseudo-terminal linked as COM
    // `comNumber`. Check Started().
    CWineBoxProcess(int comNumber, const std::vector<std::string>& args);
    ~CWineBoxProcess();  // Stop()
    CWineBoxProcess(const CWineBoxProcess&) = delete;
    CWineBoxProcess& operator=(const CWineBoxProcess&) = delete;

    bool Started() const { return m_started; }
    // Waits until a frame that starts with `head` ("84", "8F 01") has come in.
    bool WaitForFrame(const std::string& head, std::chrono::milliseconds timeout);
    // The frames taken in so far, as cartbox-sim prints them ("8F 01").
    std::vector<std::string> Frames();
    // Ends the box and waits for it.
    void Stop();

private:
    void ReadLog();

    CChildProcess m_child;  // its output stays open: the box never writes into a closed pipe
    bool m_started = false;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_grown;
    std::string m_log;  // guarded by m_mutex
};
