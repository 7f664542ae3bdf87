// A small filesystem for the tests: a tmpfs of a given size, mounted in a
// mount namespace of its own that a child process holds (with a user
// namespace of its own when the tests do not run as root), so that nothing
// is left mounted on the machine. Every process of the machine reaches its
// files through that child's root: Path(). It fills up, turns read-only and
// writable again, and goes away with the child (Drop), as a share that is
// gone: Path() then names nothing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

class CSmallDisk {
public:
    // A tmpfs of `bytes` over `folder` (an empty folder that exists) in the
    // child's namespace; check Ready().
    CSmallDisk(const std::string& folder, size_t bytes);
    ~CSmallDisk();  // Drop()
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    bool Ready() const { return m_ready; }
    // Why it is not ready (no namespaces for this user, no tmpfs, ...).
    const std::string& Error() const { return m_error; }
    // The filesystem's root as any process reaches it: /proc/<child>/root<folder>.
    const std::string& Path() const { return m_path; }

    // Remounts it read-only, or writable again.
    bool SetReadOnly(bool readOnly);
    // A file of its own takes every block that is free ("filler"); Free
    // removes it.
    bool Fill();
    bool Free();
    // The child ends, and the filesystem with it.
    void Drop();

private:
    bool Ask(char command);

    pid_t m_child = -1;
    int m_commands = -1;  // to the child: 'r' read-only, 'w' writable
    int m_answers = -1;   // from the child: 0, or the errno of what failed
    bool m_ready = false;
    std::string m_path;
    std::string m_error;
};
