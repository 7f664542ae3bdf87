// A test that reads the program's words in one language says which: the
// language of the process while it runs, the one before afterwards.
#pragma once

#include "words/Language.h"

class CScopedLanguage {
public:
    explicit CScopedLanguage(Language language) : m_before(CurrentLanguage()) { SetLanguage(language); }
    ~CScopedLanguage() { SetLanguage(m_before); }
    CScopedLanguage(const CScopedLanguage&) = delete;
    CScopedLanguage& operator=(const CScopedLanguage&) = delete;

private:
    const Language m_before;
};
