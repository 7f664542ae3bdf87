// The programs and files that the command line's tests run, where this
// build put them. They are named in one file (CliPrograms.cpp), so that the
// build's own folders reach no other file of the tests: ccache takes what
// another clone compiled for all the others.
#pragma once

extern const char* const kCliProgram;        // cartloader-cli
extern const char* const kBoxSimProgram;     // cartbox-sim
extern const char* const kSer2netProgram;    // Debian's ser2net
extern const char* const kSocatProgram;      // socat: a TLS server in front of ser2net
extern const char* const kOpensslProgram;    // openssl: the tests' certificates
extern const char* const kCompletionScript;  // the bash completion of cartloader-cli
