// The commands of cartloader-cli. Each returns the program's exit status.
#pragma once

#include "cli/Options.h"

int RunProbe(const Options& options);
int RunDownload(const Options& options);
int RunUpload(const Options& options);
int RunPorts(const Options& options);
int RunStation(const Options& options);
