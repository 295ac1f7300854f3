// libFuzzer flags every target here starts with; the same flag given on the command line wins.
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
