/*
 * Binds each name to a macro that the build must define as a string.
 */
#include "CliPrograms.h"

const char* const kCliProgram = CARTLOADER_CLI;
const char* const kBoxSimProgram = CARTBOX_SIM;
const char* const kSer2netProgram = SER2NET_PROGRAM;
const char* const kSocatProgram = SOCAT_PROGRAM;
const char* const kOpensslProgram = OPENSSL_PROGRAM;
const char* const kCompletionScript = CARTLOADER_COMPLETION;
