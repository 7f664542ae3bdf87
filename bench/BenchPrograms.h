// The programs the benchmarks run, where this build put them. Named in one
// file (BenchPrograms.cpp), so that the build's own folders reach no other
// file of the bench: ccache takes what another clone compiled for the others.
#pragma once

extern const char* const kBoxSimProgram;   // cartbox-sim
extern const char* const kCliProgram;      // cartloader-cli
extern const char* const kStationProgram;  // cartloader-station
