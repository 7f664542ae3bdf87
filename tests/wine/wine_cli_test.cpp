// cartloader-cli.exe under wine against simulated boxes: the same commands,
// output and exit status as on Linux, UTF-8 paths with Chinese folder names,
// COM ports above 9, a fault of the box and Ctrl-C.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "BoxProcess.h"
#include "WinePrefix.h"
#include "support/Ser2net.h"
#include "support/TestCertificates.h"
#include "support/TlsFront.h"
#include "core/Texts.h"

namespace wine_cli_test {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    auto state = static_cast<uint32_t>(size);
    for (auto& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class WineCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cartloader-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        folder_ = root_ + "/卡盒 文件";
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Writes a patterned image of `size` bytes; its Windows path.
    std::string MakeImage(size_t size) {
        image_ = Pattern(size);
        std::ofstream out(folder_ + "/镜像.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image_.data()),
                  static_cast<std::streamsize>(image_.size()));
        return WindowsPath(folder_ + "/镜像.bin");
    }

    static ChildResult Cli(const std::vector<std::string>& args) {
        return RunChild(WineProgram(), WineCommand("cartloader-cli.exe", args));
    }

    std::string root_;
    std::string folder_;
    std::vector<uint8_t> image_;
};

TEST_F(WineCliTest, DownloadWithVerify) {
    struct Case {
        const char* name;
        size_t size;
        const char* port;  // as typed: COM12 above 9, in any case and in device form
        const char* sizeLine;
    };
    const Case cases[] = {
        {"three blocks", 1536, "COM12", "文件大小：1536Byte, 0.00M."},
        {"partial block", 700, R"(\\.\com12)", "文件大小：700Byte, 0.00M."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading back 2048 bytes is enough for these images.
        CWineBoxProcess box(12, {"--upload-counts", "64,64"});
        ASSERT_TRUE(box.Started());
        const std::string path = MakeImage(c.size);
        const ChildResult result = Cli({"download", path, "--port", c.port, "--verify"});
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");  // no progress line: standard error is no console
        EXPECT_EQ(result.out.find('\r'), std::string::npos);  // LF line ends
        const auto lines = result.OutLines();
        ASSERT_GE(lines.size(), 4U) << result.out;
        EXPECT_EQ(lines[0], text::kSeparator);
        EXPECT_EQ(lines[1], text::kDownloadFile + path);
        EXPECT_EQ(lines[2], c.sizeLine);
        EXPECT_EQ(lines[3].rfind(text::kFileDate, 0), 0U);
        EXPECT_TRUE(Contains(lines, text::kDownloadDone)) << result.out;
        EXPECT_EQ(lines.back(), "verify: ok (" + std::to_string(c.size) + " bytes)");
    }
}

// No box at all: --sim runs the simulated boxes inside the program, on
// in-process lines (Windows has no pseudo-terminals).
TEST_F(WineCliTest, SimulatedBoxesInTheProgram) {
    const std::string path = MakeImage(100000);
    const ChildResult same = Cli({"download", path, "--sim", "--verify"});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_TRUE(Contains(same.OutLines(), text::kDownloadDone)) << same.out;
    EXPECT_EQ(same.OutLines().back(), "verify: ok (100000 bytes)");

    const ChildResult corrupt =
        Cli({"download", path, "--sim", "--verify", "--sim-corrupt", "12345"});
    EXPECT_EQ(corrupt.status, 1) << corrupt.out << corrupt.err;
    EXPECT_EQ(corrupt.OutLines().back(), "verify: first difference at offset 12345 (0x3039)");

    // Two boxes at once, the second one silent: each line carries its box's
    // line (sim:1, sim:2), and the summary names the failure.
    const ChildResult gang = Cli({"download", path, "--sim", "--port", "COM1", "--port", "COM2",
                                  "--sim-fail-port", "2"});
    EXPECT_EQ(gang.status, 1) << gang.out << gang.err;
    const auto lines = gang.OutLines();
    EXPECT_TRUE(Contains(lines, std::string("[sim:1] ") + text::kDownloadDone)) << gang.out;
    EXPECT_TRUE(Contains(lines, std::string("[sim:2] ") + text::kIdentifyTimeout)) << gang.out;
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[lines.size() - 3], "summary:");
    // The summary in the operator's language: English under this prefix.
    EXPECT_TRUE(lines.back().ends_with("The box did not answer in time while identifying the cartridge!"))
        << lines.back();
}

TEST_F(WineCliTest, UploadReadsBackWhatWasDownloaded) {
    CWineBoxProcess box(5, {"--upload-counts", "64,64,3"});
    ASSERT_TRUE(box.Started());
    const std::string image = MakeImage(2096);  // 1024 + 1024 + 48 bytes
    ASSERT_EQ(Cli({"download", image, "--port", "COM5"}).status, 0);

    const std::string target = folder_ + "/上传.bin";
    const ChildResult result = Cli({"upload", WindowsPath(target), "--port", "com5"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(result.OutLines(), text::kUploadDone)) << result.out;
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, image_);
}

TEST_F(WineCliTest, FaultOfTheBoxEndsWithItsLineAndTheAbortFrame) {
    CWineBoxProcess box(5, {"--fault", "data:reply:A8:02@1"});  // the second block is refused
    ASSERT_TRUE(box.Started());
    const ChildResult result = Cli({"download", MakeImage(1536), "--port", "COM5"});
    EXPECT_EQ(result.status, 1);
    const auto lines = result.OutLines();
    ASSERT_GE(lines.size(), 2U) << result.out;
    EXPECT_EQ(lines[lines.size() - 2], text::kDownloadError);
    EXPECT_EQ(lines.back(), text::kDownloadAborted);
    ASSERT_TRUE(box.WaitForFrame("8F", 10s));
    EXPECT_EQ(box.Frames().back(), "8F 01");
}

// An answer to 81 00 or 82 00 that answers no first command (A8 00): the run
// fails with the reply handler's line, and the box is told 8F 01 twice, by the
// reply handler and by the transfer's ending.
TEST_F(WineCliTest, UnusableIdentificationAnswerStopsTheBoxTwice) {
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        CWineBoxProcess box(5, {"--fault", upload ? "identify-upload:reply:A8:00"
                                              : "identify-download:reply:A8:00"});
        ASSERT_TRUE(box.Started());
        const std::string target = folder_ + "/上传.bin";
        const ChildResult result = Cli({upload ? "upload" : "download",
                                         upload ? WindowsPath(target) : MakeImage(1536), "--port",
                                         "COM5"});
        EXPECT_EQ(result.status, 1);
        ASSERT_FALSE(result.OutLines().empty()) << result.out;
        EXPECT_EQ(result.OutLines().back(), text::kDataError);
        // The program has ended: its frames are on their way to the box.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (box.Frames().size() < 3 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(box.Frames(),
                  (std::vector<std::string>{upload ? "82 00" : "81 00", "8F 01", "8F 01"}));
        EXPECT_FALSE(fs::exists(target));
    }
}

// Ctrl-C, and the console window closed, the user logging off, the system
// shutting down (delivered as the console host does, or as Windows tells a
// program with windows, by console_event_win.exe): each stops the transfer,
// within the time Windows gives, with the exit status of the matching signal.
TEST_F(WineCliTest, CtrlCAndConsoleEventsStopTheTransfer) {
    struct Case {
        const char* name;
        const char* event;  // null: Ctrl-C
        bool upload;
        int status;
    };
    const Case cases[] = {
        {"Ctrl-C during the erase", nullptr, false, 130},
        {"Ctrl-C during an upload", nullptr, true, 130},
        {"console closed during an upload", "2", true, 129},
        {"log-off during the erase", "5", false, 143},
        {"shutdown during an upload", "6", true, 143},
        // What Windows does to a program with windows: the hidden session window.
        {"log-off told to the session window during the erase", "endsession", false, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The erase, and the paced upload of 4 MiB, outlast the test.
        CWineBoxProcess box(5, {"--erase-ms", "60000", "--paced"});
        ASSERT_TRUE(box.Started());
        const std::string target = folder_ + "/上传.bin";
        CChildProcess cli(WineProgram(), WineCommand("cartloader-cli.exe",
                                                     {c.upload ? "upload" : "download",
                                                      c.upload ? WindowsPath(target)
                                                               : MakeImage(size_t{100} * 1024),
                                                      "--port", "COM5"}));
        ASSERT_TRUE(cli.Started());
        ASSERT_TRUE(box.WaitForFrame(c.upload ? "8A" : "84", 60s));
        const auto sent = std::chrono::steady_clock::now();
        if (c.event == nullptr) {
            // Wine turns SIGINT into CTRL_C_EVENT for the console control handler.
            cli.Signal(SIGINT);
        } else {
            const ChildResult event = RunChild(
                WineProgram(), WineCommand("console_event_win.exe", {"cartloader-cli.exe", c.event}));
            ASSERT_EQ(event.status, 0) << event.err;
        }
        const ChildResult result = cli.Wait();
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        ASSERT_FALSE(result.OutLines().empty());
        EXPECT_EQ(result.OutLines().back(),
                  c.upload ? text::kUploadAborted : text::kDownloadAborted);
        ASSERT_TRUE(box.WaitForFrame("8F", 10s));
        EXPECT_EQ(box.Frames().back(), "8F 01");
        EXPECT_FALSE(fs::exists(target));
        // Nothing of the upload is left beside the target either.
        for (const auto& entry : fs::directory_iterator(folder_)) {
            EXPECT_NE(entry.path().filename().string().rfind("上传.bin", 0), 0U) << entry.path();
        }
        // Windows ends the process 5 s after a console event in any case; the
        // stop itself is quick (the margin is for wine on a busy machine).
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 30s);
    }
}

// A box behind ser2net on the host, reached over Winsock as RFC 2217 and as
// raw TCP: written and read back with 0xFF in every awkward place.
TEST_F(WineCliTest, DownloadThroughSer2netOnTheHost) {
    for (const bool rfc2217 : {true, false}) {
        SCOPED_TRACE(rfc2217 ? "rfc2217" : "socket");
        CWineBoxProcess box(21, {"--upload-counts", "64,64,64,64,64,64,64,64"});
        ASSERT_TRUE(box.Started());
        const CSer2net server(SER2NET_PROGRAM, ComLink(21), rfc2217);
        ASSERT_TRUE(server.Up());
        std::string bytes(5000, '\xFF');
        for (size_t i = 0; i < bytes.size(); i += 7) bytes.replace(i, 2, i % 2 == 0 ? "\xFF\xFA" : "\xFF\xF0");
        const std::string path = MakeImage(bytes.size());
        std::ofstream(folder_ + "/镜像.bin", std::ios::binary) << bytes;
        const ChildResult result = Cli({"download", path, "--port", server.Name(), "--verify"});
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const auto lines = result.OutLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "verify: ok (5000 bytes)");
        EXPECT_TRUE(box.WaitForFrame("8F 01", 10s));
    }
}

// The same box behind a TLS server on the host that requires a certificate
// of the line's authority, reached through Schannel: written and read back
// with ours; refused, before any frame, without it and when the server's
// certificate is not the line's.
TEST_F(WineCliTest, DownloadThroughATlsServerOnTheHost) {
    CTestAuthority line(OPENSSL_PROGRAM, root_, "line-ca");
    CTestAuthority other(OPENSSL_PROGRAM, root_, "other-ca");
    ASSERT_TRUE(line.Issue("box-server", "DNS:localhost,IP:127.0.0.1")) << line.Error();
    ASSERT_TRUE(line.Issue("station", "")) << line.Error();
    ASSERT_TRUE(other.Issue("rogue-server", "DNS:localhost,IP:127.0.0.1")) << other.Error();
    CWineBoxProcess box(21, {});
    ASSERT_TRUE(box.Started());
    const CSer2net server(SER2NET_PROGRAM, ComLink(21), true, 0, true);
    ASSERT_TRUE(server.Up());
    const CTlsFront rogue(SOCAT_PROGRAM, server.Port(), other.Cert("rogue-server"), other.Key("rogue-server"),
                          line.CaFile());
    const CTlsFront front(SOCAT_PROGRAM, server.Port(), line.Cert("box-server"), line.Key("box-server"),
                          line.CaFile());
    ASSERT_TRUE(rogue.Up() && front.Up());
    const std::string ca = "?ca=" + WindowsPath(line.CaFile());
    const std::string ours = ca + "&cert=" + WindowsPath(line.Cert("station")) + "&key=" + WindowsPath(line.Key("station"));
    const auto name = [](const CTlsFront& at, const std::string& settings) {
        return "rfc2217+tls://localhost:" + std::to_string(at.Port()) + settings;
    };

    struct Refusal {
        std::string port;
        std::string reason;
    };
    const Refusal refusals[] = {
        // Wine's Schannel does not say that the server asked for a certificate.
        {name(front, ca), "the server broke off the TLS handshake; it may require a client certificate (cert= and key=)"},
        {name(rogue, ours),
         "the server's certificate is signed by an unknown authority (not by " + WindowsPath(line.CaFile()) + ")"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.port);
        const ChildResult probe = Cli({"probe", "--port", refusal.port});
        EXPECT_EQ(probe.status, 1) << probe.out << probe.err;
        EXPECT_EQ(probe.ErrLines(),
                  std::vector<std::string>{"cartloader-cli: cannot open " + refusal.port + ": " + refusal.reason});
    }
    EXPECT_TRUE(box.Frames().empty());

    const std::string path = MakeImage(20 * 512 + 3);
    const ChildResult result = Cli({"download", path, "--port", name(front, ours), "--verify"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto lines = result.OutLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "verify: ok (" + std::to_string(image_.size()) + " bytes)");
    EXPECT_TRUE(box.WaitForFrame("8F 01", 10s));
}

TEST_F(WineCliTest, PortsListsTheComPortsOfThePrefix) {
    // Wine's device manager makes COMn of /dev/ttyS(n-1) where that exists.
    const ChildResult result = Cli({"ports"});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto lines = result.OutLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "serial devices:");
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        const std::string com = "COM" + std::to_string(n);
        const bool present = fs::exists("/dev/ttyS" + std::to_string(n - 1));
        const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line == "  " + com || line.rfind("  " + com + "  ", 0) == 0;
        });
        EXPECT_EQ(listed, present) << result.out;
        std::string mapping = com;
        mapping.append(R"( -> \\.\)").append(com);
        EXPECT_TRUE(Contains(lines, present ? mapping : mapping + "  (not present)")) << result.out;
    }
}

// --port auto and all look at every COM port of the prefix, ask each whether
// a box answers, and use those that do; the prefix's other COM ports answer
// nothing.
TEST_F(WineCliTest, AutoAndAllOverThePrefixsComPorts) {
    for (const int n : {7, 8, 9}) RegisterComPort(n, true);
    CWineBoxProcess first(7, {});
    CWineBoxProcess silent(8, {"--fault", "connect:noreply@all"});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(silent.Started());

    const ChildResult one = Cli({"probe", "--port", "auto"});
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_TRUE(Contains(one.OutLines(), text::kConnected)) << one.out;
    ASSERT_TRUE(first.WaitForFrame("8F", 10s));
    for (const std::string& frame : silent.Frames()) EXPECT_EQ(frame, "80 00");

    CWineBoxProcess second(9, {});
    ASSERT_TRUE(second.Started());
    const ChildResult several = Cli({"probe", "--port", "auto"});
    EXPECT_EQ(several.status, 1) << several.out << several.err;
    EXPECT_NE(several.err.find("--port auto: more than one box answers; tried "),
              std::string::npos)
        << several.err;
    for (const char* tried : {"COM7 (a box answers)", "COM8 (no answer)", "COM9 (a box answers)"}) {
        EXPECT_NE(several.err.find(tried), std::string::npos) << several.err;
    }

    const ChildResult all = Cli({"download", MakeImage(3000), "--port", "all", "--verify"});
    EXPECT_EQ(all.status, 0) << all.out << all.err;
    const auto lines = all.OutLines();
    ASSERT_GE(lines.size(), 3U) << all.out;
    EXPECT_EQ(lines[lines.size() - 3], "summary:");
    EXPECT_EQ(lines[lines.size() - 2], "  COM7  ok");
    EXPECT_EQ(lines[lines.size() - 1], "  COM9  ok");
    for (const std::string& frame : silent.Frames()) EXPECT_EQ(frame, "80 00");
    for (const int n : {7, 8, 9}) RegisterComPort(n, false);
}

// A port that does not open: the error line says why. (Wine lets a second
// program open a COM port that one holds, so "in use by another program" is
// left to a real Windows.)
TEST_F(WineCliTest, SaysWhyAPortDoesNotOpen) {
    const ChildResult missing = Cli({"probe", "--port", "COM200"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(R"(cannot open \\.\COM200: no such port)"), std::string::npos)
        << missing.err;
}

TEST_F(WineCliTest, BadUsageExitsWithTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"download"}, "cartloader-cli: IMAGE is missing (see cartloader-cli --help)\n"},
        {{"probe", "--port", "/dev/ttyS0"},
         "cartloader-cli: bad value '/dev/ttyS0' for --port (COM1 to COM255, or \\\\.\\COMn) "
         "(see cartloader-cli --help)\n"},
        {{"download", WindowsPath("/nonexistent/镜像.bin")},
         "cartloader-cli: cannot read image Z:\\nonexistent\\镜像.bin: no such file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ChildResult result = Cli(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.message);
    }
}

// The station of the Windows build on two simulated boxes in the program
// (in-process lines), an operator at each who swaps the cartridge a moment
// after the loader is done with it: --count ends it, every cartridge good,
// both boxes at work, the report in a folder with a Chinese name.
TEST_F(WineCliTest, StationOnTwoSimulatedBoxes) {
    const std::string report = folder_ + "/报告.jsonl";
    const ChildResult result =
        Cli({"station", MakeImage(2048), "--sim-boxes", "2", "--sim-swap",
             "used+100ms:out,500ms:in,loop", "--verify", "--count", "4", "--report",
             WindowsPath(report)});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto lines = result.OutLines();
    ASSERT_FALSE(lines.empty()) << result.out;
    EXPECT_TRUE(lines.back().ends_with("  4 good, 0 failed")) << lines.back();
    std::ifstream in(report);
    std::vector<std::string> entries;
    std::vector<std::string> ports;
    for (std::string line; std::getline(in, line);) {
        entries.push_back(line);
        const size_t at = line.find("\"port\":\"");
        ASSERT_NE(at, std::string::npos) << line;
        const std::string port = line.substr(at + 8, line.find('"', at + 8) - at - 8);
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
    }
    ASSERT_EQ(entries.size(), 4U) << result.err;
    for (const std::string& entry : entries) {
        EXPECT_NE(entry.find("\"result\":\"good\""), std::string::npos) << entry;
    }
    EXPECT_EQ(ports.size(), 2U);
    const auto events = result.ErrLines();
    for (const std::string& port : ports) {
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const std::string& line) {
            return line.starts_with(port + "  take out ✓  ");
        })) << result.err;
    }
}

}  // namespace

}  // namespace wine_cli_test
