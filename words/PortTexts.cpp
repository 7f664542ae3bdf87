/*
 * Defines the phrases about ports, in the order of PortText.
 */
#include "words/PortTexts.h"

const Phrase Catalogue<PortText>::phrases[Catalogue<PortText>::size] = {
    CARTLOADER_PORT_TEXTS(CARTLOADER_PHRASE_ENTRY)};
