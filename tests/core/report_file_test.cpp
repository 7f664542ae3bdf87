// The report's file a line at a time: each line goes in with its line end;
// a file whose last line a crash or another program left without its line
// end is made whole before the first line (a whole JSON object ended, a
// torn line cut off); a file removed or cut behind the station's back is
// noticed at the next line, which makes it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "station/StationReport.h"
#include "support/LoaderFixture.h"

namespace report_file_test {

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Put(const fs::path& path, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(path, std::ios::binary | std::ios::out | mode) << text;
}

const std::string kA = R"({"n":1})";
const std::string kB = R"({"n":2})";
const std::string kTorn = R"({"time":"2026-12)";

TEST(ReportFileTest, TheEndOfAReportIsMadeWholeBeforeItsFirstLine) {
    using Kind = ReportMend::Kind;
    struct Case {
        const char* name;
        std::optional<std::string> before;  // none: no file
        std::string after;
        Kind kind;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "", Kind::Whole, 0},
        {"empty", "", "", Kind::Whole, 0},
        {"whole lines", kA + "\n" + kB + "\n", kA + "\n" + kB + "\n", Kind::Whole, 0},
        {"torn after whole lines", kA + "\n" + kB + "\n" + kTorn, kA + "\n" + kB + "\n", Kind::Cut, kTorn.size()},
        {"torn, alone", kTorn, "", Kind::Cut, kTorn.size()},
        {"a whole object without its line end", kA + "\n" + kB, kA + "\n" + kB + "\n", Kind::Ended, 0},
        {"lines ended by CR LF, the last without LF", kA + "\r\n" + kB + "\r", kA + "\r\n" + kB + "\r\n",
         Kind::Ended, 0},
        {"JSON, but no object", kA + "\n[1,2]", kA + "\n", Kind::Cut, 5},
        {"torn, longer than a block", kA + "\n" + std::string(10000, 'x'), kA + "\n", Kind::Cut, 10000},
        {"no line end in a long file", std::string(9000, 'y'), "", Kind::Cut, 9000},
        {"a long object without its line end", kA + "\n{\"pad\":\"" + std::string(70000, 'z') + "\"}",
         kA + "\n", Kind::Cut, 70000 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path path = tmp.Path("report.jsonl");
        if (c.before) Put(path, *c.before);
        CReportAppender report(path.string());
        ReportMend mend;
        std::string error;
        ASSERT_TRUE(report.Mend(mend, error)) << error;
        EXPECT_EQ(mend.kind, c.kind);
        EXPECT_EQ(mend.bytes, c.bytes);
        EXPECT_EQ(Contents(path), c.after);
        // Whole now: the next mend has nothing to do, and a line goes in on its own.
        ASSERT_TRUE(CReportAppender(path.string()).Mend(mend, error)) << error;
        EXPECT_EQ(mend.kind, Kind::Whole);
        bool replaced = true;
        ASSERT_TRUE(report.Append(kA, replaced, error)) << error;
        EXPECT_FALSE(replaced);
        EXPECT_EQ(Contents(path), c.after + kA + "\n");
    }
}

// Line after line, with what others do to the file in between.
TEST(ReportFileTest, AFileRemovedOrCutSinceTheLastLineIsNoticed) {
    TempDir tmp;
    const fs::path path = tmp.Path("report.jsonl");
    const fs::path other = tmp.Path("other.jsonl");
    struct Step {
        const char* name;
        void (*before)(const fs::path& path, const fs::path& other);
        bool replaced;
        std::string contents;  // after the step's line
    };
    const auto nothing = [](const fs::path&, const fs::path&) {};
    const Step steps[] = {
        {"the first line", nothing, false, "1\n"},
        {"the second line", nothing, false, "1\n2\n"},
        {"removed", [](const fs::path& p, const fs::path&) { fs::remove(p); }, true, "3\n"},
        {"after the removal", nothing, false, "3\n4\n"},
        {"cut by another program", [](const fs::path& p, const fs::path&) { fs::resize_file(p, 2); }, true,
         "3\n5\n"},
        {"a line added by another program",
         [](const fs::path& p, const fs::path&) { Put(p, "x\n", std::ios::app); }, false, "3\n5\nx\n6\n"},
        {"replaced by a longer file",
         [](const fs::path& p, const fs::path& o) {
             Put(o, "a longer file than the report was\n");
             fs::rename(o, p);
         },
         true, "a longer file than the report was\n7\n"},
    };
    CReportAppender report(path.string());
    int line = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before(path, other);
        bool replaced = !step.replaced;
        std::string error;
        ASSERT_TRUE(report.Append(std::to_string(++line), replaced, error)) << error;
        EXPECT_EQ(replaced, step.replaced);
        EXPECT_EQ(Contents(path), step.contents);
    }
}

// Where no file can be: nothing written, nothing made, and the system's reason.
TEST(ReportFileTest, AReportThatCannotBeOpenedSaysWhy) {
    TempDir tmp;
    for (const fs::path& path : {tmp.Path("missing") / "report.jsonl", tmp.Path("")}) {
        SCOPED_TRACE(path.string());
        CReportAppender report(path.string());
        std::string error;
        bool replaced = false;
        EXPECT_FALSE(report.Append(kA, replaced, error));
        EXPECT_FALSE(error.empty());
        error.clear();
        ReportMend mend;
        EXPECT_FALSE(report.Mend(mend, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(fs::exists(tmp.Path("missing")));
}

}  // namespace

}  // namespace report_file_test
