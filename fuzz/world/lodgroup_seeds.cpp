// Seeds of lodgroup_fuzz: runs of LOD group records at both layouts, naming the scene's visible
// objects, the one that is not visible, an empty slot and ids that name nothing.
#include <cstdio>

#include "fuzz/Seeds.h"
#include "tests/support/world/BinarySceneWriter.h"
#include "tests/support/world/MeshFileWriter.h"

bool WriteSeeds() {
    using namespace quor::test;
    BinarySceneLodGroup near, far;
    near.name = "Near";
    near.distances[1] = 10.0f;
    near.distances[2] = 100.0f;
    near.meshLevels[1] = 1;
    near.materialLevels[2] = 2;
    near.members = {1, 2, 3, 4};
    far.name = "Far";
    far.distances[3] = 50.0f;
    far.distances[4] = 20.0f;  // not growing: skipped
    far.distances[15] = 1e5f;
    far.members = {4, 5, 6, 99, 2};
    for (const std::uint32_t version : {0x10020u, 0x10021u}) {
        ByteWriter w;
        w.U8(version >= 0x10021 ? 1 : 0);
        WriteLodGroupRecord(w, near, version);
        WriteLodGroupRecord(w, far, version);
        char name[32];
        std::snprintf(name, sizeof name, "groups_%x.bin", version);
        quor::seeds::Seed(name, w.bytes);
    }
    return true;
}
