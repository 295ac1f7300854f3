// A prim object a host has let go of with IPrimObject::Release stays listed by its scene until
// the scene goes: drawing it (through its visible face, and in the scene's frames) reads no
// effect the release gave back to the renderer.
#include <gtest/gtest.h>

#include "platform/host/IPrimitive.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"

namespace {

using namespace quor;

TEST(PrimObjectRelease, ReleasedPrimDrawsWithoutItsOwnMaterial) {
    test::WorldFixture fx;
    test::UseHostObjects(fx);
    world::IScene* scene = test::NewSceneWithCamera();
    ASSERT_NE(scene, nullptr);
    // With and without the material the prim object makes for itself, and with the host's
    // own effect set in its place.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        world::IPrimObject* prim = world::PrimObjectInterface(scene->CreatePrimObject(1, 2, way != 1));
        ASSERT_NE(prim, nullptr);
        if (way == 2) prim->SetMaterial(nullptr);
        prim->Release();
        // The primitive no longer names an effect the renderer has taken back.
        ASSERT_NE(prim->GetPrimitive(), nullptr);
        EXPECT_EQ(prim->GetPrimitive()->GetEffect(), nullptr);
        world::IVisibleObject* visible = prim->GetVisibleObject();
        ASSERT_NE(visible, nullptr);
        visible->DrawParts(0);
        test::WorldFrames(2);
        // Released twice: still nothing to give back.
        prim->Release();
        visible->DrawParts(0);
    }
    World::Instance().DestroyScene(scene);
}

}  // namespace
