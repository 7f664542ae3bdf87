#include <windows.h>

#include "core/KeepAwake.h"

CKeepAwake::CKeepAwake(const char* /*why*/) {
    // The system stays awake while this thread holds the state; the display
    // may still turn off.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

CKeepAwake::~CKeepAwake() {
    SetThreadExecutionState(ES_CONTINUOUS);
}
