// The search for boxes on a thread of its own (protocol/PortSearch.h): the
// ports of $CARTLOADER_SERIAL_DIR (links to simulated boxes on
// pseudo-terminals) asked, the answers posted from the search's thread and
// handed over only where the UI thread runs what was posted, one search at a
// time, and nothing delivered once the search is gone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/UiLoop.h"
#include "protocol/PortSearch.h"
#include "sim/CartBox.h"
#include "support/LoaderFixture.h"
#include "support/SerialFolder.h"
#include "support/SilentBox.h"

namespace port_search_unix_test {

namespace {

using namespace std::chrono_literals;

class PortSearchTest : public SerialFolderTest {
protected:
    // Posts to the test's UI loop, noting the thread each post came from.
    PostToUi Post() {
        return [this](std::function<void()> fn) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                postedFrom.push_back(std::this_thread::get_id());
            }
            loop.Post(std::move(fn));
        };
    }
    std::vector<std::thread::id> PostedFrom() {
        const std::lock_guard<std::mutex> lock(mutex);
        return postedFrom;
    }

    std::mutex mutex;
    std::vector<std::thread::id> postedFrom;
};

TEST_F(PortSearchTest, AnswersArePostedFromItsThreadAndDeliveredOnTheUiThread) {
    const std::string silent = Link(Silent(), "a-silent");
    const std::string first = Link({}, "b-box");
    const std::string second = Link({}, "c-box");
    const std::thread::id ui = std::this_thread::get_id();
    CPortSearch search(Post());
    std::optional<std::vector<PortAnswer>> answers;
    std::thread::id deliveredOn;
    ASSERT_TRUE(search.Start([&](const std::vector<PortAnswer>& found) {
        answers = found;
        deliveredOn = std::this_thread::get_id();
    }));
    // Start has returned; nothing comes before the UI thread runs what was posted.
    EXPECT_TRUE(search.Running());
    EXPECT_FALSE(search.Start([](const std::vector<PortAnswer>&) { ADD_FAILURE() << "a second search ran"; }));
    EXPECT_FALSE(answers.has_value());
    ASSERT_TRUE(loop.RunUntil([&] { return answers.has_value(); }, 60s));
    EXPECT_FALSE(search.Running());
    EXPECT_EQ(deliveredOn, ui);
    const std::vector<std::thread::id> posts = PostedFrom();
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_NE(posts[0], ui);

    ASSERT_EQ(answers->size(), 3U);
    EXPECT_EQ((*answers)[0].port, silent);
    EXPECT_FALSE((*answers)[0].answered);
    EXPECT_EQ((*answers)[0].opened, PortOpenResult::Opened);
    EXPECT_EQ((*answers)[0].reply, IO_TIMEOUT);
    EXPECT_EQ(AnsweringPorts(*answers), (std::vector<std::string>{first, second}));
    // Each box was asked once, and only that.
    for (const auto& box : boxes) {
        ASSERT_EQ(box->Frames().size(), 1U);
        EXPECT_EQ(box->Frames()[0].bytes, (std::vector<uint8_t>{0x80, 0x00}));
    }

    // The next search, once the first has answered.
    answers.reset();
    ASSERT_TRUE(search.Start([&](const std::vector<PortAnswer>& found) { answers = found; }));
    ASSERT_TRUE(loop.RunUntil([&] { return answers.has_value(); }, 60s));
    EXPECT_EQ(AnsweringPorts(*answers), (std::vector<std::string>{first, second}));
}

// The front end went away before the answers came (the window closed): the
// search's thread has ended, its post still runs, and delivers nothing.
TEST_F(PortSearchTest, ASearchThatIsGoneDeliversNothing) {
    Link(Silent(), "a-silent");
    bool delivered = false;
    {
        CPortSearch search(Post());
        ASSERT_TRUE(search.Start([&](const std::vector<PortAnswer>&) { delivered = true; }));
    }
    EXPECT_EQ(PostedFrom().size(), 1U);
    loop.RunPending();
    EXPECT_FALSE(delivered);
}

// No port present: the answers are none (the command line says "no serial
// devices found").
TEST_F(PortSearchTest, NoPortPresentGivesNoAnswers) {
    CPortSearch search(Post());
    std::optional<std::vector<PortAnswer>> answers;
    ASSERT_TRUE(search.Start([&](const std::vector<PortAnswer>& found) { answers = found; }));
    ASSERT_TRUE(loop.RunUntil([&] { return answers.has_value(); }, 60s));
    EXPECT_TRUE(answers->empty());
}

}  // namespace

}  // namespace port_search_unix_test
