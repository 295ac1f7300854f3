#pragma once
// The host's settings shared by scenehost_fuzz and the program writing its seeds, so that a
// seed replays in the target to the operations it was recorded with.
#include <limits>

#include "tests/support/scene/HostSequence.h"

namespace scenehost {

inline scene_test::HostSequenceOptions Options()
{
    scene_test::HostSequenceOptions options;
    // Every step takes at least one byte, so the input bounds the run; libFuzzer's own timeout
    // catches a step that never ends. A CPU budget would make a replay depend on the machine.
    options.cpuSeconds = std::numeric_limits<double>::infinity();
    // The live contexts are counted against the views after every step (cheap); a view is made
    // again on its own context, to compare its display lists and quadrics, every tenth step
    // (each such check makes a context and a font's display lists again).
    options.checkEvery = 1;
    options.remakeEvery = 10;
    // Half the steps call a member of the generated table (every public member of the
    // installed classes); the other half are the host's own operations, whose answers it checks.
    options.generatedPercent = 50;
    return options;
}

}  // namespace scenehost
