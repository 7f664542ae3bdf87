/*
 * Builds a small certificate authority by running the openssl program. The constructor writes a
 * self-signed root, and Issue() makes a key and a request, then has the request signed with that
 * root. Each step goes through Run(), where the first failure stays in m_error and stops all later
 * steps.
 */
#include "support/TestCertificates.h"

#include <fstream>
#include <vector>

#include "support/ChildProcess.h"

namespace {

// RSA keys, which every TLS of ours takes for our own certificate (Windows'
// among them), not protected by a passphrase.
const std::vector<std::string> kNewKey = {"-newkey", "rsa:2048", "-nodes"};

}  // namespace

CTestAuthority::CTestAuthority(std::string openssl, std::filesystem::path folder, const std::string& name)
    : m_openssl(std::move(openssl)), m_folder(std::move(folder)), m_name(name) {
    std::vector<std::string> args = {"req", "-x509"};
    args.insert(args.end(), kNewKey.begin(), kNewKey.end());
    // Two days, one more than Issue() gives, so the root does not run out before what it signed.
    args.insert(args.end(), {"-keyout", Key(name), "-out", CaFile(), "-subj", "/CN=" + name, "-days", "2"});
    Run(args);
}

bool CTestAuthority::Issue(const std::string& name, const std::string& altName, bool expired) {
    const std::string request = File(name, ".csr");
    std::vector<std::string> args = {"req"};
    args.insert(args.end(), kNewKey.begin(), kNewKey.end());
    args.insert(args.end(), {"-keyout", Key(name), "-out", request, "-subj", "/CN=" + name});
    if (!Run(args)) return false;
    const std::string extensions = File(name, ".ext");
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(extensions) << (altName.empty() ? "extendedKeyUsage=clientAuth\n"
                                                  : "subjectAltName=" + altName + "\nextendedKeyUsage=serverAuth\n");
    // A day back: notAfter before now.
    return Run({"x509", "-req", "-in", request, "-CA", CaFile(), "-CAkey", Key(m_name), "-CAcreateserial", "-out",
                Cert(name), "-days", expired ? "-1" : "1", "-extfile", extensions});
}

bool CTestAuthority::Run(const std::vector<std::string>& args) {
    if (!m_error.empty()) return false;
    const ChildResult result = RunChild(m_openssl, args);
    // The prefix keeps m_error non-empty even when openssl printed nothing, which the return below
    // relies on.
    if (result.status != 0) m_error = "openssl " + args[0] + ": " + result.err;
    return m_error.empty();
}
