// The Qt programs' translations: Qt's own (the file choosers' titles and
// buttons, the message boxes' buttons), from the files Debian ships with Qt,
// and the station window's texts that only the Qt window has, built from
// platform/translations/*.ts into the program.
#pragma once

#include "words/Language.h"

// Installs the translations of `language` in the application, in place of
// those installed before (English: Qt's own texts, none installed).
// `stationTexts`: the station window's too. After QApplication is made.
void InstallTranslations(Language language, bool stationTexts);
