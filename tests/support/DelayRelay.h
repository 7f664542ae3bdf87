// A TCP relay on 127.0.0.1 that joins its first connection to 127.0.0.1:PORT
// and holds every byte back for a fixed time on its way, each way: a network
// with that much latency between the loader and a serial device server, for
// where tc's netem cannot be had (the tests, the bench).
#pragma once

#include <chrono>
#include <string>
#include <thread>

class CDelayRelay {
public:
    CDelayRelay() = default;
    ~CDelayRelay();
    CDelayRelay(const CDelayRelay&) = delete;
    CDelayRelay& operator=(const CDelayRelay&) = delete;

    // Listens on a free port; false with the reason in `error`.
    bool Start(int target, std::chrono::microseconds oneWay, std::string& error);
    [[nodiscard]] int Port() const { return m_port; }

private:
    [[nodiscard]] int ConnectTarget() const;
    void Run();

    int m_target = 0;
    std::chrono::microseconds m_oneWay{0};
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
};
