// cartloader-cli in the operator's language: the station's live lines, its
// summary and the failures it shows, the help and the reasons of bad usage,
// once under a Chinese and once under an English locale; the report the same
// data in both.
#include <chrono>
#include <csignal>

#include "CliFixture.h"
#include "JsonLine.h"
#include "core/Texts.h"
#include "words/Columns.h"

namespace cli_language_test {

namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 180s;

struct Speaker {
    const char* name;
    std::vector<std::string> env;  // the locale variables, each set or cleared
    // What the terminal shows.
    const char* writing;
    const char* good;            // a box whose cartridge is written
    const char* refused;         // a box whose cartridge is not a sub-card, with the reason
    const char* summary;
    const char* total;
    const char* goodCounts;      // the counts after one good cartridge
    const char* refusedCounts;   // ... after one not written
    // The help and a reason of bad usage.
    const char* helpLine;
    const char* unknownCommand;
};

const Speaker kSpeakers[] = {
    {"Chinese",
     {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"},
     "正在写入  合格 0，失败 0",
     "请取卡 ✓  合格 1，失败 0",
     "请取卡 ✗ 此卡盒不是子卡,不支持下载功能！  合格 0，失败 0，未写入 1",
     "汇总：",
     "合计",
     "合格 1，失败 0",
     "合格 0，失败 0，未写入 1",
     "把 IMAGE 写入插入任一下载器的每个卡盒，直到停止",
     "cartloader-cli: 未知命令 'frob'（参见 cartloader-cli --help）"},
    {"English",
     {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"},
     "writing  0 good, 0 failed",
     "take out ✓  1 good, 0 failed",
     "take out ✗ This cartridge is not a sub-card: it cannot be written!  0 good, 0 failed, 1 not written",
     "summary:",
     "total",
     "1 good, 0 failed",
     "0 good, 0 failed, 1 not written",
     "write IMAGE into every cartridge put into any box, until stopped",
     "cartloader-cli: unknown command 'frob' (see cartloader-cli --help)"},
};

// The summary's last two lines, the box's and the total: the name, and the
// counts in one column after it, however wide the name is on a terminal.
void ExpectSummaryEnd(const std::vector<std::string>& lines, const Speaker& speaker, const std::string& counts) {
    ASSERT_GE(lines.size(), 3U);
    const std::string& box = lines[lines.size() - 2];
    const std::string& total = lines.back();
    EXPECT_EQ(lines[lines.size() - 3], speaker.summary);
    EXPECT_TRUE(total.starts_with(std::string("  ") + speaker.total + " ")) << total;
    EXPECT_TRUE(box.ends_with("  " + counts)) << box;
    EXPECT_TRUE(total.ends_with("  " + counts)) << total;
    EXPECT_EQ(Columns(box.substr(0, box.size() - counts.size())),
              Columns(total.substr(0, total.size() - counts.size())));
}

bool HasLineEndingWith(const std::vector<std::string>& lines, const std::string& end) {
    return std::any_of(lines.begin(), lines.end(), [&end](const std::string& line) { return line.ends_with(end); });
}

// A cartridge written: the states and the summary in the operator's language.
TEST_F(CliTest, StationSpeaksTheOperatorsLanguage) {
    const std::string path = MakeImage(1024);
    for (const Speaker& speaker : kSpeakers) {
        SCOPED_TRACE(speaker.name);
        const CliResult result = RunCli({"station", path, "--sim-boxes", "1", "--count", "1"}, speaker.env);
        EXPECT_EQ(result.status, 0) << result.err;
        const auto events = result.ErrLines();
        EXPECT_TRUE(HasLineEndingWith(events, speaker.writing)) << result.err;
        EXPECT_TRUE(HasLineEndingWith(events, speaker.good)) << result.err;
        ExpectSummaryEnd(result.OutLines(), speaker, speaker.goodCounts);
    }
}

// A cartridge not to write: the reason in the operator's language on the
// terminal; in the report the log's own line and the same kind in both.
TEST_F(CliTest, StationSaysWhyInTheOperatorsLanguageAndReportsTheSameKind) {
    const std::string path = MakeImage(1024);
    for (const Speaker& speaker : kSpeakers) {
        SCOPED_TRACE(speaker.name);
        const auto report = tmp.Path(std::string("loads-") + speaker.name + ".jsonl");
        CCliProcess station({"station", path, "--sim-boxes", "1", "--sim-card", "master:4", "--report",
                             report.string()},
                            speaker.env);
        ASSERT_TRUE(station.WaitForErrLine(speaker.refused, kGenerous));
        station.Signal(SIGINT);
        const CliResult result = station.Wait();
        ExpectSummaryEnd(result.OutLines(), speaker, speaker.refusedCounts);
        const auto entries = ReadReport(report);
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(Text(entries[0], "result"), "not written");
        EXPECT_EQ(Text(entries[0], "failure"), text::kNotSubCard);
        EXPECT_EQ(Text(entries[0], "failure_kind"), "not-child-cartridge");
    }
}

// The help and the reasons of bad usage in the operator's language, and
// --language before all of it, wherever it stands.
TEST_F(CliTest, HelpAndBadUsageInTheOperatorsLanguage) {
    for (const Speaker& speaker : kSpeakers) {
        SCOPED_TRACE(speaker.name);
        const CliResult help = RunCli({"station", "--help"}, speaker.env);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(speaker.helpLine), std::string::npos) << help.out;
        const CliResult bad = RunCli({"frob"}, speaker.env);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.ErrLines(), std::vector<std::string>{speaker.unknownCommand});
    }
    const std::vector<std::string> chineseDesktop = kSpeakers[0].env;
    const CliResult english = RunCli({"station", "--help", "--language", "en"}, chineseDesktop);
    EXPECT_NE(english.out.find(kSpeakers[1].helpLine), std::string::npos) << english.out;
    const CliResult chinese = RunCli({"--language=zh", "frob"}, kSpeakers[1].env);
    EXPECT_EQ(chinese.ErrLines(), std::vector<std::string>{kSpeakers[0].unknownCommand});
    const CliResult unknown = RunCli({"probe", "--language", "fr"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.ErrLines(),
              std::vector<std::string>{"cartloader-cli: bad value 'fr' for --language (zh or en) (see "
                                       "cartloader-cli --help)"});
}

}  // namespace

}  // namespace cli_language_test
