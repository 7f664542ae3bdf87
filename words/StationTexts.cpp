/*
 * Defines the station's phrases, in the order of StationText.
 */
#include "words/StationTexts.h"

const Phrase Catalogue<StationText>::phrases[Catalogue<StationText>::size] = {
    CARTLOADER_STATION_TEXTS(CARTLOADER_PHRASE_ENTRY)};
