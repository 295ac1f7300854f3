// A node of an effect's tree that the host hangs under its own effect parent (a trail under its
// group, as a child or an attachment) sits in two of that parent's lists: the effect's nodes and
// the placed object's children. However the tree is then torn down, each node goes once and no
// list is left naming a node that went.
#include <gtest/gtest.h>

#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "platform/host/MemoryFileSystem.h"
#include "world/WorldHost.h"

namespace {

using namespace quor;

world::ISpaceObject* Placed(world::IFxBase* e) { return world::SpaceObjectInterface(e->GetSpaceObject(0)); }

// A root holding a group that holds a trail and a sprite, beside a second trail.
std::vector<std::uint8_t> GroupedTrailFile() {
    test::EffectFileWriter file("Fx");
    file.Set("Name", "grouped").Set("FxLifeSpan", 4.0).Set("Loop", "1");
    test::EffectFileWriter& group = file.AddNode("FxGroup").Set("Name", "g").Set("LifeSpan", 4.0);
    group.AddNode("PolyTube").Set("Name", "t").Set("Texture", "fx/p.tga").Set("TrailLength", 5.0).Set("NodeLen", 0.5);
    group.AddNode("Sprite").Set("Name", "s").Set("Texture", "fx/p.tga").Set("Radius", 1.0);
    file.AddNode("PolyTube").Set("Name", "u").Set("Texture", "fx/p.tga").Set("TrailLength", 5.0);
    return file.Bytes();
}

enum class Way { kSceneDestroyed, kEffectReleased, kParentReleasedFirst, kChildReleasedFirst, kWorldShutdown };

class EffectTeardown : public ::testing::TestWithParam<std::tuple<Way, bool>> {};

TEST_P(EffectTeardown, EveryNodeGoesOnce) {
    const auto [way, asAttachment] = GetParam();
    test::WorldFixture fx;
    test::UseHostObjects(fx);
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("fx/grouped.emf", GroupedTrailFile());
    world::IScene* scene = test::NewSceneWithCamera();
    ASSERT_NE(scene, nullptr);
    world::IFxBase* e = scene->CreateFx("fx/grouped.emf", 0, false, nullptr, 1);
    ASSERT_NE(e, nullptr);
    world::IFxBase* group = e->FindByName("g");
    world::IFxBase* trail = e->FindByName("t");
    ASSERT_NE(group, nullptr);
    ASSERT_NE(trail, nullptr);
    e->SetPlaying(true);
    const bool hung = asAttachment ? Placed(group)->AddAttachment(Placed(trail), true)
                                   : Placed(group)->AddChild(Placed(trail), true);
    ASSERT_TRUE(hung);
    test::WorldFrames(2);
    switch (way) {
        case Way::kSceneDestroyed: break;
        case Way::kEffectReleased: scene->ReleaseObject(Placed(e), true); break;
        case Way::kParentReleasedFirst: scene->ReleaseObject(Placed(group), false); break;
        case Way::kChildReleasedFirst: scene->ReleaseObject(Placed(trail), false); break;
        case Way::kWorldShutdown: World::Instance().Shutdown(); return;
    }
    test::WorldFrames(1);
    World::Instance().DestroyScene(scene);
}

INSTANTIATE_TEST_SUITE_P(All, EffectTeardown,
                         ::testing::Combine(::testing::Values(Way::kSceneDestroyed, Way::kEffectReleased,
                                                              Way::kParentReleasedFirst, Way::kChildReleasedFirst,
                                                              Way::kWorldShutdown),
                                            ::testing::Bool()));

}  // namespace
