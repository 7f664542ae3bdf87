/*
 * Picks the system's language from the locale variables, treating an unset variable like an empty
 * one.
 */
#include <cstdlib>

#include "words/Language.h"

namespace {
std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    // A string_view must not be built from a null pointer, which getenv gives for an unset name.
    return value ? value : "";
}
}  // namespace

Language SystemLanguage() {
    return LanguageFromVariables(Variable("LANGUAGE"), Variable("LC_ALL"),
                                 Variable("LC_MESSAGES"), Variable("LANG"));
}
