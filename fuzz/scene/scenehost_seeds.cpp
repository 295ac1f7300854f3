// Seeds of scenehost_fuzz: one short seeded run of the host for each operation it names.
#include "fuzz/HostSeeds.h"
#include "fuzz/scene/ScenehostOptions.h"
#include "tests/support/scene/HostSequence.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\nleak:libgallium\nleak:libLLVM\nleak:libglapi.so\n";
}

bool WriteSeeds() {
    return quor::seeds::WriteHostSeeds("scenehost", 20, 8, scenehost::Options(), scene_test::RunHostSequence);
}
