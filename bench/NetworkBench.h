// What the network between the loader and a box costs each block: the
// download against a box paced at 115200 baud, on its pseudo-terminal as a
// serial line, then through Debian's ser2net on loopback as rfc2217://, then
// with round trips of 1, 5 and 20 ms added. The delay comes from netem on the
// loopback of a network namespace of the bench's own (root, ip and tc with
// netem); without them, from a relay in the bench that holds every byte half
// the round trip on its way each way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class NetworkPath {
    Serial,   // the pty, as a serial line
    Ser2net,  // ser2net on 127.0.0.1, rfc2217://
    Netem,    // the same in the bench's namespace, netem on its lo
    Relay,    // the same on 127.0.0.1 through the bench's delaying relay
};

struct NetworkRun {
    NetworkPath path = NetworkPath::Serial;
    uint32_t rttMs = 0;     // round trip added
    double msPerBlock = 0;  // from "擦除卡盒结束！" to "下载文件完毕！", per block
};

struct NetworkFigures {
    std::string error;
    uint32_t blocks = 0;
    std::vector<NetworkRun> runs;
    // Why netem was not used, empty when it was.
    std::string netemNote;
};

NetworkFigures MeasureNetwork(const std::vector<uint32_t>& rttsMs, uint32_t blocks);
void PrintNetwork(const NetworkFigures& figures);

}  // namespace bench
