// A TCP relay on 127.0.0.1 that holds every piece of data back for a fixed
// time in each direction: a network with that much latency between the
// loader and a serial device server, where tc's netem is not at hand.
#pragma once

#include <chrono>
#include <thread>

class CDelayProxy {
public:
    // Relays connections to 127.0.0.1:`targetPort`, each way `oneWay` late.
    CDelayProxy(int targetPort, std::chrono::milliseconds oneWay);
    ~CDelayProxy();
    CDelayProxy(const CDelayProxy&) = delete;
    CDelayProxy& operator=(const CDelayProxy&) = delete;

    int Port() const { return m_port; }

private:
    void Run();

    int m_targetPort;
    std::chrono::milliseconds m_oneWay;
    int m_listener = -1;
    int m_port = 0;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};
