// A host loads a 3D scene whose collision companion holds a square pillar and sweeps past its
// corner through the scene's collision tree: the sphere slides around the corner and never ends
// inside the pillar, and what it reads of the contact is the wall's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/BspFileWriter.h"
#include "tests/support/world/SceneFileWriter.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;

// Distance from p to the pillar x, z in [4, 6], y in [-5, 5].
float PillarDistance(const Vec3& p) {
    const float dx = std::max({4.0f - p.x, 0.0f, p.x - 6.0f});
    const float dy = std::max({-5.0f - p.y, 0.0f, p.y - 5.0f});
    const float dz = std::max({4.0f - p.z, 0.0f, p.z - 6.0f});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST(SceneCollision, ASlidePastAPillarsCornerEndsOutsideIt) {
    test::WorldFixture fx;
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D, [] { return new world::Scene3D; });
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("pillar.scn", test::WriteSceneXml(test::SceneFileDesc{}));
    const test::BspTreeDesc tree =
        test::CompileBsp(test::BspSolidPolygons(test::BspBoxSolid({4, -5, 4}, {6, 5, 6}), false, 7), 1);
    files->AddFile("pillar.bsp", test::WriteBspFile(tree, 0x10025));
    world::IScene* scene = World::Instance().CreateScene("pillar.scn", 0, 0, 0);
    ASSERT_NE(scene, nullptr) << fx.capture.Joined();
    world::IBSPTree* bsp = scene->GetBSPTree();
    ASSERT_NE(bsp, nullptr);
    ASSERT_TRUE(bsp->HasTree());

    const float r = 0.3326f;
    Vec3 end;
    ASSERT_TRUE(bsp->SweepSphere(end, {1.498f, 0, 8.695f}, {4.044f, 0, -4.411f}, r, 52.3f, 0, 0, false));
    EXPECT_GE(PillarDistance(end), r - 1e-3f) << end.x << ", " << end.z;
    // The contact a host reads is a wall's own: its plane's normal and its user value.
    ASSERT_NE(bsp->GetHitNormal(0), nullptr);
    const Vec3 normal = *bsp->GetHitNormal(0);
    bool wall = false;
    for (const world::BspPolygon& p : tree.polygons) wall = wall || p.plane.normal == normal;
    EXPECT_TRUE(wall) << normal.x << ", " << normal.y << ", " << normal.z;
    EXPECT_EQ(bsp->GetHitUserValue(0), 7);

    // Straight on toward the pillar's centre: stopped at once, still outside.
    Vec3 next;
    EXPECT_TRUE(bsp->SweepSphere(next, end, Vec3{5, 0, 5} - end, r, 0.0f, 0, 0, false));
    EXPECT_GE(PillarDistance(next), r - 1e-3f) << next.x << ", " << next.z;
    World::Instance().DestroyScene(scene);
}

}  // namespace
