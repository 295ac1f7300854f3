// The host sequence of the tests, run for as long as a person wants: new seeds one after
// another until the time is up, stopping at the first disagreement with the model. Each seed
// also makes a script of host calls run on objects loaded at once and again asynchronously
// (the sequence's differential mode), stopping at the first difference.
//     world_soak [minutes=60] [first seed=1] [loader threads=2] [loaders=both] [noshrubs]
// loaders: "threads" (the reference loader on its worker threads), "pumping" (the sequence's
// own pumping loader) or "both" (the two taking turns, seed by seed). "noshrubs" leaves out the
// scene files with shrub batches loading while another scene draws (HostSequenceOptions). After each run (which
// ends with every scene destroyed) a line gives the heap still allocated, the resident size and
// what the module's process-wide registries still hold (objects are counted by their pooled
// transform blocks; the load record pools keep their blocks, so only their count of records
// in use must come back to 0). A run leaves nothing behind: the counts come back to 0 and the
// heap stays flat once the process-wide caches are warm (the host's recorders of debug output
// and of message boxes keep their last 10000 entries each, which takes a few runs to fill; the
// loading screen, which the sequence switches on, shows a box for each missing picture).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/soak/SoakMemory.h"
#include "tests/support/world/scene/HostSequence.h"
#include "world/core/TransformStore.h"
#include "world/core/track/TrackDataMgr.h"
#include "world/core/track/TrackRegistry.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/AsyncRecords.h"
#include "world/skeleton/SkelAnimsDataMgr.h"


int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    std::uint32_t seed = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 2;
    const std::string loaders = argc > 4 ? argv[4] : "both";
    const bool shrubs = !(argc > 5 && std::strcmp(argv[5], "noshrubs") == 0);
    if (loaders != "both" && loaders != "threads" && loaders != "pumping") {
        std::fprintf(stderr, "loaders: both, threads or pumping\n");
        return 2;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::ratio<60>>(minutes);
    long steps = 0, runs = 0;
    std::map<std::string, long> operations;
    while (std::chrono::steady_clock::now() < end) {
        quor::test::HostSequenceOptions options;
        options.seed = seed;
        options.cpuSeconds = 30.0;
        options.maxSteps = 20000;
        options.loaderThreads = threads;
        options.pumpingLoader = loaders == "pumping" || (loaders == "both" && seed % 2 == 0);
        options.shrubScenes = shrubs;
        quor::test::HostSequenceResult result = quor::test::RunHostSequence(options);
        if (result.failures.empty()) {
            quor::test::HostSequenceOptions differential = options;
            differential.differential = true;
            differential.maxSteps = 60;
            const quor::test::HostSequenceResult compared = quor::test::RunHostSequence(differential);
            result.failures = compared.failures;
            for (const auto& [name, count] : compared.operations) operations["compared: " + name] += count;
        }
        steps += result.steps;
        ++runs;
        for (const auto& [name, count] : result.operations) operations[name] += count;
        if (!result.failures.empty()) {
            for (const auto& f : result.failures) std::printf("%s\n", f.c_str());
            return 1;
        }
        std::printf("seed %u (%s loader): %ld steps (%ld runs, %ld steps in all); heap %zu bytes, resident %ld kB; "
                    "left: objects %zu, tracks %zu, track data %zu, meshes %zu, mesh data %zu, animations %zu, "
                    "model records %d; record blocks %d %d %d %d %d\n",
                    seed, options.pumpingLoader ? "pumping" : "threads", result.steps, runs, steps, soak::HeapInUse(),
                    soak::ResidentKb(), quor::world::TransformStore::Instance().LiveBlocks(),
                    quor::world::TrackRegistry::GetInstance().Count(),
                    quor::TrackDataMgr::GetInstance().Count(), quor::world::ModelNameMap::Size(),
                    quor::world::MeshDataMgr::GetInstance().Count(), quor::SkelAnimsDataMgr::GetInstance().Count(),
                    quor::world::AsyncLoaderRef::ModelRecordsInUse(), quor::world::AsyncLoaderRef::ModelBlocks(),
                    quor::world::AsyncLoaderRef::AddMeshBlocks(), quor::world::AsyncLoaderRef::AnimationBlocks(),
                    quor::world::AsyncLoaderRef::MaterialBlocks(), quor::world::AsyncLoaderRef::SceneBlocks());
        std::fflush(stdout);
        ++seed;
    }
    // How often each operation was picked.
    for (const auto& [name, count] : operations) std::printf("  %-28s %ld\n", name.c_str(), count);
    return 0;
}
