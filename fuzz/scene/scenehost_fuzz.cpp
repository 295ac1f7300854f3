// The tests' random host of the views (tests/support/scene/HostSequence.h) with every choice
// taken from the input: which operation each step does, on which view, with which overlay, light
// or context. The views draw through OSMesa as in the tests (small views). An input fails when a
// sanitizer reports, or when the host's checks disagree: two views on one context, display lists
// or quadrics that change when a view is made again, contexts, windows, device contexts, GDI
// objects or quadrics still held once every view is gone, an object let go by a call or an
// operation of the host's own that the headers do not name as its way out
// (tests/support/scene/HostLifetimes.txt), a view and its twin that
// differ after a call that leaves them alike (tests/support/scene/HostTwins.txt).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/scene/ScenehostOptions.h"
#include "platform/wgl/Wgl.h"
#include "tests/support/scene/HostSequence.h"

// Mesa keeps allocations of its own until the process ends (as tests/lsan.supp says for the
// tests); a fuzzing run checks leaks after each input and must not stop there.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\nleak:libgallium\nleak:libLLVM\nleak:libglapi.so\n";
}

// Set before the first context is made (the common LLVMFuzzerInitialize is the targets' flags').
static const bool kContextsSet = [] {
    // The software rasteriser draws on the calling thread: no threads started with each context,
    // and an input replays the same way.
    setenv("LP_NUM_THREADS", "0", 0);
    // Each view makes its own GL context, some ten an input. A new software context costs a
    // fifth of a second under the sanitizer (most of it the driver's large allocations, each a
    // fresh mapping), one put back to a new context's state a millisecond: the window system's
    // stand-in keeps the contexts let go and hands them out again.
    quor::wgl::ReuseContexts(true);
    return true;
}();

// The driver allocates and frees buffers of a few hundred kilobytes by the hundred an input;
// the default quarantine of 256 MB held them all, so each new one took fresh pages (a fifth of
// the run's time went to page faults, and the run stood at 800 MB). 16 MB still holds what a
// view frees between its making and its next frame.
extern "C" const char* QuorFuzzTargetAsanOptions() { return "quarantine_size_mb=16"; }

// An input of 64 bytes is some twenty steps, each making, drawing or picking in software GL
// contexts: longer inputs cost seconds and reach nothing a sequence of shorter ones does not.
extern "C" const char* QuorFuzzTargetFlag() { return "-max_len=64"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)kContextsSet;
    scene_test::HostSequenceOptions options = scenehost::Options();
    options.choices = data;
    options.choiceSize = size;
    options.maxSteps = long(size) + 1;
    // Each step on standard error, to follow an input that fails.
    options.trace = std::getenv("SCENEHOST_TRACE") != nullptr;
    const scene_test::HostSequenceResult result = scene_test::RunHostSequence(options);
    // The members of the generated table the input reached, one line an input: the input in
    // hexadecimal, then the names, apart by tabs (scripts/scene_vocabulary.py --seeds).
    if (const char* path = std::getenv("SCENEHOST_REACHED")) {
        if (std::FILE* f = std::fopen(path, "a")) {
            for (std::size_t i = 0; i < size; ++i) std::fprintf(f, "%02x", data[i]);
            for (const std::string& name : result.reached) std::fprintf(f, "\t%s", name.c_str());
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    for (const std::string& failure : result.failures) std::fprintf(stderr, "scenehost: %s\n", failure.c_str());
    if (!result.failures.empty()) std::abort();
    return 0;
}
