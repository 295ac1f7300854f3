// Seeds of worldhost_fuzz: short seeded runs of the host, recorded as the bytes that replay
// them, one for each operation the host names (the first short run that reaches it). Each must
// replay to the same operations without a disagreement.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/Seeds.h"
#include "tests/support/world/scene/HostSequence.h"

namespace {

quor::test::HostSequenceResult Replay(const std::vector<std::uint8_t>& bytes, long steps) {
    quor::test::HostSequenceOptions options;
    options.choices = bytes.data();
    options.choiceSize = bytes.size();
    options.cpuSeconds = 1e9;
    options.maxSteps = steps;
    return quor::test::RunHostSequence(options);
}

}  // namespace

bool WriteSeeds() {
    std::set<std::string> reached;
    bool replayed = true;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        quor::test::HostSequenceOptions options;
        options.seed = seed;
        options.cpuSeconds = 1e9;
        options.maxSteps = 12;
        std::vector<std::uint8_t> bytes;
        options.record = &bytes;
        const quor::test::HostSequenceResult run = quor::test::RunHostSequence(options);
        // A seeded run the model check fails is a finding of the tests, not a seed.
        if (!run.failures.empty()) continue;
        std::string fresh;
        for (const auto& [operation, count] : run.operations)
            if (!reached.count(operation)) fresh = operation;
        if (fresh.empty()) continue;
        const quor::test::HostSequenceResult again = Replay(bytes, run.steps);
        if (again.operations != run.operations || !again.failures.empty()) {
            std::fprintf(stderr, "seed %u does not replay from its bytes\n", seed);
            replayed = false;
            continue;
        }
        for (const auto& [operation, count] : run.operations) reached.insert(operation);
        quor::seeds::Seed(quor::seeds::FileName(fresh), bytes);
    }
    std::fprintf(stderr, "worldhost seeds reach %zu operations\n", reached.size());
    return replayed;
}
