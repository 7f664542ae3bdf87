/*
 * Chooses a phrase's language and fills in its placeholders; the Say templates in Words.h look up
 * a phrase through In and hand any values to Fill.
 */
#include "words/Words.h"

std::string_view In(const Phrase& phrase, Language language) {
    return language == Language::Chinese ? phrase.chinese : phrase.english;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    text.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
            if (index < values.size()) {
                text += *(values.begin() + index);
                // Together with the loop's ++i this passes all three characters of the
                // placeholder; inserted text is not scanned again, so a value containing "{2}"
                // stays as it is.
                i += 2;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}
