// A folder that stands for the machine's serial devices
// ($CARTLOADER_SERIAL_DIR), with simulated boxes on pseudo-terminals linked
// into it: what a search for boxes finds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/UiLoop.h"
#include "sim/CartBox.h"
#include "support/LoaderFixture.h"

class SerialFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tmp.Path("serial");
        std::filesystem::create_directories(folder);
        setenv("CARTLOADER_SERIAL_DIR", folder.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): no thread yet
    }
    void TearDown() override { unsetenv("CARTLOADER_SERIAL_DIR"); }  // NOLINT(concurrency-mt-unsafe)

    // A box on a pseudo-terminal, listed in the folder as `name`.
    std::string Link(sim::Options options, const std::string& name) {
        options.link = sim::Link::PseudoTerminal;
        boxes.push_back(std::make_unique<sim::CCartBox>(std::move(options)));
        EXPECT_TRUE(boxes.back()->Start()) << boxes.back()->Error();
        const std::filesystem::path link = folder / name;
        std::filesystem::create_symlink(boxes.back()->SlavePath(), link);
        return link.string();
    }

    TempDir tmp;
    std::filesystem::path folder;
    std::vector<std::unique_ptr<sim::CCartBox>> boxes;
    CUiLoop loop;
};
