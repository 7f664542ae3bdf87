// Boxes on the network: a simulated box on a pseudo-terminal behind Debian's
// ser2net, started here on 127.0.0.1 with a configuration of the test's own,
// as telnet(rfc2217) and as raw tcp; cartloader-cli reaches it as
// rfc2217://127.0.0.1:N and socket://127.0.0.1:N.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "support/DelayRelay.h"
#include "support/Ser2net.h"
#include "core/Texts.h"
#include "sim/SwapPlan.h"

namespace cli_network_test {

namespace {

using namespace std::chrono_literals;

// Bytes that a telnet stream must carry with care: 0xFF alone, doubled, and
// before the bytes that would be commands (FA: SB, F0: SE, FB-FE: the verbs).
std::vector<uint8_t> TelnetHard(size_t size) {
    const uint8_t pattern[] = {0xFF, 0xFA, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFB, 0x01, 0xFF, 0xFE, 0x00, 0xFF};
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = i % 97 < 60 ? 0xFF : pattern[i % sizeof pattern];
    return bytes;
}

class CliNetworkTest : public CliTest {
protected:
    std::string MakeHardImage(size_t size) {
        image = TelnetHard(size);
        const auto path = tmp.Path("hard.bin");
        WriteFile(path, image);
        return path.string();
    }
};

TEST_F(CliNetworkTest, ProbeDownloadVerifyAndUploadThroughSer2net) {
    for (const bool rfc2217 : {true, false}) {
        SCOPED_TRACE(rfc2217 ? "telnet(rfc2217)" : "tcp");
        auto box = StartBox();
        const CSer2net server(kSer2netProgram, box->SlavePath(), rfc2217);
        ASSERT_TRUE(server.Up());

        const CliResult probe = RunCli({"probe", "--port", server.Name()});
        EXPECT_EQ(probe.status, 0) << probe.err;
        ASSERT_FALSE(probe.OutLines().empty());
        EXPECT_EQ(probe.OutLines()[0], text::kConnected);

        const std::string path = MakeHardImage(40 * 512 + 77);
        ASSERT_TRUE(server.WaitIdle());
        const CliResult download = RunCli({"download", path, "--verify", "--port", server.Name()});
        EXPECT_EQ(download.status, 0) << download.out << download.err;
        ASSERT_FALSE(download.OutLines().empty());
        EXPECT_EQ(download.OutLines().back(), "verify: ok (" + std::to_string(image.size()) + " bytes)");
        EXPECT_TRUE(Holds(*box));
        // The frames as the box took them: the probe's, then the
        // identification, the erase of 41 blocks, one data frame a block and
        // the first block again as the last (each with its 514 bytes whole),
        // and the read-back closed with 8F 01.
        // The probe's 3; 81 00, 84 00, 41 + 1 blocks, 88 00; the read-back's
        // 82 00, 8A 00, 20 more packets and 8F 01. ser2net may still be
        // passing the last on when the program has ended.
        const auto heads = AllFrameHeads(*box, 71);
        ASSERT_EQ(heads.size(), 71U) << ::testing::PrintToString(heads);
        EXPECT_EQ(std::vector<std::string>(heads.begin(), heads.begin() + 5),
                  (std::vector<std::string>{"80 00", "81 00", "8F 01", "81 00", "84 00 29 00"}));
        EXPECT_EQ(std::count(heads.begin(), heads.end(), "88 20 +514"), 41);
        EXPECT_EQ(std::count(heads.begin(), heads.end(), "89 20 +514"), 1);
        EXPECT_EQ(heads.back(), "8F 01");

        // A whole cartridge read back, byte for byte: a master card of 1 MiB
        // holding the image over and over.
        sim::Options master;
        master.card = sim::Card::Master;
        master.masterMiB = 1;
        master.cartridgePath = tmp.Path(rfc2217 ? "master-telnet.bin" : "master-tcp.bin").string();
        std::vector<uint8_t> contents;
        while (contents.size() < (size_t{1} << 20)) contents.insert(contents.end(), image.begin(), image.end());
        contents.resize(size_t{1} << 20);
        WriteFile(master.cartridgePath, contents);
        auto masterBox = StartBox(master);
        const CSer2net masterServer(kSer2netProgram, masterBox->SlavePath(), rfc2217);
        ASSERT_TRUE(masterServer.Up());
        const auto target = tmp.Path(rfc2217 ? "up-telnet.bin" : "up-tcp.bin");
        const CliResult upload = RunCli({"upload", target.string(), "--port", masterServer.Name()});
        EXPECT_EQ(upload.status, 0) << upload.out << upload.err;
        EXPECT_TRUE(ReadFile(target) == contents);
    }
}

// 20 ms of round trip between the loader and the server (a relay that holds
// each direction back 10 ms): every block waits for it, and the download and
// its verify still come out whole.
TEST_F(CliNetworkTest, ALatencyOfTheNetworkOnlySlowsTheTransfer) {
    auto box = StartBox();
    const CSer2net server(kSer2netProgram, box->SlavePath(), true);
    ASSERT_TRUE(server.Up());
    CDelayRelay network;
    std::string error;
    ASSERT_TRUE(network.Start(server.Port(), 10ms, error)) << error;
    const std::string path = MakeHardImage(32 * 512 + 5);
    const CliResult download = RunCli(
        {"download", path, "--verify", "--port", "rfc2217://127.0.0.1:" + std::to_string(network.Port())});
    EXPECT_EQ(download.status, 0) << download.out << download.err;
    ASSERT_FALSE(download.OutLines().empty());
    EXPECT_EQ(download.OutLines().back(), "verify: ok (" + std::to_string(image.size()) + " bytes)");
    EXPECT_TRUE(Holds(*box));
}

// The server gone in the middle (killed during the erase, during the data):
// the failure line of that phase and the abort line, as with a pulled cable.
TEST_F(CliNetworkTest, ServerKilledMidTransferEndsItWithThePhasesLine) {
    struct Case {
        const char* name;
        const char* frame;  // killed once the box has this frame
        const char* line;
    };
    const Case cases[] = {
        {"during the erase", "84", text::kEraseError},
        {"during the data", "88", text::kDownloadError},
    };
    const std::string path = MakeHardImage(200 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.paced = true;
        options.eraseMs = c.frame[1] == '4' ? 600000 : 0;
        auto box = StartBox(options);
        CSer2net server(kSer2netProgram, box->SlavePath(), true);
        ASSERT_TRUE(server.Up());
        CCliProcess cli({"download", path, "--port", server.Name()});
        ASSERT_TRUE(box->WaitForCommand(static_cast<uint8_t>(std::stoul(c.frame, nullptr, 16)), 60s));
        server.Kill();
        const CliResult result = cli.Wait();
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        const auto lines = result.OutLines();
        ASSERT_GE(lines.size(), 2U);
        EXPECT_EQ(lines[lines.size() - 2], c.line);
        EXPECT_EQ(lines.back(), text::kDownloadAborted);
    }
}

// The server restarted under a running station: the box shows unplugged
// while it is away, then the station connects again and writes the next
// cartridge. The second cartridge goes in only once the station is back and
// has seen the slot empty, so that none is written while the server is away,
// however slowly the test runs.
TEST_F(CliNetworkTest, StationComesBackWhenTheServerDoes) {
    sim::Options options;
    std::string error;
    // Each cartridge taken out a moment after the loader is done with it; the
    // second put in by the test (its step's day is never waited for).
    ASSERT_TRUE(sim::ParseSwaps("used+100ms:out,86400s:in,used+100ms:out", options.swaps, error)) << error;
    auto box = StartBox(options);
    auto server = std::make_unique<CSer2net>(kSer2netProgram, box->SlavePath(), true);
    ASSERT_TRUE(server->Up());
    const int port = server->Port();
    const std::string name = server->Name();
    CCliProcess station({"station", MakeHardImage(6 * 512), "--port", name});
    ASSERT_TRUE(station.WaitForErrLine(name + "  take out ✓", 60s));
    // The closing 88 00 has left the station, but may still be inside the
    // server: it is killed only once the box has it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline &&
           (box->Insertions().empty() || box->Insertions().front().downloads == 0)) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(box->Insertions().front().downloads, 1U);
    server->Kill();
    ASSERT_TRUE(station.WaitForErrLine(name + "  unplugged", 60s));
    server = std::make_unique<CSer2net>(kSer2netProgram, box->SlavePath(), true, port);
    ASSERT_TRUE(server->Up());
    // Back: the first cartridge is out (taken out before the server went, or
    // once the station has seen it again), and the slot is empty.
    ASSERT_TRUE(station.WaitForErrLine(name + "  put in", 60s));
    ASSERT_TRUE(box->RunNextSwap());
    ASSERT_TRUE(box->WaitSwapsDone(120s));
    station.Signal(SIGINT);
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 0) << result.err;
    const auto insertions = box->Insertions();
    ASSERT_EQ(insertions.size(), 2U);
    for (const sim::Insertion& insertion : insertions) EXPECT_EQ(insertion.downloads, 1U);
    EXPECT_TRUE(Contains(result.OutLines(), "  " + name + "  2 good, 0 failed")) << result.out;
}

// Servers that are not there, or do not speak RFC 2217: the open fails and
// says why.
TEST_F(CliNetworkTest, APortThatDoesNotOpenSaysWhy) {
    const int nobody = FreeLoopbackPort();
    // A server that takes the connection and never negotiates.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string silentName = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    struct Case {
        std::string port;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"rfc2217://127.0.0.1:" + std::to_string(nobody), 1,
         "cartloader-cli: cannot open rfc2217://127.0.0.1:" + std::to_string(nobody) + ": connection refused"},
        {"SOCKET://127.0.0.1:" + std::to_string(nobody), 1,
         "cartloader-cli: cannot open socket://127.0.0.1:" + std::to_string(nobody) + ": connection refused"},
        {silentName, 1, "cartloader-cli: cannot open " + silentName + ": the server did not answer the RFC 2217 negotiation"},
        {"rfc2217://127.0.0.1:70000", 2, ""},
        {"rfc2217://127.0.0.1", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const CliResult result = RunCli({"probe", "--port", c.port});
        EXPECT_EQ(result.status, c.status) << result.err;
        if (!c.err.empty()) {
            EXPECT_EQ(result.ErrLines(), std::vector<std::string>{c.err});
        }
    }
    ::close(silent);
}

}  // namespace

}  // namespace cli_network_test
