// Why something failed, in either language: every line of the loader has an
// English meaning, every failure a kind that the report keeps whatever the
// language, and in Chinese the operator reads the log's own line.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/Failure.h"
#include "core/LineMeanings.h"
#include "core/LoaderWords.h"
#include "core/Texts.h"
#include "core/WriteRun.h"
#include "support/ScopedLanguage.h"

namespace failure_words_test {

namespace {

bool HasChinese(const std::string& text) {
    // Every CJK character is three bytes in UTF-8 with a lead byte from 0xE3 to 0xE9.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xE3 && byte <= 0xE9) return true;
    }
    return false;
}

bool IsToken(std::string_view token) {
    if (token.empty() || token.front() == '-' || token.back() == '-') return false;
    for (const char c : token) {
        if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
    }
    return true;
}

LogLine Sample(LineKind kind) {
    return LogLine{kind, 2, 1700000000, "/data/game.bin"};
}

TEST(FailureWordsTest, EveryLineOfTheLoaderHasAnEnglishMeaning) {
    for (size_t i = 1; i < kLineKindCount; ++i) {
        const auto kind = static_cast<LineKind>(i);
        SCOPED_TRACE(i);
        const LogLine line = Sample(kind);
        const std::string english = LineText(line, Language::English);
        EXPECT_FALSE(english.empty());
        EXPECT_FALSE(HasChinese(english)) << english;
        EXPECT_EQ(LineText(line, Language::Chinese), LineText(line));
    }
}

// Each failure names its kind once: the tokens are lower-case words joined
// by '-', and no two kinds share one.
TEST(FailureWordsTest, EveryFailureHasAKindOfItsOwnAndAnEnglishText) {
    std::set<std::string_view> tokens;
    size_t failures = 0;
    const auto expectKind = [&tokens](const Failure& failure) {
        const std::string_view token = FailureToken(failure);
        EXPECT_TRUE(IsToken(token)) << token;
        EXPECT_TRUE(tokens.insert(token).second) << token << " names two kinds";
        const std::string english = FailureWords(failure, Language::English);
        EXPECT_FALSE(english.empty()) << token;
        EXPECT_FALSE(HasChinese(english)) << token << ": " << english;
        EXPECT_FALSE(FailureWords(failure, Language::Chinese).empty()) << token;
        EXPECT_NE(FailureWords(failure, Language::Chinese), english) << token;
    };
    for (size_t i = 1; i < kLineKindCount; ++i) {
        const auto kind = static_cast<LineKind>(i);
        if (FailureToken(kind).empty()) continue;
        ++failures;
        expectKind(Failure::Of(Sample(kind)));
    }
    expectKind(Failure::NoAnswer());
    expectKind(Failure::Interrupted());
    EXPECT_GE(failures, 20U);
    EXPECT_EQ(FailureToken(Failure{}), "");
    EXPECT_EQ(FailureLine(Failure{}), "");
}

// The lines a station or a command shows as a reason, as the engines give them.
TEST(FailureWordsTest, TheReasonsOfTheStationSayTheLogsLineInChineseAndItsMeaningInEnglish) {
    struct Case {
        Failure failure;
        const char* token;
        std::string chinese;  // what the operator reads in Chinese, and the report's line
        const char* english;
    };
    char tooLarge[160];
    std::snprintf(tooLarge, sizeof tooLarge, text::kImageTooLargeForCard, 4194304ULL);
    char differs[160];
    std::snprintf(differs, sizeof differs, text::kVerifyDiffers, 12ULL, 12ULL);
    const Case cases[] = {
        {Failure::Of(LineOf(LineKind::NotSubCard)), "not-child-cartridge", text::kNotSubCard,
         "This cartridge is not a sub-card: it cannot be written!"},
        {Failure::Of(LineOf(LineKind::IdentifyTimeout)), "identify-timeout", text::kIdentifyTimeout,
         "The box did not answer in time while identifying the cartridge!"},
        {Failure::Of(LineOf(LineKind::DownloadError)), "write-error", text::kDownloadError,
         "The transfer failed while writing!"},
        {Failure::Of(LineOf(LineKind::ImageTooLargeForCard, 4194304)), "image-larger-than-cartridge", tooLarge,
         "The image is larger than this cartridge (4194304 bytes): not written!"},
        {Failure::Of(LineOf(LineKind::VerifyDiffers, 12)), "verify-mismatch", differs,
         "verify: first difference at offset 12 (0xC)"},
        {FailureOf(TransferOutcome::Failed(LogLine{})), "no-answer", "下载器无应答", "no answer"},
        {FailureOf(TransferOutcome::Cancelled()), "interrupted", "已中断", "interrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(FailureToken(c.failure), c.token);
        EXPECT_EQ(FailureWords(c.failure, Language::Chinese), c.chinese);
        EXPECT_EQ(FailureWords(c.failure, Language::English), c.english);
        {
            const CScopedLanguage chinese(Language::Chinese);
            EXPECT_EQ(FailureWords(c.failure), c.chinese);
        }
        // The report keeps the log's line, whatever the language.
        if (c.failure.cause == Failure::Cause::Line) {
            const CScopedLanguage english(Language::English);
            EXPECT_EQ(FailureLine(c.failure), c.chinese);
        }
    }
}

}  // namespace

}  // namespace failure_words_test
