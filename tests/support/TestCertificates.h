// Certificates made for a test with the openssl program, in a folder of the
// test's: an authority, and certificates it signs for a server (for an
// address or a name) or a client, valid for a day or already expired.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class CTestAuthority {
public:
    // Makes the authority `name` (name.crt, name.key in `folder`); check Error().
    CTestAuthority(std::string openssl, std::filesystem::path folder, const std::string& name);

    // What went wrong; empty when all went well so far.
    const std::string& Error() const { return m_error; }
    std::string CaFile() const { return File(m_name, ".crt"); }

    // Signs a certificate `name` (name.crt, name.key) for `altName`
    // ("IP:127.0.0.1", "DNS:box.example"; empty: a client's). False, with
    // Error() saying why, when openssl fails.
    bool Issue(const std::string& name, const std::string& altName, bool expired = false);
    std::string Cert(const std::string& name) const { return File(name, ".crt"); }
    std::string Key(const std::string& name) const { return File(name, ".key"); }

private:
    std::string File(const std::string& name, const char* extension) const {
        return (m_folder / (name + extension)).string();
    }
    bool Run(const std::vector<std::string>& args);

    std::string m_openssl;
    std::filesystem::path m_folder;
    std::string m_name;
    std::string m_error;
};
