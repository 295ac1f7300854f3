// The per-test time limit: a test that hangs is ended with every thread's stack printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "tests/support/TestWatchdog.h"

namespace {

[[gnu::noinline]] void WaitForever() {
    for (;;) pause();
}

// The test's own thread waits on a second one that never ends: both must show in the report.
[[gnu::noinline]] void HangOnPurpose() {
    quor::test::SetTestTimeLimit(1);
    std::thread other(WaitForever);
    other.join();
}

TEST(TestWatchdog, AHangPrintsEveryThreadsStackAndAborts) {
    // Named by gdb: both threads' functions, the hanging thread's one last.
    EXPECT_EXIT(HangOnPurpose(), testing::KilledBySignal(SIGABRT),
                "TestWatchdog.AHangPrintsEveryThreadsStackAndAborts is still running after its time limit of 1 s"
                "(.|\n)*WaitForever(.|\n)*HangOnPurpose(.|\n)*timed out: aborting");
}

TEST(TestWatchdog, WithoutGdbEachThreadPrintsItsOwnStack) {
    setenv("QUOR_TEST_WATCHDOG_GDB", "0", 1);
    EXPECT_EXIT(HangOnPurpose(), testing::KilledBySignal(SIGABRT),
                "still running after its time limit of 1 s(.|\n)*--- thread [0-9]+\n(.|\n)*"
                "--- thread [0-9]+\n(.|\n)*timed out: aborting");
    unsetenv("QUOR_TEST_WATCHDOG_GDB");
}

}  // namespace
