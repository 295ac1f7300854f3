// The nodes of an effect's tree are placed objects a host can reach (IFxBase::GetChild, then
// GetSpaceObject): whatever the host hangs them under, or hangs under them, with the placed-object
// face, the effect and its scene still let every node go once.
#include <gtest/gtest.h>

#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"

namespace {

using namespace quor;

world::ISpaceObject* Placed(world::IFxBase* e) { return world::SpaceObjectInterface(e->GetSpaceObject(0)); }

enum class Link {
    kNodeUnderRoot, kNodeUnderEffect, kEffectUnderNode, kNodeUnderOtherEffect, kOtherUnderNode,
    kFirstUnderSecond, kSecondUnderFirst
};

class EffectNodeLinks : public ::testing::TestWithParam<std::tuple<Link, bool, bool, bool>> {};

TEST_P(EffectNodeLinks, EveryNodeGoesOnce) {
    const auto [link, keepWorld, destroy, map] = GetParam();
    test::WorldFixture fx;
    test::UseHostObjects(fx);
    // A 3D scene, or a map whose effects are asked for on the loader (run at the frame).
    world::IScene* scene = map ? World::Instance().CreateScene("town.scn2", 0, 0, 0) : test::NewSceneWithCamera();
    ASSERT_NE(scene, nullptr);
    world::IFxBase* e = scene->CreateFx("fx/pair.emf", 0, map, nullptr, 1);
    world::IFxBase* other = scene->CreateFx("fx/pair.emf", 0, map, nullptr, 1);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(other, nullptr);
    // The loaded trees join as the host asks the effects' loading state.
    if (map) {
        fx.host().loader->Drain();
        ASSERT_EQ(e->GetPendingLoads() + other->GetPendingLoads(), 0);
    }
    ASSERT_GT(e->GetChildCount(), 1);
    world::ISpaceObject* node = Placed(e->GetChild(0));
    world::ISpaceObject* root = world::SpaceObjectInterface(scene->GetRootObject());
    switch (link) {
        case Link::kNodeUnderRoot: root->AddChild(node, keepWorld); break;
        case Link::kNodeUnderEffect: Placed(e)->AddChild(node, keepWorld); break;
        case Link::kEffectUnderNode: node->AddChild(Placed(e), keepWorld); break;
        case Link::kNodeUnderOtherEffect: Placed(other)->AddChild(node, keepWorld); break;
        case Link::kOtherUnderNode: node->AddChild(Placed(other), keepWorld); break;
        case Link::kFirstUnderSecond: Placed(e->GetChild(1))->AddChild(node, keepWorld); break;
        case Link::kSecondUnderFirst: node->AddChild(Placed(e->GetChild(1)), keepWorld); break;
    }
    test::WorldFrames(2);
    if (destroy) {
        World::Instance().DestroyScene(scene);
    } else {
        scene->Clear();
        test::WorldFrames(1);
        World::Instance().DestroyScene(scene);
    }
}

INSTANTIATE_TEST_SUITE_P(All, EffectNodeLinks,
                         ::testing::Combine(::testing::Values(Link::kNodeUnderRoot, Link::kNodeUnderEffect,
                                                              Link::kEffectUnderNode, Link::kNodeUnderOtherEffect,
                                                              Link::kOtherUnderNode, Link::kFirstUnderSecond,
                                                              Link::kSecondUnderFirst),
                                            ::testing::Bool(), ::testing::Bool(), ::testing::Bool()));

}  // namespace
