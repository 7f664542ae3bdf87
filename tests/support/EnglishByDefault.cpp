// The tests in this program read the program's words in English, whatever the
// locale of the machine that runs them; a test that reads another language
// says so (ScopedLanguage.h).
#include "words/Language.h"

namespace {
const bool kEnglish = (SetLanguage(Language::English), true);
}  // namespace
