// The commands of cartloader-cli. Each returns the program's exit status.
#pragma once

#include "commandline/Options.h"

// The exit status of a command line that cannot be right.
inline constexpr int kUsageError = 2;

int ProbeCommand(const Options& options);
int DownloadCommand(const Options& options);
int UploadCommand(const Options& options);
int PortsCommand(const Options& options);
int StationCommand(const Options& options);
