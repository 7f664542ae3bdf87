/*
 * Takes the three program paths from macros that the build defines.
 */
#include "bench/BenchPrograms.h"

const char* const kBoxSimProgram = CARTBOX_SIM_PATH;
const char* const kCliProgram = CARTLOADER_CLI_PATH;
const char* const kStationProgram = CARTLOADER_STATION_PATH;
