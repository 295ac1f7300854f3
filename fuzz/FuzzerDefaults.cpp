// libFuzzer flags every target here starts with; the same flag given on the command line wins.
// The AddressSanitizer defaults of the targets are here too.
#include <cstddef>
#include <cstring>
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
// fifth of their time. A finding is replayed with ASAN_OPTIONS=malloc_context_size=30 (the
// environment wins) for the stacks.
extern "C" const char* __asan_default_options() { return "malloc_context_size=0"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    for (const char* flag : kDefaults) {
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
