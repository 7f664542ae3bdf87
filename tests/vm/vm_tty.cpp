// vm_tty: the small tool the guest of the VM tests runs next to
// cartloader-cli, for what busybox cannot ask a tty.
//   vm_tty flags DEV          "lowlat=0|1 excl=0|1" (TIOCGSERIAL, TIOCGEXCL)
//   vm_tty open-as DEV UID    opens DEV as user UID: "open=ok" or "open=<errno name>"
//   vm_tty sigdfl CMD ARG...  runs CMD with SIGINT at its default (a shell's
//                             background job would ignore it)
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "flags" && argc == 3) return Flags(argv[2]);
    if (command == "open-as" && argc == 4) return OpenAs(argv[2], argv[3]);
    if (command == "sigdfl" && argc >= 3) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        execvp(argv[2], argv + 2);
        std::perror("vm_tty: exec");
        return 127;
    }
    std::fputs("usage: vm_tty flags DEV | open-as DEV UID | sigdfl CMD [ARG...]\n", stderr);
    return 2;
}
