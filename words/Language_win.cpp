#include <windows.h>

#include "words/Language.h"

// The user's UI language, as Windows' own programs follow it (not the
// locale of formats, which a Chinese operator may have set to anything).
Language SystemLanguage() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::Chinese
                                                                     : Language::English;
}
