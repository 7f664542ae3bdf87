/*
 * Defines the command line's phrases, one row for each list entry.
 */
#include "words/CommandTexts.h"

const Phrase Catalogue<CommandText>::phrases[Catalogue<CommandText>::size] = {
    CARTLOADER_COMMAND_TEXTS(CARTLOADER_PHRASE_ENTRY)};
