// The modal file choosers of the windows, the system's own
// (GetOpenFileNameW, GetSaveFileNameW), owned by the window.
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

// A file for lines to be added to: asks nothing, neither before creating one
// nor before taking one that is there. The full path, or nothing.
std::optional<std::wstring> RunAppendChooser(HWND owner, const FileChooser& chooser, const std::wstring& title);
