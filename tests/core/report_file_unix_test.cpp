// A line that the file system takes only in part leaves no part of itself
// behind: a file size limit (RLIMIT_FSIZE) stops a write where it lies, as
// the end of a full disk does, so the first write of the line goes out in
// part and the next one fails. The file then ends with the last whole line,
// and the line goes in whole once there is room.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "station/StationReport.h"
#include "support/LoaderFixture.h"

namespace report_file_unix_test {

namespace {

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Files of this process end at `bytes` while it lives; a write beyond is
// refused with EFBIG rather than ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &m_signal);
        getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit limit = m_limit;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_limit);
        sigaction(SIGXFSZ, &m_signal, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return m_set; }

private:
    rlimit m_limit{};
    struct sigaction m_signal {};
    bool m_set = false;
};

TEST(ReportFileUnixTest, ALineThatDoesNotGoInWholeLeavesNoPartBehind) {
    TempDir tmp;
    const auto path = tmp.Path("report.jsonl");
    CReportAppender report(path.string());
    const std::string first = R"({"n":1,"result":"good"})";
    const std::string line = R"({"n":2,"image":")" + std::string(300, 'i') + R"(","result":"good"})";
    bool replaced = false;
    std::string error;
    ASSERT_TRUE(report.Append(first, replaced, error)) << error;
    const std::string before = Contents(path);
    struct Case {
        const char* name;
        size_t room;  // bytes the file may grow by
    };
    const Case cases[] = {
        {"no room", 0},
        {"room for one byte", 1},
        {"room for half the line", line.size() / 2},
        {"room for all but the line end", line.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const FileSizeLimit limit(before.size() + c.room);
            ASSERT_TRUE(limit.Set());
            error.clear();
            EXPECT_FALSE(report.Append(line, replaced, error));
        }
        EXPECT_EQ(error, std::strerror(EFBIG));
        // The file still ends with its last whole line.
        EXPECT_EQ(Contents(path), before);
    }
    {
        const FileSizeLimit limit(before.size() + line.size() + 1);
        ASSERT_TRUE(limit.Set());
        ASSERT_TRUE(report.Append(line, replaced, error)) << error;
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(Contents(path), before + line + "\n");
}

}  // namespace

}  // namespace report_file_unix_test
