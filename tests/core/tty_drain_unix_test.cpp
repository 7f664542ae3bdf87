// The wait until a frame has left a tty: a device that never takes the bytes
// ends the wait at its bound, and a cancel ends it at once.
#include "serial/TtyDrain.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tty_drain_unix_test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

int NeverSent(int /*fd*/) {
    return 516;
}
int AllSent(int /*fd*/) {
    return 0;
}

class TtyDrainTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe2(wake_, O_CLOEXEC | O_NONBLOCK), 0); }
    void TearDown() override {
        close(wake_[0]);
        close(wake_[1]);
    }
    int wake_[2] = {-1, -1};
};

TEST_F(TtyDrainTest, EndsWhenTheQueueIsEmptyAtItsBoundOrAtACancel) {
    EXPECT_EQ(WaitUntilSent(-1, AllSent, wake_[0], NowMs() + 60000, 115200), DrainEnd::Sent);

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(WaitUntilSent(-1, NeverSent, wake_[0], NowMs() + 300, 115200), DrainEnd::GaveUp);
    const Clock::duration bounded = Clock::now() - start;
    EXPECT_GE(bounded, 290ms);
    EXPECT_LT(bounded, 10s);

    const Clock::time_point cutStart = Clock::now();
    DrainEnd end = DrainEnd::Sent;
    {
        std::jthread waiter([&] { end = WaitUntilSent(-1, NeverSent, wake_[0], NowMs() + 600000, 115200); });
        std::this_thread::sleep_for(100ms);
        const char byte = 1;
        ASSERT_EQ(write(wake_[1], &byte, 1), 1);
    }
    EXPECT_EQ(end, DrainEnd::Cancelled);
    // Well inside the ten minutes it would otherwise wait.
    EXPECT_LT(Clock::now() - cutStart, 30s);
}

}  // namespace

}  // namespace tty_drain_unix_test
