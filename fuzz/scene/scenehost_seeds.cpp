// Seeds of scenehost_fuzz: short seeded runs of the host, recorded as the bytes that replay
// them, one for each operation the host names (the first short run that reaches it). Each must
// replay to the same operations without a disagreement.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/Seeds.h"
#include "fuzz/scene/ScenehostOptions.h"
#include "tests/support/scene/HostSequence.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\nleak:libgallium\nleak:libLLVM\nleak:libglapi.so\n";
}

namespace {

scene_test::HostSequenceResult Replay(const std::vector<std::uint8_t>& bytes, long steps) {
    scene_test::HostSequenceOptions options = scenehost::Options();
    options.choices = bytes.data();
    options.choiceSize = bytes.size();
    options.maxSteps = steps;
    return scene_test::RunHostSequence(options);
}

}  // namespace

bool WriteSeeds() {
    std::set<std::string> reached;
    bool replayed = true;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        scene_test::HostSequenceOptions options = scenehost::Options();
        options.seed = seed;
        options.maxSteps = 8;
        std::vector<std::uint8_t> bytes;
        options.record = &bytes;
        const scene_test::HostSequenceResult run = scene_test::RunHostSequence(options);
        // A seeded run the checks fail is a finding of the tests, not a seed.
        if (!run.failures.empty()) continue;
        std::string fresh;
        for (const auto& [operation, count] : run.operations)
            if (!reached.count(operation)) fresh = operation;
        if (fresh.empty()) continue;
        const scene_test::HostSequenceResult again = Replay(bytes, run.steps);
        if (again.operations != run.operations || !again.failures.empty()) {
            std::fprintf(stderr, "seed %u does not replay from its bytes\n", seed);
            replayed = false;
            continue;
        }
        for (const auto& [operation, count] : run.operations) reached.insert(operation);
        quor::seeds::Seed(quor::seeds::FileName(fresh), bytes);
    }
    std::fprintf(stderr, "scenehost seeds reach %zu operations\n", reached.size());
    return replayed;
}
