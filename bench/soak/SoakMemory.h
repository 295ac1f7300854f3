#pragma once
// What a soak program prints after each run: the heap still allocated and the resident size.
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// gcc says it builds with AddressSanitizer by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif

#if defined(SOAK_ASAN)
// The sanitizer runtime's own count of the bytes handed out and not freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace soak {

// Bytes the program holds on the heap now, counted whole: the blocks the allocator maps on
// their own (large ones, such as a GL vertex buffer) as well as those of its arenas. ASan's own
// count in a sanitized build: its quarantine would hide a leak in the allocator's figures.
inline std::size_t HeapInUse() {
#if defined(SOAK_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

inline long ResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof(line), status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(status);
    return kb;
}

}  // namespace soak
