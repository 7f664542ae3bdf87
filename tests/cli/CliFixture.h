// What the command line tests share: a temporary folder, an image in it and
// simulated boxes started in the test's own process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "core/LoaderWords.h"
#include "sim/CartBox.h"
#include "support/LoaderFixture.h"

class CliTest : public ::testing::Test {
protected:
    // Writes a patterned image of `size` bytes; its absolute path.
    std::string MakeImage(size_t size, const std::string& name = "image.bin") {
        image = Pattern(size, static_cast<uint32_t>(size));
        const auto path = tmp.Path(name);
        WriteFile(path, image);
        return std::filesystem::absolute(path).string();
    }

    // The command line runs in a process of its own: the box needs a line
    // that another process can open.
    std::unique_ptr<sim::CCartBox> StartBox(sim::Options options = {}) {
        options.link = sim::Link::PseudoTerminal;
        auto box = std::make_unique<sim::CCartBox>(std::move(options));
        EXPECT_TRUE(box->Start()) << box->Error();
        return box;
    }

    // A reason as the command line shows it in English (the tests run it in
    // English): what the log's line of `kind` means.
    static std::string English(LineKind kind, uint64_t number = 0) {
        return LineText(LineOf(kind, number), Language::English);
    }

    static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The cartridge starts with the image.
    bool Holds(const sim::CCartBox& box) const {
        const auto cartridge = box.Cartridge();
        return cartridge.size() >= image.size() &&
               std::equal(image.begin(), image.end(), cartridge.begin());
    }

    TempDir tmp;
    std::vector<uint8_t> image;
};
