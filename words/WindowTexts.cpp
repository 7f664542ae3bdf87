/*
 * Holds the single definition of the WindowText table, which Say reads by enumerator.
 */
#include "words/WindowTexts.h"

const Phrase Catalogue<WindowText>::phrases[Catalogue<WindowText>::size] = {
    CARTLOADER_WINDOW_TEXTS(CARTLOADER_PHRASE_ENTRY)};
