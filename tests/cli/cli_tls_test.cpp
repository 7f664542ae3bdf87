// Boxes that only the line's own stations reach: a simulated box behind
// Debian's ser2net, and in front of that a TLS server (socat) that requires a
// client certificate signed by the line's authority. cartloader-cli reaches
// it as rfc2217+tls:// and socket+tls://, with the certificates made here by
// openssl.
#include <memory>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "CliPrograms.h"
#include "support/Ser2net.h"
#include "support/TestCertificates.h"
#include "support/TlsFront.h"

namespace cli_tls_test {

namespace {

class CliTlsTest : public CliTest {
protected:
    void SetUp() override {
        line = std::make_unique<CTestAuthority>(kOpensslProgram, tmp.Path(""), "line-ca");
        other = std::make_unique<CTestAuthority>(kOpensslProgram, tmp.Path(""), "other-ca");
        ASSERT_TRUE(line->Issue("box-server", "IP:127.0.0.1")) << line->Error();
        ASSERT_TRUE(line->Issue("station", "")) << line->Error();
        ASSERT_TRUE(other->Error().empty()) << other->Error();
    }

    // A port name whose settings are `settings` ("" for none).
    static std::string Name(const char* scheme, const CTlsFront& front, const std::string& settings) {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(front.Port()) + settings;
    }
    // The line's authority and the station's own certificate.
    std::string Trusted() const {
        return "?ca=" + line->CaFile() + "&cert=" + line->Cert("station") + "&key=" + line->Key("station");
    }

    std::unique_ptr<CTestAuthority> line;
    std::unique_ptr<CTestAuthority> other;
};

TEST_F(CliTlsTest, DownloadWithVerifyAndUploadThroughATlsServerThatRequiresOurCertificate) {
    auto box = StartBox();
    const CSer2net server(kSer2netProgram, box->SlavePath(), true, 0, true);
    ASSERT_TRUE(server.Up());
    const CTlsFront front(kSocatProgram, server.Port(), line->Cert("box-server"), line->Key("box-server"),
                          line->CaFile());
    ASSERT_TRUE(front.Up());
    const std::string path = MakeImage(30 * 512 + 11);
    const CliResult download = RunCli({"download", path, "--verify", "--port", Name("rfc2217+tls", front, Trusted())});
    EXPECT_EQ(download.status, 0) << download.out << download.err;
    ASSERT_FALSE(download.OutLines().empty());
    EXPECT_EQ(download.OutLines().back(), "verify: ok (" + std::to_string(image.size()) + " bytes)");
    EXPECT_TRUE(Holds(*box));

    // A whole cartridge read back through a raw TCP port behind TLS.
    sim::Options master;
    master.card = sim::Card::Master;
    master.masterMiB = 1;
    master.cartridgePath = tmp.Path("master.bin").string();
    const std::vector<uint8_t> contents = Pattern(size_t{1} << 20, 77);
    WriteFile(master.cartridgePath, contents);
    auto masterBox = StartBox(master);
    const CSer2net rawServer(kSer2netProgram, masterBox->SlavePath(), false, 0, true);
    ASSERT_TRUE(rawServer.Up());
    const CTlsFront rawFront(kSocatProgram, rawServer.Port(), line->Cert("box-server"), line->Key("box-server"),
                             line->CaFile());
    ASSERT_TRUE(rawFront.Up());
    const auto target = tmp.Path("up.bin");
    const CliResult upload = RunCli({"upload", target.string(), "--port", Name("socket+tls", rawFront, Trusted())});
    EXPECT_EQ(upload.status, 0) << upload.out << upload.err;
    EXPECT_TRUE(ReadFile(target) == contents);
}

// Each refusal says why, and the box behind gets no frame.
TEST_F(CliTlsTest, ARefusedConnectionSaysWhyBeforeAnyFrame) {
    ASSERT_TRUE(other->Issue("rogue-server", "IP:127.0.0.1")) << other->Error();
    ASSERT_TRUE(other->Issue("stranger", "")) << other->Error();
    ASSERT_TRUE(line->Issue("named-server", "DNS:box.example")) << line->Error();
    ASSERT_TRUE(line->Issue("old-server", "IP:127.0.0.1", true)) << line->Error();
    auto box = StartBox();
    const CSer2net server(kSer2netProgram, box->SlavePath(), true, 0, true);
    ASSERT_TRUE(server.Up());

    struct Case {
        const char* what;
        const CTestAuthority* serverAuthority;
        const char* serverCert;
        std::string settings;
        std::string reason;
    };
    const std::string ca = "?ca=" + line->CaFile();
    const Case cases[] = {
        {"no certificate of ours", line.get(), "box-server", ca,
         "the server requires a client certificate (cert= and key=)"},
        {"ours signed by another authority", line.get(), "box-server",
         ca + "&cert=" + other->Cert("stranger") + "&key=" + other->Key("stranger"),
         "the server refused our certificate (tlsv1 alert unknown ca)"},
        {"the server's signed by another authority", other.get(), "rogue-server", Trusted(),
         "the server's certificate is signed by an unknown authority (not by " + line->CaFile() + ")"},
        {"the server's for another host", line.get(), "named-server", Trusted(),
         "the server's certificate is not for 127.0.0.1 (wrong host name)"},
        {"the server's expired", line.get(), "old-server", Trusted(), "the server's certificate has expired"},
        {"our key is not our certificate's", line.get(), "box-server",
         ca + "&cert=" + line->Cert("station") + "&key=" + line->Key("box-server"),
         "the private key " + line->Key("box-server") + " is not the one of " + line->Cert("station")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CTlsFront front(kSocatProgram, server.Port(), c.serverAuthority->Cert(c.serverCert),
                              c.serverAuthority->Key(c.serverCert), line->CaFile());
        ASSERT_TRUE(front.Up());
        const std::string name = Name("rfc2217+tls", front, c.settings);
        const CliResult probe = RunCli({"probe", "--port", name});
        EXPECT_EQ(probe.status, 1) << probe.out << probe.err;
        EXPECT_EQ(probe.ErrLines(), std::vector<std::string>{"cartloader-cli: cannot open " + name + ": " + c.reason});
    }
    EXPECT_TRUE(box->Frames().empty()) << ::testing::PrintToString(FrameHeads(box->Frames()));
}

// Settings that cannot be right are told before any connection.
TEST_F(CliTlsTest, SettingsThatCannotBeRightAreAUsageError) {
    const std::string cases[] = {
        "rfc2217://127.0.0.1:4000?ca=ca.pem",          // settings on a port without TLS
        "socket+tls://127.0.0.1:4000?ca=",             // a setting without its file
        "socket+tls://127.0.0.1:4000?cert=c.pem",      // a certificate without its key
        "socket+tls://127.0.0.1:4000?pin=1234",        // no such setting
        "rfc2217+tls://127.0.0.1:4000?ca=%zz",         // not an escape
    };
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        const CliResult probe = RunCli({"probe", "--port", name});
        EXPECT_EQ(probe.status, 2) << probe.err;
    }
}

}  // namespace

}  // namespace cli_tls_test
