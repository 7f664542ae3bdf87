// The two modal file choosers of the main window, the system's own
// (GetOpenFileNameW, GetSaveFileNameW), owned by the dialog.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "app/DialogView.h"

// Existing files only. The full path, or nothing when cancelled.
std::optional<std::wstring> RunOpenChooser(HWND owner, const FileChooser& chooser);

// Asks before creating a file that does not exist (declining keeps the
// chooser open), never before overwriting one. The full path, or nothing.
std::optional<std::wstring> RunSaveChooser(HWND owner, const FileChooser& chooser);
