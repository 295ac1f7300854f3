// Sanitizer reports go to the stderr the program started with. A test that captures stderr
// (to read the library's log lines) and then ends on a report would otherwise leave the report
// in the capture's temporary file, and its shard would fail without a word of why.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

// Present only in a sanitized program (its runtime defines it).
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

[[maybe_unused]] const bool kReportsToStartingStderr = [] {
    if (!__sanitizer_set_report_fd) return false;
    const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return false;
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    return true;
}();

}  // namespace
