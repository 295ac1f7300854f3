// libFuzzer flags every target here starts with; the same flag given on the command line wins.
// The AddressSanitizer defaults of the targets are here too.
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// The entropic schedule keeps a count per coverage feature and updates it for every feature an
// input reaches, each in a table of megabytes: for these readers, which reach thousands of
// edges per input, that bookkeeping cost more than running the input (without it, the scene
// and effect readers run 2.5 to 3 times the inputs a second).
const char* const kDefaults[] = {"-entropic=0"};

}  // namespace

// AddressSanitizer records the stack of every allocation and free, for its reports; the
// targets that build scenes allocate thousands of times an input, and that record costs up to a
// fifth of their time. Nor does it fill each new block with a pattern (a memset of up to 4 KB
// per allocation, 5% of the small readers' time). A finding is replayed with
// ASAN_OPTIONS=malloc_context_size=30:max_malloc_fill_size=4096 (the environment wins) for the
// stacks and the fill.
// A target may add options of its own (QuorFuzzTargetAsanOptions, "name=value[:...]").
extern "C" __attribute__((weak)) const char* QuorFuzzTargetAsanOptions() { return nullptr; }

// Called while the sanitizer starts, before any constructor: the options are joined by hand
// into a buffer of their own, with no library call.
extern "C" const char* __asan_default_options() {
    static const char kCommon[] = "malloc_context_size=0:max_malloc_fill_size=0";
    static char joined[256];
    const char* own = QuorFuzzTargetAsanOptions();
    if (!own) return kCommon;
    std::size_t n = 0;
    for (const char* p = kCommon; *p && n + 1 < sizeof joined; ++p) joined[n++] = *p;
    if (n + 1 < sizeof joined) joined[n++] = ':';
    for (const char* p = own; *p && n + 1 < sizeof joined; ++p) joined[n++] = *p;
    joined[n] = '\0';
    return joined;
}

// A target's own flag, one more default (a target that needs one defines this; most do not).
extern "C" __attribute__((weak)) const char* QuorFuzzTargetFlag() { return nullptr; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    std::vector<const char*> defaults(std::begin(kDefaults), std::end(kDefaults));
    if (const char* own = QuorFuzzTargetFlag()) defaults.push_back(own);
    for (const char* flag : defaults) {
        const std::size_t named = std::size_t(std::strchr(flag, '=') - flag) + 1;  // "-name="
        bool given = false;
        for (int i = 1; i < *argc; ++i) given = given || std::strncmp((*argv)[i], flag, named) == 0;
        if (!given) args.insert(args.begin() + 1, const_cast<char*>(flag));
    }
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}
