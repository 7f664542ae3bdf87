// What the station window keeps for its next start besides its ports (see
// PortMemory.h), per user (Linux: the window's settings file; Windows:
// HKCU\Software\cartloader): the language picked with --language, and where
// the window was and how large, maximised or not.
#pragma once

#include <optional>
#include <string>

#include "words/Language.h"

std::optional<Language> LoadLanguageChoice();
void RememberLanguageChoice(Language language);

// The window's place as its toolkit saves it (bytes it alone reads), or
// empty when none was kept.
std::string LoadStationPlace();
void RememberStationPlace(const std::string& place);

// The language of this start: the one given (kept from now on), or else the
// one given last time, or else the system's.
inline Language ChooseStationLanguage(std::optional<Language> given) {
    if (given) {
        RememberLanguageChoice(*given);
        return *given;
    }
    return LoadLanguageChoice().value_or(SystemLanguage());
}
