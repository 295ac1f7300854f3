// The tests' random host (tests/support/world/scene/HostSequence.h) with every choice taken
// from the input: which operation each step does and on which scene, object, track or picture,
// and from the step the input chooses on, the generated vocabulary (HostVocabulary.h): any slot
// of any installed face on any live handle, each argument drawn from the input by its type.
// Loads run inline at the frames, so an input replays the same operations (HostSequence.h says
// what may differ). An input fails when a sanitizer reports, when the host's model of what
// should exist disagrees with what the module holds, or when anything process-wide is still
// held after the host has destroyed every scene. The same input then makes a script of host
// calls run on objects loaded at once and on objects asked for asynchronously whose loads land
// at the script's chosen steps (its first 120 calls): the input fails when the two end
// differently.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/win32/Messages.h"
#include "tests/support/world/scene/HostSequence.h"
#include "world/core/TransformStore.h"
#include "world/core/track/TrackDataMgr.h"
#include "world/core/track/TrackRegistry.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/AsyncRecords.h"
#include "world/skeleton/SkelAnimsDataMgr.h"

namespace {

// The calls of the comparison's script at most.
constexpr long kComparedCalls = 120;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "worldhost: %s\n", what);
    std::abort();
}

// Every scene is gone: nothing process-wide may hold what they made.
void RequireNothingHeld() {
    Require(quor::world::TransformStore::Instance().LiveBlocks() == 0, "objects outlive their scenes");
    Require(quor::world::TrackRegistry::GetInstance().Count() == 0, "tracks outlive their scenes");
    Require(quor::TrackDataMgr::GetInstance().Count() == 0, "track data outlives its tracks");
    Require(quor::world::ModelNameMap::Size() == 0, "model names outlive their models");
    Require(quor::world::MeshDataMgr::GetInstance().Count() == 0, "mesh data outlives its meshes");
    Require(quor::SkelAnimsDataMgr::GetInstance().Count() == 0, "animations outlive their models");
    Require(quor::world::AsyncLoaderRef::ModelRecordsInUse() == 0, "load records outlive their scenes");
}

}  // namespace

// Scenes allocate and free thousands of blocks an input; a smaller quarantine than the default
// keeps the pages warm (as the whole-scene readers do) and still holds what many inputs free.
extern "C" const char* QuorFuzzTargetAsanOptions() { return "quarantine_size_mb=16"; }

// A run keeps a corpus directory of its own: reading it back every few seconds finds the inputs
// the run wrote itself and runs many of them again (a twentieth of its time). Runs that share a
// directory say -reload=1.
extern "C" const char* QuorFuzzTargetFlag() { return "-reload=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process keeps no record of message boxes and debug output: records that grow with
    // every input read to libFuzzer as a possible leak, answered by a second run and a scan of
    // the whole heap (MemoryHost.h). The host of each input, with its own records, goes with it.
    static const bool quiet = (quor::win32::MessageSink::Instance().SetRecordLimit(0), true);
    (void)quiet;
    quor::test::HostSequenceOptions options;
    options.choices = data;
    options.choiceSize = size;
    // Every step takes at least one byte, so the input bounds the run; libFuzzer's own timeout
    // catches a step that never ends. A CPU budget would make a replay depend on the machine.
    options.cpuSeconds = std::numeric_limits<double>::infinity();
    options.maxSteps = long(size) + 1;
    options.loaderThreads = 0;
    options.pumpingLoader = false;
    options.recordNothing = true;
    options.letThreadsRun = false;
    for (const bool differential : {false, true}) {
        options.differential = differential;
        options.vocabulary = !differential;
        // The comparison runs its script twice, on two worlds of their own; the first calls of
        // a long input make a script as long as the soaks' and the tests'.
        if (differential) options.maxSteps = std::min<long>(long(size) + 1, kComparedCalls);
        const quor::test::HostSequenceResult result = quor::test::RunHostSequence(options);
        for (const std::string& failure : result.failures) std::fprintf(stderr, "worldhost: %s\n", failure.c_str());
        Require(result.failures.empty(), differential ? "loading asynchronously ends otherwise than loading at once"
                                                      : "the host's model disagrees with the module");
        RequireNothingHeld();
    }
    return 0;
}
