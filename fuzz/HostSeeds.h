#pragma once
// What the seeds programs of the random-host targets share: short seeded runs of the host,
// recorded as the bytes that replay them, one seed for each operation the host names (the first
// short run that reaches it). Each must replay to the same operations without a disagreement.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fuzz/Seeds.h"

namespace quor::seeds {

// `run` is the host's RunHostSequence; `base` the options every run starts from. `reached`:
// operations earlier seeds reach already (filled as seeds are written); `first`: the first seed;
// `maxLen`: the most bytes the target reads of an input (0: no bound), a longer run is no seed.
template <class Options, class Run>
bool WriteHostSeeds(const char* target, std::uint32_t seeds, long steps, const Options& base, Run run,
                    std::set<std::string>* reachedBefore = nullptr, std::uint32_t first = 1,
                    std::size_t maxLen = 0) {
    std::set<std::string> own;
    std::set<std::string>& reached = reachedBefore ? *reachedBefore : own;
    bool replayed = true;
    for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
        Options options = base;
        options.seed = seed;
        options.maxSteps = steps;
        std::vector<std::uint8_t> bytes;
        options.record = &bytes;
        const auto recorded = run(options);
        // The target would cut it short and replay another run.
        if (maxLen && bytes.size() > maxLen) continue;
        // A seeded run the checks fail is a finding: it is said, and kept as a seed, so that the
        // seed replay reports it too.
        if (!recorded.failures.empty()) {
            std::fprintf(stderr, "%s: seed %u finds: %s\n", target, seed, recorded.failures.front().c_str());
            Seed("finding_" + std::to_string(seed), bytes);
            continue;
        }
        std::string fresh;
        for (const auto& [operation, count] : recorded.operations)
            if (!reached.count(operation)) fresh = operation;
        if (fresh.empty()) continue;
        Options again = base;
        again.choices = bytes.data();
        again.choiceSize = bytes.size();
        again.maxSteps = recorded.steps;
        const auto replay = run(again);
        if (replay.operations != recorded.operations || !replay.failures.empty()) {
            std::fprintf(stderr, "seed %u does not replay from its bytes\n", seed);
            replayed = false;
            continue;
        }
        for (const auto& [operation, count] : recorded.operations) reached.insert(operation);
        Seed(FileName(fresh), bytes);
    }
    std::fprintf(stderr, "%s seeds reach %zu operations\n", target, reached.size());
    return replayed;
}

}  // namespace quor::seeds
