// Cartridges put into the simulated box and taken out on a schedule: the
// schedule's text, and what the loader sees of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/Texts.h"
#include "sim/SwapPlan.h"
#include "support/LoaderFixture.h"

namespace swap_plan_test {

namespace {

using namespace std::chrono_literals;

TEST(SwapPlanTest, ParsesSchedules) {
    struct Case {
        const char* text;
        bool ok;
        size_t steps;
        bool loop;
    };
    const Case cases[] = {
        {"3s:out,1s:in", true, 2, false},
        {"used:out,0s:in,loop", true, 2, true},
        {"used+1.5s:out,250ms:in:sub64,2s:out,0ms:in:master:32", true, 4, false},
        {"1s:in:unsupported", true, 1, false},
        {"seen+2s:out,0s:in,loop", true, 2, true},
        {"seen:out", false, 0, false},
        {"", false, 0, false},
        {"loop", false, 0, false},
        {"3s:out,loop,1s:in", false, 0, false},
        {"0s:out,0s:in,loop", false, 0, false},  // would never wait
        {"3:out", false, 0, false},
        {"-1s:out", false, 0, false},
        {"3s:gone", false, 0, false},
        {"3s:in:none", false, 0, false},
        {"used-1s:out", false, 0, false},
        {"3s:out,", false, 0, false},
        {"2d:out", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sim::Swaps swaps;
        std::string error;
        EXPECT_EQ(sim::ParseSwaps(c.text, swaps, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(swaps.steps.size(), c.steps);
        EXPECT_EQ(swaps.loop, c.loop);
    }
    sim::Swaps swaps;
    std::string error;
    ASSERT_TRUE(sim::ParseSwaps("used+1.5s:out,250ms:in:master:40", swaps, error));
    EXPECT_TRUE(swaps.steps[0].afterUse);
    EXPECT_EQ(swaps.steps[0].delay, 1500ms);
    EXPECT_FALSE(swaps.steps[0].insert);
    EXPECT_FALSE(swaps.steps[1].afterUse);
    EXPECT_EQ(swaps.steps[1].delay, 250ms);
    EXPECT_TRUE(swaps.steps[1].insert);
    EXPECT_FALSE(swaps.steps[1].ownKind);
    EXPECT_EQ(swaps.steps[1].card, sim::Card::Master);
    EXPECT_EQ(swaps.steps[1].masterMiB, 40U);
}

// A written cartridge is taken out when the loader next asks, before the
// answer; the new one is there for the question after.
TEST(SwapPlanTest, UsedCartridgeLeavesOnTheNextQuestion) {
    sim::Options options;
    std::string error;
    ASSERT_TRUE(sim::ParseSwaps("used:out,0s:in:sub64", options.swaps, error)) << error;
    Rig rig(WithTestLink(options));
    ASSERT_TRUE(rig.Ready());

    // Asking about a cartridge that was never written does not use it.
    EXPECT_TRUE(rig.loader->IdentifyCartridge());
    EXPECT_TRUE(rig.loader->IdentifyCartridge());
    EXPECT_EQ(rig.loader->CardType(), 1);

    TempDir tmp;
    const auto image = tmp.Path("image.bin");
    WriteFile(image, Pattern(3 * 512));
    rig.Answer(image);
    rig.loader->OnOpenFile();
    rig.loader->OnDownload();
    ASSERT_TRUE(rig.RunToIdle());
    ASSERT_EQ(rig.loader->Outcome().end, TransferEnd::Completed);

    EXPECT_FALSE(rig.loader->IdentifyCartridge());
    EXPECT_EQ(rig.loader->Outcome().line, text::kNoCard);
    ASSERT_TRUE(rig.box.WaitSwapsDone(30s));
    EXPECT_TRUE(rig.loader->IdentifyCartridge());
    EXPECT_EQ(rig.loader->CardType(), 2);

    const auto insertions = rig.box.Insertions();
    ASSERT_EQ(insertions.size(), 2U);
    EXPECT_EQ(insertions[0].card, sim::Card::Sub32);
    EXPECT_EQ(insertions[0].erases, 1U);
    EXPECT_EQ(insertions[0].downloads, 1U);
    EXPECT_TRUE(insertions[0].removed);
    EXPECT_EQ(insertions[1].card, sim::Card::Sub64);
    EXPECT_EQ(insertions[1].erases, 0U);
    EXPECT_FALSE(insertions[1].removed);
    EXPECT_EQ(rig.box.Capacity(), 8U << 20);
}

// Timed steps run without the loader: an empty box gets a cartridge.
TEST(SwapPlanTest, TimedStepsRunOnTheirOwn) {
    sim::Options options;
    options.card = sim::Card::None;
    std::string error;
    ASSERT_TRUE(sim::ParseSwaps("50ms:in:master:16", options.swaps, error)) << error;
    Rig rig(WithTestLink(options));
    ASSERT_TRUE(rig.Ready());
    EXPECT_TRUE(rig.box.Insertions().empty());
    ASSERT_TRUE(rig.box.WaitSwapsDone(30s));
    EXPECT_FALSE(rig.loader->IdentifyCartridge());
    EXPECT_EQ(rig.loader->Outcome().line, text::kNotSubCard);
    EXPECT_EQ(rig.box.Capacity(), 16U << 20);
}

// A box that runs for a shift (the programs' simulated boxes) keeps no frame
// and remembers only the cartridge in it, however many went through it.
TEST(SwapPlanTest, ShiftBoxKeepsOnlyTheCartridgeInIt) {
    sim::Options options;
    options.keepHistory = false;
    std::string error;
    ASSERT_TRUE(sim::ParseSwaps("used:out,0s:in:sub64,loop", options.swaps, error)) << error;
    Rig rig(WithTestLink(options));
    ASSERT_TRUE(rig.Ready());
    TempDir tmp;
    const auto image = tmp.Path("image.bin");
    WriteFile(image, Pattern(512));
    rig.Answer(image);
    rig.loader->OnOpenFile();
    for (int cartridge = 0; cartridge < 3; ++cartridge) {
        SCOPED_TRACE("cartridge " + std::to_string(cartridge + 1));
        rig.loader->OnDownload();
        ASSERT_TRUE(rig.RunToIdle());
        ASSERT_EQ(rig.loader->Outcome().end, TransferEnd::Completed);
        // Taken out as the loader asks, the next one in right after.
        EXPECT_FALSE(rig.loader->IdentifyCartridge());
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!rig.loader->IdentifyCartridge() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(rig.loader->CardType(), 2);
    }
    const auto insertions = rig.box.Insertions();
    ASSERT_EQ(insertions.size(), 1U);
    EXPECT_EQ(insertions[0].card, sim::Card::Sub64);
    EXPECT_EQ(insertions[0].erases, 0U);
    EXPECT_FALSE(insertions[0].removed);
    EXPECT_TRUE(rig.box.Frames().empty());
    // In the memory of the written one before it, and erased all the same.
    const std::vector<uint8_t> cartridge = rig.box.Cartridge();
    ASSERT_EQ(cartridge.size(), 8U << 20);
    EXPECT_EQ(std::count(cartridge.begin(), cartridge.end(), uint8_t{0xFF}),
              static_cast<std::ptrdiff_t>(cartridge.size()));
}

}  // namespace

}  // namespace swap_plan_test
