// The words the program says outside the loader window, in both languages.
//
// Each area keeps its phrases in one list (StationTexts.h, …): an id, the
// English, the Chinese. The list makes the area's enum and its table, so a
// phrase is typed once per language and a missing id fails to build; the
// catalogue test fails on a missing translation or on placeholders that do
// not match. In a phrase, {1} … {9} stand for the values filled in, in any
// order the language needs.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "words/Language.h"

struct Phrase {
    std::string_view id;
    std::string_view english;
    std::string_view chinese;
};

std::string_view In(const Phrase& phrase, Language language);
// `pattern` with {1} … {9} replaced by the values; a placeholder without a
// value stays as it is.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// Each area's table; the specialisation lives with the area's list.
template <class Id>
struct Catalogue;

template <class Id>
std::string_view Say(Id id, Language language) {
    return In(Catalogue<Id>::phrases[static_cast<std::size_t>(id)], language);
}

template <class Id>
std::string_view Say(Id id) {
    return Say(id, CurrentLanguage());
}

namespace words_detail {
inline std::string_view AsText(std::string_view text) { return text; }
inline std::string_view AsText(const std::string& text) { return text; }
inline std::string_view AsText(const char* text) { return text; }
template <class N>
    requires std::is_arithmetic_v<N>
std::string AsText(N number) {
    return std::to_string(number);
}
}  // namespace words_detail

template <class Id, class... Values>
    requires(sizeof...(Values) > 0)
std::string Say(Id id, const Values&... values) {
    return [&](const auto&... texts) {
        return Fill(Say(id), {std::string_view(texts)...});
    }(words_detail::AsText(values)...);
}

// Every area's table, for the catalogue test.
struct CatalogueArea {
    std::string_view name;
    std::span<const Phrase> phrases;
};
std::span<const CatalogueArea> AllCatalogues();

// What an area's list expands to.
#define CARTLOADER_PHRASE_ID(id, english, chinese) id,
#define CARTLOADER_PHRASE_COUNT(id, english, chinese) +1
#define CARTLOADER_PHRASE_ENTRY(id, english, chinese) Phrase{#id, english, chinese},
