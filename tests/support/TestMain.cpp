// main() of every GoogleTest program: the environment the tests expect, also
// when a test program is started by hand instead of through ctest.
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", KORVANE_TEST_RUNTIME_DIR, 0);
    ::setenv("KORVANE_SOURCE_DIR", KORVANE_TEST_SOURCE_DIR, 0);
    ::setenv("KORVANE_BINARY_DIR", KORVANE_TEST_BINARY_DIR, 0);
    // No test reaches the user's desktop keyring: tests/engine/with-keyring gives its
    // programs a bus of their own and says so.
    if (!std::getenv("KORVANE_TEST_OWN_BUS"))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-test-bus", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
