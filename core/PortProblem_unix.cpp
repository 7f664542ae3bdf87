// Why a tty does not open: the device is missing, another program holds it
// (its lock, or its exclusive use), or the user may not open it. The programs
// that hold it are found through the descriptor links under /proc, which show
// only what this user may see; the group that may open it, from the device.
// And how to lower an adapter's latency timer: its file under sysfs.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/PortProblem.h"
#include "core/PortWords.h"
#include "words/PortTexts.h"

namespace fs = std::filesystem;

namespace {

// At most this many holders are named.
constexpr size_t kHoldersNamed = 3;

bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "minicom (pid 1234)" for each other process with a descriptor on `device`.
std::vector<std::string> Holders(const fs::path& device) {
    std::vector<std::string> holders;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (fs::directory_iterator proc("/proc", error), end; !error && proc != end;
         proc.increment(error)) {
        const std::string pid = proc->path().filename().string();
        if (!IsNumber(pid) || pid == self) continue;
        std::error_code fdError;
        for (fs::directory_iterator fd(proc->path() / "fd", fdError), fdEnd;
             !fdError && fd != fdEnd; fd.increment(fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd->path(), linkError);
            if (linkError || target != device) continue;
            std::string name;
            std::ifstream(proc->path() / "comm") >> name;
            holders.push_back(Say(PortText::Holder, name.empty() ? std::string(Say(PortText::AProgram)) : name, pid));
            break;
        }
        if (holders.size() == kHoldersNamed) break;
    }
    return holders;
}

std::string InUse(const std::string& devicePath) {
    std::error_code error;
    const fs::path device = fs::canonical(devicePath, error);
    std::string text(Say(PortText::InUse));
    if (error) return text;
    const std::vector<std::string> holders = Holders(device);
    for (size_t i = 0; i < holders.size(); ++i) text += (i == 0 ? ": " : ", ") + holders[i];
    return text;
}

// The group that may open the device: its own group, unless that is root's;
// then the one Debian gives serial devices.
std::string DeviceGroup(gid_t gid) {
    if (gid != 0) {
        std::array<char, 4096> buffer{};
        group entry{};
        group* found = nullptr;
        if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->gr_name != nullptr) {
            return found->gr_name;
        }
    }
    return "dialout";
}

std::string NoPermission(const struct stat& st) {
    const std::string group = DeviceGroup(st.st_gid);
    return Say(PortText::NoPermission, group);
}

// The system's own words for an open that failed for a reason of its own.
std::string SystemReason(const std::string& devicePath) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::string(Say(PortText::CannotBeOpened));
    }
    return std::system_category().message(errno);
}

}  // namespace

std::string OpenFailureText(PortOpenResult result, const std::string& devicePath,
                            const std::string& reason) {
    if (!reason.empty()) return reason;
    switch (result) {
        case PortOpenResult::NoSuchPort:
            return std::string(Say(PortText::NoSuchDevice));
        case PortOpenResult::InUse:
            return InUse(devicePath);
        case PortOpenResult::NoPermission: {
            struct stat st {};
            (void)::stat(devicePath.c_str(), &st);
            return NoPermission(st);
        }
        case PortOpenResult::NotOpened:
            return SystemReason(devicePath);
        default:
            return OpenFailureBox(result);
    }
}

std::string SlowAdapterText(const std::string& portName, unsigned ms) {
    std::error_code error;
    const fs::path device = fs::canonical(DevicePathFor(portName), error);
    const std::string name = error ? portName : device.filename().string();
    return Say(PortText::SlowAdapterUnix, DevicePathFor(portName), ms, name);
}
