// Nothing on Linux: the package manager replaces running programs safely.
#include "app/RunningMark.h"

void MarkProgramRunning() {}
