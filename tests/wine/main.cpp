// The Windows programs under wine, against simulated boxes (cartbox-sim) on
// pseudo-terminals that the prefix maps to COM ports.
#include <gtest/gtest.h>

#include "WinePrefix.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WinePrefix);  // NOLINT: gtest takes ownership
    return RUN_ALL_TESTS();
}
