// Systems whose serial drivers have no low-latency setting to ask for.
#include "serial/LowLatency.h"

bool RequestLowLatency(int) {
    return false;
}

void RestoreLatency(int) {}

int LowLatencyState(int) {
    return -1;
}
