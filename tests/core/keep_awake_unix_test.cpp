// The sleep guard of a transfer asks logind over the system bus. A bus that
// takes the connection and never answers must hold up neither the start of
// the transfer (its first frame) nor its end (退出).
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/KeepAwake.h"
#include "support/LoaderFixture.h"

namespace keep_awake_unix_test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(KeepAwakeTest, AStalledBusHoldsUpNeitherTheStartNorTheEnd) {
    if (dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL) == nullptr) GTEST_SKIP() << "no libsystemd here";
    TempDir folder;
    const std::string path = folder.Path("bus").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1), 0);

    const Clock::time_point start = Clock::now();
    auto guard = std::make_unique<CKeepAwake>("a test");
    const Clock::duration made = Clock::now() - start;

    // The guard did ask: its connection comes in, and is never answered.
    pollfd asked{listener, POLLIN, 0};
    const bool connected = poll(&asked, 1, 60000) == 1;
    const int connection = connected ? accept(listener, nullptr, nullptr) : -1;
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");

    const Clock::time_point ending = Clock::now();
    guard.reset();
    const Clock::duration ended = Clock::now() - ending;

    EXPECT_TRUE(connected) << "the guard never asked the bus";
    // The bus's own bound is 25 s; a stalled bus must cost the transfer none of it.
    EXPECT_LT(made, 5s);
    EXPECT_LT(ended, 5s);
    if (connection >= 0) close(connection);
    close(listener);
}

}  // namespace

}  // namespace keep_awake_unix_test
