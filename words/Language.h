// The operator's language: Chinese (Simplified) or English, taken from the
// system as its own programs take it, unless the operator picked another.
#pragma once

#include <optional>
#include <string_view>

enum class Language { English, Chinese };

// What the locale variables say, read in gettext's order: LANGUAGE (a
// colon-separated list; its first entry that names a language we speak),
// then LC_ALL, LC_MESSAGES, LANG (the first that is set and not empty).
// Whether the locale is installed does not matter. English where none names
// Chinese or English. The values are passed in (empty when unset).
Language LanguageFromVariables(std::string_view language, std::string_view lcAll,
                               std::string_view lcMessages, std::string_view lang);

// "zh", "zh_CN.UTF-8", "zh-Hans", "chinese", "中文" → Chinese; "en", "en_GB",
// "english" → English; anything else → nothing.
std::optional<Language> ParseLanguage(std::string_view name);
// "zh_CN" or "en": the name ParseLanguage takes back and settings store.
std::string_view LanguageCode(Language language);

// The system's language: on Linux from the variables above, on Windows from
// the user's UI language.
Language SystemLanguage();

// The language every text of this process is said in; SystemLanguage() until
// SetLanguage. Any thread may read it.
Language CurrentLanguage();
void SetLanguage(Language language);
