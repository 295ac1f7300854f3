// A particle node that moves with an ancestor of its effect (a model the effect rides on),
// driven as a host drives it: between the frame's update and its drawing the host takes the
// effect off the models and lets them go; the drawing follows the ancestor the effect has now.
#include <gtest/gtest.h>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/scene/World.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

TEST(EffectAncestor, AParticleNodeNeverDrawsAroundAModelLetGoAfterTheUpdate) {
    WorldFixture fx;
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    test::AddHostObjectFiles(*files);
    // Particles in the frame of the node two levels above the effect's root.
    test::EffectFileWriter file("Root");
    file.Set("Name", "ride").Set("FxLifeSpan", 10.0).Set("DefActive", "1");
    file.AddNode("ParticleSystem")
        .Set("Name", "sparks")
        .Set("FxLifeSpan", 10.0)
        .Set("Texture", "fx/p.dds")
        .Set("ParticlesPerSecond", 10)
        .Set("EmitAtBegin", "1")
        .Set("TrackActionType", 4);
    files->AddFile("fx/ride.emf", file.Bytes());
    test::UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    ASSERT_TRUE(World::Instance().SetActiveScene(scene));
    world::IModel* outer = scene->CreateModel("hero.mom", 0, 0, nullptr);
    world::IModel* inner = scene->CreateModel("hero.mom", 0, 0, nullptr);
    world::IFxBase* effect = scene->CreateFx("fx/ride.emf", 2, false, nullptr, 1);
    ASSERT_TRUE(outer && inner && effect) << fx.capture.Joined();
    ASSERT_TRUE(outer->GetSpaceObject(0)->AddChild(inner->GetSpaceObject(0), true));
    ASSERT_TRUE(inner->GetSpaceObject(0)->AddChild(effect->GetSpaceObject(0), true));
    for (int frame = 0; frame < 2; ++frame) {
        World::Instance().Update();
        World::Instance().Render();
    }
    World::Instance().Update();
    ASSERT_TRUE(scene->GetRootObject()->AddChild(effect->GetSpaceObject(0), true));
    ASSERT_TRUE(scene->ReleaseObject(outer->GetSpaceObject(0), true));
    World::Instance().Render();
    World::Instance().Update();
    World::Instance().Render();
    EXPECT_EQ(scene->GetModelCount(), 0);
    EXPECT_EQ(scene->GetFxCount(), 1);
}

}  // namespace
