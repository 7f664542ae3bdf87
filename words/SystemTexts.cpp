/*
 * Builds the SystemText table from its list, in enumerator order, for Say to index.
 */
#include "words/SystemTexts.h"

const Phrase Catalogue<SystemText>::phrases[Catalogue<SystemText>::size] = {
    CARTLOADER_SYSTEM_TEXTS(CARTLOADER_PHRASE_ENTRY)};
