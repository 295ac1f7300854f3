// The per-test time limit of every test program (TestWatchdog.h). A thread of its own waits for
// the running test's deadline; when it passes, it prints the stacks of every thread and aborts.
// The stacks come from gdb attached to the program (what a hang needs: every frame, named); where
// gdb is missing or cannot attach, each thread is signalled in turn and prints its own frames.
#include "tests/support/TestWatchdog.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

// Defined by a test's random host, when the program has one: the step it is in (static text).
extern "C" const char* QuorCurrentStep() __attribute__((weak));

namespace quor::test {
namespace {

using Clock = std::chrono::steady_clock;

int DefaultLimit() {
    const char* text = std::getenv("QUOR_TEST_TIME_LIMIT");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 300;
}

void WriteText(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) {
            text += n;
            left -= std::size_t(n);
        }
    }
}

// "--- thread <tid>" without the formatting functions, which a signal handler may not call.
void WriteThreadHeading(long tid, const char* tail) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + tid % 10);
        tid /= 10;
    } while (tid > 0 && n < 20);
    char line[64] = "--- thread ";
    std::size_t at = std::strlen(line);
    while (n > 0) line[at++] = digits[--n];
    line[at] = '\0';
    WriteText(line);
    WriteText(tail);
}

// gdb prints every thread's stack; false when it cannot be started or cannot attach.
bool PrintStacksWithGdb() {
    const char* use = std::getenv("QUOR_TEST_WATCHDOG_GDB");
    if (use && std::strcmp(use, "0") == 0) return false;
    // Under a restricted ptrace policy only a process we name may attach to us.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(getpid());
    const char* argv[] = {"gdb", "-batch", "-nx", "-q", "-p", pid.c_str(), "-ex", "set pagination off",
                          "-ex", "thread apply all bt", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::atomic<int> g_answers{0};

void PrintOwnStack(int) {
    const int savedErrno = errno;
    void* frames[64];
    const int n = backtrace(frames, 64);
    WriteThreadHeading(static_cast<long>(syscall(SYS_gettid)), "\n");
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    g_answers.fetch_add(1);
    errno = savedErrno;
}

// Each other thread, in turn, prints its own frames from a signal handler.
void PrintStacksBySignal() {
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder now rather than inside a handler
    struct sigaction action {};
    action.sa_handler = PrintOwnStack;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGURG, &action, nullptr);
    const long self = static_cast<long>(syscall(SYS_gettid));
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (const dirent* entry = readdir(tasks)) {
        const long tid = std::atol(entry->d_name);
        if (tid <= 0 || tid == self) continue;
        const int before = g_answers.load();
        if (syscall(SYS_tgkill, getpid(), tid, SIGURG) != 0) continue;
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (g_answers.load() == before && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (g_answers.load() == before) WriteThreadHeading(tid, ": did not answer\n");
    }
    closedir(tasks);
}

class Watchdog : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override {
        // The watchdog makes every program multi-threaded, where a death test's child must
        // start afresh rather than as a fork of a process with threads. The child reads the
        // style from the environment, before any code of ours runs.
        if (!std::getenv("GTEST_DEATH_TEST_STYLE") && GTEST_FLAG_GET(death_test_style) == "fast") {
            setenv("GTEST_DEATH_TEST_STYLE", "threadsafe", 1);
            GTEST_FLAG_SET(death_test_style, "threadsafe");
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        StartLocked();
    }

    void OnTestProgramEnd(const testing::UnitTest&) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    void OnTestStart(const testing::TestInfo& info) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_test = std::string(info.test_suite_name()) + "." + info.name();
        m_armed = true;
        ArmLocked(DefaultLimit());
    }

    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }

    // A death test's child hears no test events: there the first restart starts the watch.
    void Restart(int seconds) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_armed) {
            const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
            m_test = info ? std::string(info->test_suite_name()) + "." + info->name() : "the program";
            m_armed = true;
        }
        StartLocked();
        ArmLocked(seconds);
    }

private:
    void StartLocked() {
        if (!m_thread.joinable()) m_thread = std::thread([this] { Watch(); });
    }

    void ArmLocked(int seconds) {
        m_limit = seconds;
        m_deadline = Clock::now() + std::chrono::seconds(seconds);
        m_wake.notify_all();
    }

    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_armed) {
                m_wake.wait(lock);
            } else if (Clock::now() < m_deadline) {
                m_wake.wait_until(lock, m_deadline);
            } else {
                const std::string test = m_test;
                const int limit = m_limit;
                lock.unlock();
                Expire(test, limit);
            }
        }
    }

    [[noreturn]] static void Expire(const std::string& test, int limit) {
        std::fflush(stdout);
        const std::string heading = "\n*** " + test + " is still running after its time limit of " +
                                    std::to_string(limit) + " s; the stacks of every thread follow\n";
        WriteText(heading.c_str());
        // A random host names the step it was in.
        if (QuorCurrentStep)
            if (const char* step = QuorCurrentStep()) WriteText(("*** its step: " + std::string(step) + "\n").c_str());
        if (!PrintStacksWithGdb()) PrintStacksBySignal();
        WriteText(("*** " + test + " timed out: aborting\n").c_str());
        std::abort();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::string m_test;
    Clock::time_point m_deadline;
    int m_limit = 0;
    bool m_armed = false;
    bool m_stop = false;
};

Watchdog* const g_watchdog = [] {
    auto* watchdog = new Watchdog;
    testing::UnitTest::GetInstance()->listeners().Append(watchdog);
    return watchdog;
}();

}  // namespace

void SetTestTimeLimit(int seconds) { g_watchdog->Restart(seconds); }

}  // namespace quor::test
