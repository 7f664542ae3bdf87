/*
 * Measures how long one block of a download takes over a serial line, through ser2net in several
 * configurations, and with round-trip time added. For each measured row MeasureNetwork builds a
 * fresh chain from a simulated box to the port the loader dials, runs one command-line download
 * through it and appends a NetworkRun. The delay comes from netem in a private network namespace
 * when PrepareNetem can set one up, else from a relay in the bench. The serial row has to come
 * first, because PrintNetwork takes the front run as the base for the others.
 */
#include "bench/NetworkBench.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include "bench/BenchPrograms.h"
#include "bench/BenchUtil.h"
#include "core/LoaderWords.h"
#include "bench/BoxProcess.h"
#include "bench/WatchedProcess.h"
#include "support/ChildProcess.h"
#include "support/DelayRelay.h"
#include "support/TestCertificates.h"
#include "support/TlsFront.h"
#include "support/Ser2net.h"

namespace bench {

namespace {

// Line time of one block frame (516 bytes) and its reply (2 bytes) at
// 115200 baud, 10 bits a byte: no box on a serial line does a block faster.
constexpr double kLineMsPerBlock = (516.0 + 2.0) * 10.0 / 115200.0 * 1e3;
// A 4 MiB cartridge.
constexpr uint32_t kCartridgeBlocks = 8192;
// An upper bound only: the wait polls and returns as soon as the port listens.
constexpr auto kListenTimeout = std::chrono::seconds(10);
// Longest the download may print nothing (the lines come at its phases).
constexpr auto kQuietTimeout = std::chrono::seconds(60);

// A tool's path where Debian keeps it; empty when it is not there.
std::string FindTool(const std::string& name) {
    // Searches fixed folders and not PATH, which for an ordinary user often lacks the sbin ones.
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        std::string candidate = folder;
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// True while process `pid` sees something listening on 127.0.0.1:`port` in
// its own network namespace (its table of TCP sockets: looking does not open
// the device behind the port).
bool Listening(pid_t pid, int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        // 0A is the kernel's listening state; an open connection from the same address and port
        // has another state and does not count. The table's heading line fails the address
        // comparison.
        if (address == local && state == "0A") return true;
    }
    return false;
}

// Runs a command to its end: empty when it succeeded, else what it said.
std::string RunTool(const std::string& program, const std::vector<std::string>& args) {
    // Callers take an empty result as success, so a failure must always yield some text, in the
    // end the status number.
    const ChildResult result = RunChild(program, args);
    if (result.status == 0) return {};
    // Error output is preferred to standard output, and only its first line is kept because the
    // text ends up inside one-line messages: "Cannot open.\nTry again" becomes "Cannot open".
    std::string said = result.err.empty() ? result.out : result.err;
    const size_t newline = said.find('\n');
    if (newline != std::string::npos) said.resize(newline);
    while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.pop_back();
    return said.empty() ? program + " ended with status " + std::to_string(result.status) : said;
}

// Program and arguments are kept apart because running inside a namespace changes both: `ip`
// becomes the program and the real one moves into the arguments.
struct Command {
    std::string program;
    std::vector<std::string> args;
};

// A network namespace of the bench's own, with its loopback up, deleted when
// the object goes (ip netns del). The host's network is never touched: every
// command on links and queues runs inside it.
class CNamespace {
public:
    // The process id keeps two benches running at once from using the same name. Within one
    // process the name is the same each time, so only one such object can hold a namespace at a
    // time.
    explicit CNamespace(std::string ip)
        : m_ip(std::move(ip)), m_name("cartloader-bench-" + std::to_string(getpid())) {}
    ~CNamespace() {
        // Deletes only what this object added: after a failed add, the name may belong to
        // something else.
        if (m_made) RunTool(m_ip, {"netns", "del", m_name});
    }
    CNamespace(const CNamespace&) = delete;
    CNamespace& operator=(const CNamespace&) = delete;

    // Empty when it is there with lo up, else why not.
    std::string Make() {
        std::string error = RunTool(m_ip, {"netns", "add", m_name});
        if (!error.empty()) return "ip netns add: " + error;
        // Set directly after the add, so the destructor removes the namespace even when one of the
        // next steps fails.
        m_made = true;
        const Command up = Inside(m_ip, {"link", "set", "lo", "up"});
        error = RunTool(up.program, up.args);
        if (!error.empty()) return "ip link set lo up: " + error;
        // A second address on lo: with 127.0.0.1 alone, name lookups that
        // ask for configured addresses (AI_ADDRCONFIG, as ser2net's do) find
        // no IPv4 and fail even for "127.0.0.1".
        const Command second = Inside(m_ip, {"addr", "add", "127.0.0.2/32", "dev", "lo"});
        error = RunTool(second.program, second.args);
        return error.empty() ? error : "ip addr add: " + error;
    }
    // `program` with `args`, run inside by `ip netns exec`, which execs it:
    // the process started is the program itself.
    [[nodiscard]] Command Inside(const std::string& program,
                                 const std::vector<std::string>& args) const {
        // For `tc` with {"qdisc", "show"} this gives `ip netns exec NAME tc qdisc show`.
        Command command{m_ip, {"netns", "exec", m_name, program}};
        command.args.insert(command.args.end(), args.begin(), args.end());
        return command;
    }

private:
    std::string m_ip;
    std::string m_name;
    bool m_made = false;
};

// Without a namespace the command is passed through unchanged and runs on the host.
Command Where(const CNamespace* ns, const std::string& program,
              const std::vector<std::string>& args) {
    return ns != nullptr ? ns->Inside(program, args) : Command{program, args};
}

// The ser2net.yaml of `configuration` for the box's pty behind 127.0.0.1:`port`.
std::string Ser2netYaml(const Ser2netConfiguration& configuration, const std::string& device,
                        int port) {
    std::string yaml = "%YAML 1.1\n---\nconnection: &box\n";
    yaml += "  accepter: ";
    // The comma is added only together with an accepter, so an empty one leaves the tcp part first
    // in the line.
    if (!configuration.accepter.empty()) yaml += configuration.accepter + ",";
    yaml += configuration.tcp + ",127.0.0.1," + std::to_string(port) + "\n";
    yaml += "  connector: serialdev," + device + ",115200n81,local\n";
    if (!configuration.options.empty()) {
        yaml += "  options:\n";
        for (const std::string& option : configuration.options) yaml += "    " + option + "\n";
    }
    return yaml;
}

// ser2net in front of the box's pty, listening on 127.0.0.1 as
// `configuration` says, from a ser2net.yaml in `folder`; stopped when the
// object goes.
class CSer2netServer {
public:
    // Returns true only once the port is seen listening, so the caller can start a client right
    // away. On failure `error` says why, and if ser2net never listened it includes the whole YAML.
    bool Start(const CNamespace* ns, const std::string& program, const std::string& folder,
               const Ser2netConfiguration& configuration, const std::string& device,
               std::string& error) {
        m_port = FreeLoopbackPort();
        if (m_port == 0) {
            error = "no free port on 127.0.0.1";
            return false;
        }
        const std::string yaml = Ser2netYaml(configuration, device, m_port);
        // The port in the name keeps the rows' files apart in the shared folder; a port that comes
        // up again overwrites its old file.
        const std::string file = folder + "/ser2net-" + std::to_string(m_port) + ".yaml";
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the check below and before ser2net reads it.
        std::ofstream(file, std::ios::trunc) << yaml;
        if (!std::ifstream(file)) {
            error = "cannot write " + file;
            return false;
        }
        const Command command = Where(ns, program, {"-n", "-u", "-c", file});
        if (!m_process.Start(command.program, command.args, {}, error)) return false;
        const auto until = Clock::now() + kListenTimeout;
        while (m_process.Running() && Clock::now() < until) {
            // Works inside a namespace too: `ip netns exec` replaces itself with ser2net, so this
            // id is ser2net's own and its /proc entry shows the namespace's sockets.
            if (Listening(m_process.Pid(), m_port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Reached both when ser2net ended early and when the time ran out.
        error = "ser2net did not listen on 127.0.0.1:" + std::to_string(m_port) + " with\n" + yaml;
        m_process.Stop();
        return false;
    }
    [[nodiscard]] int Port() const { return m_port; }

private:
    CWatchedProcess m_process;
    int m_port = 0;
};

// One `cartloader-cli download` of `image` through `port`, run inside `ns`
// when there is one: milliseconds per block, < 0 on failure with the reason in
// `error`.
double DownloadOnce(const CNamespace* ns, const std::string& image, const std::string& port,
                    const std::vector<std::string>& loaderArgs, uint32_t blocks,
                    std::string& error) {
    std::vector<std::string> args{"download", image, "--port", port};
    args.insert(args.end(), loaderArgs.begin(), loaderArgs.end());
    const Command command = Where(ns, kCliProgram, args);
    CChildProcess cli(command.program, command.args, ChildSetup{});
    if (!cli.Started()) {
        error = cli.Error();
        return -1;
    }
    // A default time point stands for "line not seen" and is tested as such after the download.
    Clock::time_point t0{}, t1{};
    std::string line, lastLine;
    // The prefixes come from the loader's own wording, not from copies of the text here.
    const std::string eraseDone = LinePrefix(LineKind::EraseDone);
    const std::string downloadDone = LinePrefix(LineKind::DownloadDone);
    // Ends when the output closes or stays silent for kQuietTimeout. Times are taken as the lines
    // arrive here, so the erase before the first one is not counted.
    while (cli.ReadLine(CChildProcess::From::Out, line, kQuietTimeout)) {
        if (line.starts_with(eraseDone)) t0 = Clock::now();
        if (line.starts_with(downloadDone)) t1 = Clock::now();
        lastLine = line;
    }
    const ChildResult result = cli.Wait(std::chrono::seconds(10));
    // Exit status 0 is not enough: without both lines there is no interval to divide.
    if (result.status != 0 || t0 == Clock::time_point{} || t1 == Clock::time_point{}) {
        // Prefers the error output, else the last line printed, which shows how far the download
        // got.
        const std::string said = !result.err.empty() ? result.err : lastLine;
        error = "the download through " + port + " did not complete (status " +
                std::to_string(result.status) + (said.empty() ? "" : ": " + said) + ")";
        while (!error.empty() && error.back() == '\n') error.pop_back();
        return -1;
    }
    // 25 s between the two lines for 512 blocks give 48.8 ms a block. `blocks` must be the size of
    // the image and not zero.
    return SecondsBetween(t0, t1) * 1e3 / blocks;
}

// Whether netem can add the delay here: empty when it can (the namespace is
// made, with lo up), else why not.
std::string PrepareNetem(std::unique_ptr<CNamespace>& ns, const std::string& ip,
                         const std::string& tc) {
    // The reasons returned here do not fail the bench: they become the note that explains why the
    // relay is used.
    if (geteuid() != 0) return "the bench does not run as root";
    if (ip.empty() || tc.empty()) return "ip or tc is not installed (iproute2)";
    ns = std::make_unique<CNamespace>(ip);
    std::string error = ns->Make();
    if (error.empty()) {
        // A delay of 0 ms tries out whether netem works at all and already puts it at the root of
        // lo; MeasureNetwork later replaces it with each real delay.
        const Command netem =
            ns->Inside(tc, {"qdisc", "add", "dev", "lo", "root", "netem", "delay", "0ms"});
        error = RunTool(netem.program, netem.args);
        if (!error.empty()) error = "`tc qdisc add ... netem` says \"" + error + "\"";
    }
    // Dropping the object deletes a half-prepared namespace, and the null pointer is what makes
    // MeasureNetwork choose the relay.
    if (!error.empty()) ns.reset();
    return error;
}

std::string Minutes(double seconds) {
    // Rounded before it is split, so 119.6 s becomes "2 min 00 s" and not "1 min 60 s".
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
    return text;
}

// The certificates of the TLS row, made by openssl in the bench's folder: an
// authority, the server's for 127.0.0.1 and the station's.
std::string PrepareTls(const std::string& folder, Ser2netConfiguration& self) {
    // Both tools are checked before any certificate is made: openssl issues them here, socat
    // serves them later.
    const std::string openssl = FindTool("openssl");
    if (openssl.empty() || FindTool("socat").empty()) return "openssl or socat is not installed";
    CTestAuthority line(openssl, folder, "line-ca");
    if (!line.Issue("box-server", "IP:127.0.0.1") || !line.Issue("station", "")) return line.Error();
    // Setting `tls` is what makes the measuring put the TLS server in front of ser2net. The last
    // string is a query added to the port's address, which tells the loader which authority,
    // certificate and key to use.
    self.tls = Ser2netConfiguration::TlsFront{
        line.Cert("box-server"), line.Key("box-server"), line.CaFile(),
        "?ca=" + line.CaFile() + "&cert=" + line.Cert("station") + "&key=" + line.Key("station")};
    return {};
}

}  // namespace

// The rows are measured and printed in this order. The one marked `true` is reused for all the
// delayed rows, and PrepareTls runs only when its own row is reached.
std::vector<Ser2netConfiguration> Ser2netConfigurations() {
    return {
        {"ser2net `rfc2217://`, defaults", "telnet(rfc2217)", {}, "rfc2217"},
        {"ser2net `rfc2217://`, `chardelay: false` (README)", "telnet(rfc2217)",
         {"chardelay: false"}, "rfc2217", true},
        {"ser2net behind socat's TLS, `rfc2217+tls://` (README)", "telnet(rfc2217)", {"chardelay: false"},
         "rfc2217+tls", false, {}, PrepareTls, "tcp(nodelay)"},
    };
}

// A row that fails to run stops everything and leaves its reason in `error`, while a configuration
// that cannot be prepared only gets a "not measured" row.
NetworkFigures MeasureNetwork(const std::vector<uint32_t>& rttsMs, uint32_t blocks) {
    NetworkFigures figures;
    figures.blocks = blocks;
    const std::string ser2net = FindTool("ser2net");
    if (ser2net.empty()) {
        figures.error = "ser2net is not installed (Debian: apt-get install ser2net)";
        return figures;
    }
    CTempDir tmp;
    // The multiplication is done in size_t, so a large block count does not wrap in 32 bits.
    const std::string image = tmp.WriteFile("image.bin", Pattern(size_t{blocks} * kBlock));
    if (image.empty()) {
        figures.error = "cannot write the image";
        return figures;
    }
    // The YAML files and certificates go beside the image, so `tmp` has to live until the last row
    // is done.
    const std::string folder = image.substr(0, image.rfind('/'));
    // One row: a box of its own, ser2net in front of it as `configuration`
    // says unless `path` is the serial line, the delay, the download.
    const auto measure = [&](NetworkPath path, const Ser2netConfiguration* configuration,
                             uint32_t rttMs, const CNamespace* ns) {
        // The objects of the chain are destroyed in reverse order when the row ends: relay, TLS
        // server, ser2net and last the box, so the pty is there for as long as ser2net uses it.
        CBoxProcess box;
        if (!box.Start({"--paced"}, figures.error)) return false;
        // The serial row keeps this path; the others replace it with a network address.
        std::string port = box.SlavePath();
        std::vector<std::string> loaderArgs;
        CSer2netServer server;
        std::unique_ptr<CTlsFront> front;
        CDelayRelay relay;
        if (configuration != nullptr) {
            if (!server.Start(ns, ser2net, folder, *configuration, box.SlavePath(),
                              figures.error)) {
                return false;
            }
            // The port the loader will dial. Each stage put in front replaces it: with ser2net on
            // 4000 and the TLS server on 4001, the loader gets 4001.
            int at = server.Port();
            if (configuration->tls) {
                front = std::make_unique<CTlsFront>(FindTool("socat"), at, configuration->tls->cert,
                                                    configuration->tls->key, configuration->tls->clients);
                if (!front->Up()) {
                    figures.error = "socat's TLS server did not listen";
                    return false;
                }
                at = front->Port();
            }
            if (path == NetworkPath::Relay) {
                // Half the round trip in microseconds: 20 ms give 10000 for each direction.
                if (!relay.Start(server.Port(), std::chrono::microseconds(rttMs * 500),
                                 figures.error)) {
                    return false;
                }
                at = relay.Port();
            }
            port = configuration->scheme + "://127.0.0.1:" + std::to_string(at) +
                   (configuration->tls ? configuration->tls->portSettings : std::string());
            loaderArgs = configuration->loaderArgs;
        }
        // In a netem row the command line runs inside the namespace as ser2net does, since only
        // traffic on that loopback is delayed.
        const double ms = DownloadOnce(ns, image, port, loaderArgs, blocks, figures.error);
        if (ms < 0) return false;
        figures.runs.push_back(
            {path, configuration != nullptr ? configuration->row : std::string(), rttMs, ms, {}});
        return true;
    };
    if (!measure(NetworkPath::Serial, nullptr, 0, nullptr)) return figures;
    std::vector<Ser2netConfiguration> configurations = Ser2netConfigurations();
    const Ser2netConfiguration* readme = nullptr;
    // Not const, because `prepare` writes the TLS settings into the configuration that is measured
    // next.
    for (Ser2netConfiguration& configuration : configurations) {
        if (configuration.prepare) {
            const std::string why = configuration.prepare(folder, configuration);
            if (!why.empty()) {
                // The time of 0 is never used in a calculation: PrintNetwork skips such a row
                // before it divides.
                figures.runs.push_back({NetworkPath::Ser2net, configuration.row, 0, 0, why});
                continue;
            }
        }
        if (!measure(NetworkPath::Ser2net, &configuration, 0, nullptr)) return figures;
        // Points into `configurations`, which must not grow or shrink while the delayed rows use
        // it.
        if (configuration.readme) readme = &configuration;
    }
    if (readme == nullptr) return figures;
    std::unique_ptr<CNamespace> ns;
    // The note is empty exactly when `ns` is set. PrintNetwork tells from it which way of adding
    // the delay to describe.
    figures.netemNote = PrepareNetem(ns, FindTool("ip"), FindTool("tc"));
    for (const uint32_t rtt : rttsMs) {
        if (ns) {
            // Half the round trip on lo each way.
            const Command delay =
                ns->Inside(FindTool("tc"), {"qdisc", "replace", "dev", "lo", "root", "netem",
                                            "delay", std::to_string(rtt * 500) + "us"});
            const std::string error = RunTool(delay.program, delay.args);
            // Going on would measure this row with the previous delay under the new label.
            if (!error.empty()) {
                figures.error = "tc qdisc replace ... netem: " + error;
                return figures;
            }
        }
        // With the relay `ns` is null, so the same call runs ser2net and the command line on the
        // host.
        if (!measure(ns ? NetworkPath::Netem : NetworkPath::Relay, readme, rtt, ns.get())) {
            return figures;
        }
    }
    return figures;
}

void PrintNetwork(const NetworkFigures& f) {
    std::printf("### 10. A box on the network: per-block time against the round-trip time\n\n");
    // Rows measured before a failure are not printed, only the reason.
    if (!f.error.empty()) {
        std::printf("FAILED: %s\n\n", f.error.c_str());
        return;
    }
    const bool relayed = !f.netemNote.empty();
    std::printf(
        "`cartbox-sim --paced` (separate process) and `cartloader-cli download` of %u blocks:\n"
        "on the box's pseudo-terminal as a serial line, then through Debian's ser2net on\n"
        "127.0.0.1 in each configuration below (a ser2net.yaml as the README's, one\n"
        "connection), then in the README's (`options: chardelay: false`) with round trips\n"
        "added %s.\n"
        "Per block from \"擦除卡盒结束！\" to \"下载文件完毕！\"; the line time of a block frame\n"
        "and its reply at 115200 baud, the bound of a serial line, is %.2f ms. The 4 MiB\n"
        "column is %u blocks at the row's rate, the erase not counted.\n\n",
        f.blocks,
        relayed ? "by a relay in the bench in front of ser2net that holds every byte half the\n"
                  "round trip on its way, each way"
                : "by netem on the loopback of a network namespace of the bench's own (half\n"
                  "the round trip each way; ser2net and the cli inside it)",
        kLineMsPerBlock, kCartridgeBlocks);
    if (relayed) {
        std::printf(
            "Round trips added by netem: not measured: needs root and tc with netem\n"
            "(here: %s); the relay stands in for it.\n\n",
            f.netemNote.c_str());
    }
    // The serial line's time, as the front run; each row's added time is its difference from this,
    // so the serial row itself shows +0.00.
    const double base = f.runs.empty() ? 0 : f.runs.front().msPerBlock;
    std::printf(
        "| Path | RTT added | Per block | Added per block (vs. the serial line) | Share of the "
        "line-rate bound | A 4 MiB cartridge |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const NetworkRun& run : f.runs) {
        std::string path = run.row;
        // The serial run has no configuration and therefore an empty row name.
        if (run.path == NetworkPath::Serial) path = "serial line (the pty)";
        if (run.path == NetworkPath::Netem) path += ", netem";
        if (run.path == NetworkPath::Relay) path += ", relay";
        const std::string rtt =
            run.path == NetworkPath::Serial ? "–" : std::to_string(run.rttMs) + " ms";
        if (!run.notMeasured.empty()) {
            std::printf("| %s | | not measured: %s | | | |\n", path.c_str(),
                        run.notMeasured.c_str());
            continue;
        }
        // For 50 ms a block the share is 44.97 / 50, printed as 90 %, and a cartridge takes 50 *
        // 8192 / 1000 = 409.6 s, printed as "6 min 50 s".
        std::printf("| %s | %s | %.2f ms | %+.2f ms | %.0f %% | %s |\n", path.c_str(), rtt.c_str(),
                    run.msPerBlock, run.msPerBlock - base, kLineMsPerBlock / run.msPerBlock * 100,
                    Minutes(run.msPerBlock * kCartridgeBlocks / 1e3).c_str());
    }
    // Each of the 8192 blocks waits for its own reply, so one more millisecond of round trip costs
    // 8192 ms, printed as 8.2 s.
    std::printf(
        "\nStop-and-wait pays one round trip a block (each millisecond of it adds %.1f s to a\n"
        "4 MiB cartridge), so ser2net belongs next to the boxes; the loader's PC may be far\n"
        "from them only where the round trip is small.\n\n",
        kCartridgeBlocks / 1e3);
}

}  // namespace bench
