/*
 * Works out which language the program speaks and keeps that choice for the whole process. Locale
 * values are cut down to their language part and matched against Chinese and English. The choice
 * sits in one atomic, filled from the system on first use unless SetLanguage came before.
 */
#include "words/Language.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values, which bytes of UTF-8 text can be as plain
    // char; hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The language part of a locale name: "zh_CN.UTF-8@x" → "zh".
std::string_view LanguagePart(std::string_view locale) {
    return locale.substr(0, locale.find_first_of("_-.@"));
}

std::optional<Language> FromLocale(std::string_view locale) {
    const std::string part = Lower(LanguagePart(locale));
    if (part == "zh") return Language::Chinese;
    if (part == "en") return Language::English;
    return std::nullopt;
}

bool IsPlainC(std::string_view locale) {
    const std::string_view part = LanguagePart(locale);
    return part == "C" || part == "POSIX";
}

// -1 until a language is chosen, then the value of a Language.
std::atomic<int> g_chosen{-1};

}  // namespace

Language LanguageFromVariables(std::string_view language, std::string_view lcAll,
                               std::string_view lcMessages, std::string_view lang) {
    std::string_view locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
    // As gettext: a list in LANGUAGE counts unless the locale is plain C
    // (C.UTF-8 too) or unset, in which case the program speaks its own language.
    if (!language.empty() && !locale.empty() && !IsPlainC(locale)) {
        while (!language.empty()) {
            const size_t colon = language.find(':');
            // Entries in other languages are passed over: "fr:zh_CN" with LANG=en_US.UTF-8 gives
            // Chinese. If none fits, the locale itself decides below.
            if (auto found = FromLocale(language.substr(0, colon))) return *found;
            if (colon == std::string_view::npos) break;
            language.remove_prefix(colon + 1);
        }
    }
    return FromLocale(locale).value_or(Language::English);
}

std::optional<Language> ParseLanguage(std::string_view name) {
    const std::string lower = Lower(name);
    // The Chinese names are compared as they are, since they have no case to fold.
    if (lower == "chinese" || name == "中文" || name == "简体中文") return Language::Chinese;
    if (lower == "english") return Language::English;
    return FromLocale(name);
}

std::string_view LanguageCode(Language language) {
    return language == Language::Chinese ? "zh_CN" : "en";
}

Language CurrentLanguage() {
    const int chosen = g_chosen.load(std::memory_order_acquire);
    if (chosen < 0) {
        const Language system = SystemLanguage();
        int expected = -1;
        // Stores only while still unset, so a SetLanguage from another thread in between is kept;
        // the load below returns whichever value won.
        g_chosen.compare_exchange_strong(expected, static_cast<int>(system),
                                         std::memory_order_acq_rel);
        return static_cast<Language>(g_chosen.load(std::memory_order_acquire));
    }
    return static_cast<Language>(chosen);
}

void SetLanguage(Language language) {
    g_chosen.store(static_cast<int>(language), std::memory_order_release);
}
