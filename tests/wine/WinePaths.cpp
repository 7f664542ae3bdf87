/*
 * Turns path macros into constants that the other test files link against.
 */
#include "WinePaths.h"

// Const pointers default to internal linkage; the header's extern declarations make these visible
// to other files.
const char* const kWindowsBuild = WINDOWS_BUILD;
const char* const kBoxSimProgram = CARTBOX_SIM;
const char* const kSetupScript = SETUP_SCRIPT;
const char* const kSetupStage = SETUP_STAGE;
const char* const kLocalesPath = LOCALES_PATH;
const char* const kWindowScreenshot = WINDOW_SCREENSHOT;
const char* const kStationScreenshot100 = STATION_SCREENSHOT_100;
const char* const kStationScreenshot150 = STATION_SCREENSHOT_150;
