// A sign, visible to other programs, that one of ours is running: on Windows
// a named mutex that the installer and the uninstaller look for before they
// replace or remove the programs. Held until the process ends.
#pragma once

// The mutex's name; res/win/setup.nsi asks for the same one.
inline constexpr const wchar_t* kRunningMutexName = L"Global\\cartloader-running";

void MarkProgramRunning();
