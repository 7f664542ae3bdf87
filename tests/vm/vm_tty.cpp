// vm_tty: the small tool the guest of the VM tests runs next to
// cartloader-cli, for what busybox cannot ask a tty.
//   vm_tty flags DEV          "lowlat=0|1 excl=0|1" (TIOCGSERIAL, TIOCGEXCL)
//   vm_tty open-as DEV UID    opens DEV as user UID: "open=ok" or "open=<errno name>"
//   vm_tty sigdfl CMD ARG...  runs CMD with SIGINT at its default (a shell's
//                             background job would ignore it)
//   vm_tty line               reads one command the host typed on the console
//                             (see Line)
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char* ErrnoName(int error) {
    switch (error) {
        case EBUSY: return "EBUSY";
        case EACCES: return "EACCES";
        case EPERM: return "EPERM";
        case ENOENT: return "ENOENT";
        case ENXIO: return "ENXIO";
        case ENODEV: return "ENODEV";
        case EIO: return "EIO";
        default: return "other";
    }
}

int Flags(const char* device) {
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::printf("open=%s\n", ErrnoName(errno));
        return 1;
    }
    serial_struct settings{};
    int exclusive = -1;
    const bool serial = ioctl(fd, TIOCGSERIAL, &settings) == 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) != 0) exclusive = -1;
    std::printf("lowlat=%d excl=%d\n", serial ? ((settings.flags & ASYNC_LOW_LATENCY) != 0 ? 1 : 0) : -1,
                exclusive);
    close(fd);
    return 0;
}

int OpenAs(const char* device, const char* uid) {
    const auto user = static_cast<uid_t>(std::strtoul(uid, nullptr, 10));
    if (setgid(user) != 0 || setuid(user) != 0) {
        std::perror("vm_tty: setuid");
        return 1;
    }
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    std::printf("open=%s\n", fd >= 0 ? "ok" : ErrnoName(errno));
    if (fd >= 0) close(fd);
    return 0;
}

// FNV-1a, 32 bits: the sum the host puts in front of each command.
std::uint32_t Sum(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// One line from the console, as the host types it: "<sum> <number> <command>",
// <sum> the FNV-1a of "<number> <command>" in 8 hex digits. Read a byte at a
// time, so what follows the line stays for the next reader. Prints
// "<number> <command>" and returns 0 when the line arrived whole; prints what
// arrived and returns 3 when it did not; returns 1 at the end of the input.
// (The shell's own read builtin throws away the part of a line it has read
// when a SIGCHLD from one of its background jobs interrupts it; this program
// has no children.)
int Line() {
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (line.empty()) return 1;
            break;
        }
        if (c == '\n') break;
        line += c;
    }
    bool whole = line.size() > 9 && line[8] == ' ';
    std::uint32_t sum = 0;
    for (std::size_t i = 0; whole && i < 8; ++i) {
        const char c = line[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        whole = digit >= 0;
        sum = sum << 4 | static_cast<std::uint32_t>(digit & 0xF);
    }
    whole = whole && sum == Sum(std::string_view(line).substr(9));
    const std::string_view shown = whole ? std::string_view(line).substr(9) : std::string_view(line);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return whole ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "flags" && argc == 3) return Flags(argv[2]);
    if (command == "open-as" && argc == 4) return OpenAs(argv[2], argv[3]);
    if (command == "line" && argc == 2) return Line();
    if (command == "sigdfl" && argc >= 3) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        execvp(argv[2], argv + 2);
        std::perror("vm_tty: exec");
        return 127;
    }
    std::fputs("usage: vm_tty flags DEV | open-as DEV UID | sigdfl CMD [ARG...] | line\n", stderr);
    return 2;
}
