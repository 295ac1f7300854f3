// Seeds of worldhost_fuzz: one short seeded run of the host for each operation it names, then
// runs as the target makes them, turning to the generated vocabulary, until every slot of the
// installed faces is reached with a live handle of each kind it takes (the seed replay check,
// scripts/host_vocabulary.py replay, fails naming a slot no seed reaches).
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "fuzz/HostSeeds.h"
#include "tests/support/world/scene/HostSequence.h"

namespace {
// Runs of the generated calls, and the steps of each.
constexpr std::uint32_t kCallRuns = 80;
constexpr long kCallSteps = 800;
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
    // A long run may act on another object of a kind when replayed (the hand-written host picks
    // among objects by address): such a run is no seed, and the replay check says what the seeds
    // that do replay reach.
    (void)quor::seeds::WriteHostSeeds("worldhost (generated calls)", kCallRuns, kCallSteps, calls,
                                      quor::test::RunHostSequence, &reached, 1000);
    return ok;
}
