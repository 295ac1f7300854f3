// Seeds of worldhost_fuzz: one short seeded run of the host for each operation it names, then
// runs as the target makes them, turning to the generated vocabulary, until every slot of the
// installed faces is reached with a live handle of each kind it takes (the seed replay check,
// scripts/host_vocabulary.py replay, fails naming a slot no seed reaches) and every twin state
// the vocabulary steers to (Vocabulary::TwinDrills) is reached.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>

#include "fuzz/HostSeeds.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/HostVocabulary.h"

namespace {
// Runs of the generated calls at most, a few at a time until every slot is reached, and the
// steps of each.
constexpr std::uint32_t kCallRuns = 200;
constexpr std::uint32_t kCallBatch = 4;
constexpr long kCallSteps = 100;
}  // namespace

bool WriteSeeds() {
    quor::test::HostSequenceOptions options;
    options.cpuSeconds = std::numeric_limits<double>::infinity();
    std::set<std::string> reached;
    bool ok = quor::seeds::WriteHostSeeds("worldhost", 400, 12, options, quor::test::RunHostSequence, &reached);
    // As worldhost_fuzz runs an input.
    quor::test::HostSequenceOptions calls = options;
    calls.loaderThreads = 0;
    calls.pumpingLoader = false;
    calls.recordNothing = true;
    calls.letThreadsRun = false;
    calls.vocabulary = true;
    // Each recorded run turns to the generated calls at once and goes for the slots no earlier
    // seed reaches (its bytes replay the same without that): short runs, each kept only when it
    // reaches a slot no earlier one does.
    auto steered = [&reached](quor::test::HostSequenceOptions run) {
        if (run.record) run.reachedElsewhere = &reached;
        return quor::test::RunHostSequence(run);
    };
    // Every slot, and every twin state steered runs still go for.
    std::set<std::string> slots;
    for (const quor::test::vocabulary::Face& face : quor::test::vocabulary::Faces())
        for (int i = 0; i < face.slots; ++i)
            if (face.slotNames[i]) slots.insert(face.slotNames[i]);
    auto unreached = [&] {
        std::set<std::string> all = slots;
        for (const std::string& state : quor::test::vocabulary::Vocabulary::TwinStates()) all.insert(state);
        return std::count_if(all.begin(), all.end(), [&](const std::string& slot) { return !reached.count(slot); });
    };
    for (std::uint32_t first = 1000; first < 1000 + kCallRuns && unreached() > 0; first += kCallBatch)
        (void)quor::seeds::WriteHostSeeds("worldhost (generated calls)", kCallBatch, kCallSteps, calls, steered,
                                          &reached, first);
    if (const auto left = unreached()) std::fprintf(stderr, "worldhost: %ld slots or twin states no seed reaches\n", long(left));
    return ok;
}
