// What the network between the loader and a box costs each block: the
// download against a box paced at 115200 baud, on its pseudo-terminal as a
// serial line, then through Debian's ser2net on loopback in each of the
// configurations of Ser2netConfigurations() (its default, and the one the
// README tells users to write), then, in the README's, with round trips of 1,
// 5 and 20 ms added. The delay comes from netem on the loopback of a network
// namespace of the bench's own (root, ip and tc with netem); without them,
// from a relay in the bench that holds every byte half the round trip on its
// way each way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// One way of setting ser2net up in front of the box: one row of the table.
// The connection is written as a ser2net.yaml of its own:
//
//   connection: &box
//     accepter: ACCEPTER,tcp,127.0.0.1,PORT
//     connector: serialdev,DEVICE,115200n81,local
//     options:
//       OPTION          (each of `options`)
//
// and the loader opens SCHEME://127.0.0.1:PORT.
struct Ser2netConfiguration {
    std::string row;         // the table's Path cell
    std::string accepter;    // the gensios in front of tcp, e.g. "telnet(rfc2217)"
    std::vector<std::string> options;  // lines under `options:`, e.g. "chardelay: false"
    std::string scheme;      // the loader's port name before "://", e.g. "rfc2217"
    bool readme = false;     // what the README tells users to write: the round trips use it
    // Further arguments of `cartloader-cli download` for this server.
    std::vector<std::string> loaderArgs{};
    // Called before the server starts, with a folder of the bench's own (keys
    // and certificates go there): may complete the entry; empty when it is
    // ready, else why the row cannot be measured.
    std::function<std::string(const std::string& folder, Ser2netConfiguration& self)> prepare{};
    // ser2net's accepter below the gensios: "tcp", or "tcp(nodelay)" behind TLS.
    std::string tcp = "tcp";
    // A TLS server (socat) in front of ser2net that requires the station's
    // certificate: its certificate, key and the authority of its clients
    // (set by `prepare`), and the settings the port's name gets after it.
    struct TlsFront {
        std::string cert;
        std::string key;
        std::string clients;
        std::string portSettings;  // "?ca=...&cert=...&key=..."
    };
    std::optional<TlsFront> tls{};
};

// The configurations measured, in the table's order.
std::vector<Ser2netConfiguration> Ser2netConfigurations();

enum class NetworkPath {
    Serial,   // the pty, as a serial line
    Ser2net,  // ser2net on 127.0.0.1 as one of the configurations
    Netem,    // the README's in the bench's namespace, netem on its lo
    Relay,    // the README's on 127.0.0.1 through the bench's delaying relay
};

struct NetworkRun {
    NetworkPath path = NetworkPath::Serial;
    std::string row;        // the configuration's row (the ser2net paths)
    uint32_t rttMs = 0;     // round trip added
    double msPerBlock = 0;  // from "擦除卡盒结束！" to "下载文件完毕！", per block
    std::string notMeasured;  // why not, for a configuration that could not be prepared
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
