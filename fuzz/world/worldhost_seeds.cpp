// Seeds of worldhost_fuzz: one short seeded run of the host for each operation it names.
#include <limits>

#include "fuzz/HostSeeds.h"
#include "tests/support/world/scene/HostSequence.h"

bool WriteSeeds() {
    quor::test::HostSequenceOptions options;
    options.cpuSeconds = std::numeric_limits<double>::infinity();
    return quor::seeds::WriteHostSeeds("worldhost", 400, 12, options, quor::test::RunHostSequence);
}
