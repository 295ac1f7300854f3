// What an effect's nodes keep of the nodes and objects above them, driven as a host drives it:
// a particle node that moves with an ancestor of its effect (a model the effect rides on), and
// a node detached from its effect with nodes of its own under it.
#include <gtest/gtest.h>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/fx/FxBase.h"
#include "world/fx/FxMgr.h"
#include "world/scene/SceneBase.h"
#include "world/scene/World.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

// A 3D scene with a camera, the one the frames draw, and the host's object files with the
// effect file given.
world::IScene* ShownScene(WorldFixture& fx, const char* name, const test::EffectFileWriter& file) {
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    test::AddHostObjectFiles(*files);
    files->AddFile(name, file.Bytes());
    test::UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    return scene;
}

TEST(EffectAncestor, AParticleNodeNeverDrawsAroundAModelLetGoAfterTheUpdate) {
    WorldFixture fx;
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
    world::IScene* scene = ShownScene(fx, "fx/ride.emf", file);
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

// A node with a particle node under it is detached from its effect and handed to the scene's
// effect manager; the effect it left is released: the nodes under the detached one answer to
// it as their root from then on, and the frames draw them.
TEST(EffectAncestor, NodesUnderADetachedNodeTakeItAsTheirRoot) {
    WorldFixture fx;
    test::EffectFileWriter file("Root");
    file.Set("Name", "tree").Set("FxLifeSpan", 10.0).Set("DefActive", "1");
    test::EffectFileWriter& branch = file.AddNode("Dummy");
    branch.Set("Name", "branch").Set("FxLifeSpan", 10.0);
    branch.AddNode("ParticleSystem")
        .Set("Name", "sparks")
        .Set("FxLifeSpan", 10.0)
        .Set("Texture", "fx/p.dds")
        .Set("ParticlesPerSecond", 10)
        .Set("EmitAtBegin", "1");
    world::IScene* scene = ShownScene(fx, "fx/tree.emf", file);
    world::IFxBase* effect = scene->CreateFx("fx/tree.emf", 2, false, nullptr, 1);
    ASSERT_NE(effect, nullptr) << fx.capture.Joined();
    ASSERT_EQ(effect->GetChildCount(), 1);
    world::IFxBase* node = effect->GetChild(0);
    ASSERT_EQ(node->GetChildCount(), 1);
    World::Instance().Update();
    World::Instance().Render();
    effect->DetachChild(0, true);
    ASSERT_TRUE(scene->ReleaseObject(effect->GetSpaceObject(0), true));
    for (int frame = 0; frame < 2; ++frame) {
        World::Instance().Update();
        World::Instance().Render();
    }
    EXPECT_EQ(static_cast<world::FxBase*>(node->GetChild(0))->GetRoot(), static_cast<world::FxBase*>(node));
}

}  // namespace
