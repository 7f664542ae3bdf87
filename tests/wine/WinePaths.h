// Where this build and the Windows build put what the wine tests run and
// write. Named in one file (WinePaths.cpp), so that the build's own folders
// reach no other file of the tests: ccache takes what another clone compiled
// for all the others.
#pragma once

extern const char* const kWindowsBuild;         // the Windows build's folder
extern const char* const kBoxSimProgram;        // cartbox-sim
extern const char* const kSetupScript;          // res/win/setup.nsi
extern const char* const kSetupStage;           // what the installer is made of
extern const char* const kLocalesPath;          // the build tree's locales (LOCPATH)
extern const char* const kWindowScreenshot;     // the window after a download
extern const char* const kStationScreenshot100; // the station window at 100 %
extern const char* const kStationScreenshot150; // and at 150 %
