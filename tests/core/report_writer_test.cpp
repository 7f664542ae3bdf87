// The station's report on its own thread: lines that cannot be written (the
// report's folder is gone, as a share that went away) are kept in order and
// written once they can be, or go to another file that the operator names,
// the kept ones first; the front end hears once of each change; a flush
// answers once every line given before it was tried.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/UiLoop.h"
#include "station/ReportWriter.h"
#include "support/LoaderFixture.h"

namespace report_writer_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = ReportNews::Kind;

constexpr auto kGenerous = 120s;  // the waits end at the event

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Line(int n) {
    return R"({"n":)" + std::to_string(n) + "}";
}

class ReportWriterTest : public ::testing::Test {
protected:
    // A writer to `path` whose news is recorded.
    std::unique_ptr<CReportWriter> Writer(const fs::path& path) {
        auto writer = std::make_unique<CReportWriter>(path.string(), [this](std::function<void()> fn) {
            loop.Post(std::move(fn));
        });
        writer->Listen([this](const ReportNews& one) { news.push_back(one); });
        return writer;
    }
    bool NewsOf(Kind kind) const {
        return std::any_of(news.begin(), news.end(), [kind](const ReportNews& one) { return one.kind == kind; });
    }
    bool WaitFor(Kind kind) {
        return loop.RunUntil([&] { return NewsOf(kind); }, kGenerous);
    }
    // Waits until every line given so far was tried.
    bool Flushed(CReportWriter& writer) {
        bool done = false;
        writer.Flush([&done] { done = true; });
        return loop.RunUntil([&done] { return done; }, kGenerous);
    }
    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds;
        for (const ReportNews& one : news) kinds.push_back(one.kind);
        return kinds;
    }

    TempDir tmp;
    CUiLoop loop;
    std::vector<ReportNews> news;
};

TEST_F(ReportWriterTest, KeptLinesAreWrittenInOrderOnceTheFileCanBeWritten) {
    const fs::path share = tmp.Path("share");
    const fs::path path = share / "report.jsonl";
    auto writer = Writer(path);
    for (int n = 1; n <= 3; ++n) writer->Write(Line(n));
    ASSERT_TRUE(Flushed(*writer));
    EXPECT_TRUE(writer->Held());
    EXPECT_EQ(writer->Unwritten(), 3U);
    EXPECT_EQ(writer->UnwrittenLines(), (std::vector<std::string>{Line(1), Line(2), Line(3)}));
    ASSERT_EQ(news.size(), 1U);
    EXPECT_EQ(news[0].kind, Kind::Held);
    EXPECT_EQ(news[0].path, path.string());
    EXPECT_FALSE(news[0].reason.empty());
    EXPECT_EQ(news[0].reason, writer->Reason());
    // Tried again while held: said once.
    writer->Write(Line(4));
    ASSERT_TRUE(Flushed(*writer));
    EXPECT_EQ(writer->Unwritten(), 4U);
    EXPECT_EQ(news.size(), 1U);

    fs::create_directory(share);  // the share is back
    writer->TryAgainSoon();
    ASSERT_TRUE(WaitFor(Kind::Written));
    EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Held, Kind::Written}));
    EXPECT_EQ(news[1].lines, 4U);
    EXPECT_EQ(news[1].path, path.string());
    EXPECT_FALSE(writer->Held());
    EXPECT_EQ(writer->Unwritten(), 0U);
    writer->Write(Line(5));
    ASSERT_TRUE(Flushed(*writer));
    EXPECT_EQ(Contents(path), Line(1) + "\n" + Line(2) + "\n" + Line(3) + "\n" + Line(4) + "\n" + Line(5) + "\n");
}

// The operator names another file: the kept lines go there first, then
// every later one; a torn line at its end is cut off first.
TEST_F(ReportWriterTest, KeptLinesGoToTheFileTheOperatorNames) {
    const fs::path gone = tmp.Path("share") / "report.jsonl";
    const fs::path other = tmp.Path("other.jsonl");
    std::ofstream(other, std::ios::binary) << Line(0) << "\n" << R"({"time":"20)";
    auto writer = Writer(gone);
    writer->Write(Line(1));
    writer->Write(Line(2));
    ASSERT_TRUE(WaitFor(Kind::Held));
    writer->MoveTo(other.string());
    ASSERT_TRUE(WaitFor(Kind::Written));
    EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Held, Kind::Mended, Kind::Written}));
    EXPECT_EQ(news[1].path, other.string());
    EXPECT_EQ(news[1].bytes, 11U);
    EXPECT_EQ(news[2].lines, 2U);
    EXPECT_EQ(news[2].path, other.string());
    EXPECT_EQ(writer->Path(), other.string());
    writer->Write(Line(3));
    ASSERT_TRUE(Flushed(*writer));
    EXPECT_EQ(Contents(other), Line(0) + "\n" + Line(1) + "\n" + Line(2) + "\n" + Line(3) + "\n");
    EXPECT_FALSE(fs::exists(gone.parent_path()));
}

// Lines that no file takes stay with the writer, in order, for the front end
// to take (the terminal prints them, the window keeps them).
TEST_F(ReportWriterTest, AFlushAnswersWithTheLinesNoFileTook) {
    auto writer = Writer(tmp.Path("gone") / "report.jsonl");
    const fs::path path = tmp.Path("report.jsonl");
    auto good = Writer(path);
    for (int n = 1; n <= 3; ++n) {
        writer->Write(Line(n));
        good->Write(Line(n));
    }
    ASSERT_TRUE(Flushed(*writer));
    ASSERT_TRUE(Flushed(*good));
    EXPECT_EQ(writer->UnwrittenLines(), (std::vector<std::string>{Line(1), Line(2), Line(3)}));
    EXPECT_TRUE(good->UnwrittenLines().empty());
    EXPECT_FALSE(good->Held());
    EXPECT_EQ(Contents(path), Line(1) + "\n" + Line(2) + "\n" + Line(3) + "\n");
}

}  // namespace

}  // namespace report_writer_test
