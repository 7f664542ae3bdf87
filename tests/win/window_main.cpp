// The window's tests, driven one at a time from tests/wine with a filter: a
// run passes only when it ran at least one test and every test it selected
// passed, so that a filter that matches nothing or a test that skips (no box
// on COM1) fails the run and the driver can judge it by its exit status.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (failed != 0) return failed;
    if (unit.test_to_run_count() == 0 || unit.successful_test_count() != unit.test_to_run_count()) {
        std::fprintf(stderr, "not every selected test ran and passed\n");
        return 1;
    }
    return 0;
}
