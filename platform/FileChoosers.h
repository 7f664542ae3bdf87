// The two modal file choosers of the main window. Qt's own dialog is used on
// every platform (never the native one), so that they behave the same
// everywhere. Each starts in the folder last used with it (ChooserFolders.h).
#pragma once

#include <QString>
#include <optional>

#include "app/DialogView.h"

class QWidget;

// Existing files only. The absolute path, or nothing when cancelled.
std::optional<QString> RunOpenChooser(QWidget* owner, const FileChooser& chooser);

// Asks before creating a file that does not exist (declining keeps the
// chooser open), never before overwriting one. The absolute path, or nothing.
std::optional<QString> RunSaveChooser(QWidget* owner, const FileChooser& chooser);
