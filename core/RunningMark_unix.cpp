// Nothing on Linux: the package manager replaces running programs safely.
#include "core/RunningMark.h"

void MarkProgramRunning() {}
