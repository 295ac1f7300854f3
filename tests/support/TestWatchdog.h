#pragma once
// Every test program runs each test under a time limit (TestWatchdog.cpp): a test still running
// when it expires gets the stacks of all the program's threads printed to standard error, and
// the program aborts, so a hang leaves its evidence instead of a bare ctest timeout. The limit
// is QUOR_TEST_TIME_LIMIT seconds (default 300); QUOR_TEST_WATCHDOG_GDB=0 prints the stacks
// without gdb.

namespace quor::test {

// Restarts the running test's clock with a limit of its own.
void SetTestTimeLimit(int seconds);

}  // namespace quor::test
