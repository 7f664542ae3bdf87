// The folders the two file choosers start in: where the operator last chose a
// file with each, kept between runs in the user's settings (QSettings of the
// application's organisation and name).
#pragma once

#include <QString>

enum class ChooserKind { Open, Save };

// The folder of the file last chosen with that chooser, while it exists;
// otherwise the user's home folder.
QString StartFolder(ChooserKind kind);

// Remembers the folder of `chosenFile` for the next run of that chooser.
void RememberFolder(ChooserKind kind, const QString& chosenFile);
