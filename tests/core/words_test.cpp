// The language taken from the system and the catalogues of words.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "words/Language.h"
#include "words/StationTexts.h"
#include "words/Words.h"

namespace words_test {

namespace {

// Covers the choice of a language and the completeness of the phrase catalogues.
// LanguageFromVariables gets the four values as arguments, so the rows leave the process
// environment alone; ParseLanguage handles a name typed by the operator. The catalogue test walks
// whatever AllCatalogues returns, so new phrases are checked without an edit here, with
// Placeholders picking out the values each text fills in.
struct VariablesCase {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
};

TEST(LanguageTest, TheVariablesDecideInGettextsOrder) {
    // An empty string plays the unset variable. The first non-empty one of LC_ALL, LC_MESSAGES and
    // LANG gives the locale; LANGUAGE is consulted only if that is neither empty nor plain C. If
    // its list names no known language, as with "fr", the locale decides; a locale in an unknown
    // language, such as de_DE, ends in English.
    const VariablesCase cases[] = {
        {"", "", "", "", Language::English},
        {"", "", "", "zh_CN.UTF-8", Language::Chinese},
        {"", "", "", "C.UTF-8", Language::English},
        {"", "", "", "de_DE.UTF-8", Language::English},
        {"", "en_US.UTF-8", "", "zh_CN.UTF-8", Language::English},
        {"", "", "zh_TW.UTF-8", "en_US.UTF-8", Language::Chinese},
        {"", "zh_CN", "en_US", "en_US", Language::Chinese},
        // LANGUAGE's list: its first entry that names a language we speak.
        {"de:zh_CN:en", "", "", "en_US.UTF-8", Language::Chinese},
        {"en:zh", "", "", "zh_CN.UTF-8", Language::English},
        {"fr", "", "", "zh_CN.UTF-8", Language::Chinese},
        // A plain C locale (also C.UTF-8, as glibc has it) makes the program
        // speak its own language, whatever LANGUAGE says.
        {"zh_CN", "", "", "C", Language::English},
        {"zh_CN", "", "", "C.UTF-8", Language::English},
        {"zh_CN", "", "", "", Language::English},
        // A locale that is not installed still names the language.
        {"", "", "", "zh_SG.GB2312", Language::Chinese},
    };
    for (const VariablesCase& c : cases) {
        EXPECT_EQ(LanguageFromVariables(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << "LANGUAGE=" << c.language << " LC_ALL=" << c.lcAll
            << " LC_MESSAGES=" << c.lcMessages << " LANG=" << c.lang;
    }
}

TEST(LanguageTest, NamesTheOperatorTypes) {
    EXPECT_EQ(ParseLanguage("zh"), Language::Chinese);
    EXPECT_EQ(ParseLanguage("zh_CN.UTF-8"), Language::Chinese);
    EXPECT_EQ(ParseLanguage("zh-Hans"), Language::Chinese);
    EXPECT_EQ(ParseLanguage("Chinese"), Language::Chinese);
    EXPECT_EQ(ParseLanguage("中文"), Language::Chinese);
    EXPECT_EQ(ParseLanguage("EN"), Language::English);
    EXPECT_EQ(ParseLanguage("en_GB"), Language::English);
    EXPECT_EQ(ParseLanguage("english"), Language::English);
    // An unknown name gives no value instead of falling back to English, so a caller can tell a
    // wrong entry from a choice.
    EXPECT_FALSE(ParseLanguage("fr").has_value());
    EXPECT_FALSE(ParseLanguage("").has_value());
    // Each code must parse back to its own language. A new language has to be added to this list
    // by hand.
    for (Language language : {Language::English, Language::Chinese})
        EXPECT_EQ(ParseLanguage(LanguageCode(language)), language);
}

TEST(WordsTest, FillPutsTheValuesWhereEachLanguageWantsThem) {
    EXPECT_EQ(Fill("{1} good, {2} failed", {"3", "1"}), "3 good, 1 failed");
    EXPECT_EQ(Fill("{2} 之后 {1}", {"a", "b"}), "b 之后 a");
    EXPECT_EQ(Fill("{1}{1}", {"x"}), "xx");
    // A number without a value and a lone brace stay as they are; neither is an error.
    EXPECT_EQ(Fill("{3} {", {"x"}), "{3} {");
    // Say returns the phrase with its placeholders still in it; putting the values in is Fill's
    // part.
    EXPECT_EQ(Say(StationText::Counts, Language::English), "{1} good, {2} failed");
}

// Collects the digits of the placeholders {1} to {9}: "{1} good, {2} failed" gives 1 and 2. A
// longer number such as {10} is not recognised.
std::multiset<char> Placeholders(std::string_view text) {
    std::multiset<char> found;
    // Written as i + 2 < size because size() - 2 would wrap around for texts shorter than two
    // characters.
    for (size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 2] == '}' && text[i + 1] >= '1' && text[i + 1] <= '9')
            found.insert(text[i + 1]);
    return found;
}

// Every phrase of every area says something in both languages, with the same
// values, and no sentence is typed twice in one language.
TEST(WordsTest, EveryPhraseHasBothLanguagesAndTheSameValues) {
    // Declared outside both loops, so a repeat is found across areas too. It holds views, not
    // copies: the catalogue text must stay in place until the loops end.
    std::map<std::string_view, std::string_view> englishSeen;
    for (const CatalogueArea& area : AllCatalogues()) {
        // An empty area ends the whole test here, while the checks on single phrases let it run on
        // and report every bad one.
        ASSERT_FALSE(area.phrases.empty()) << area.name;
        for (const Phrase& phrase : area.phrases) {
            const std::string where = std::string(area.name) + "." + std::string(phrase.id);
            EXPECT_FALSE(phrase.english.empty()) << where << " has no English";
            EXPECT_FALSE(phrase.chinese.empty()) << where << " has no Chinese";
            // Equal texts count as untranslated, so a phrase that reads the same in both languages
            // cannot be in a catalogue.
            EXPECT_NE(phrase.english, phrase.chinese) << where << " is not translated";
            // Sets drop repeats and order: one language may use {1} twice or put {2} first, as
            // long as both use the same numbers.
            std::set<char> en, zh;
            for (char c : Placeholders(phrase.english)) en.insert(c);
            for (char c : Placeholders(phrase.chinese)) zh.insert(c);
            EXPECT_EQ(en, zh) << where << ": the languages fill in different values";
            // When the text is already there, emplace changes nothing and returns the earlier
            // entry, so the message can name the phrase that had it first.
            const auto [it, added] = englishSeen.emplace(phrase.english, phrase.id);
            EXPECT_TRUE(added) << where << " repeats " << it->second << ": \"" << phrase.english
                               << "\"";
        }
    }
}

}  // namespace

}  // namespace words_test
