// A host hides a branch by scaling its root to zero. Whatever places a child in world space
// while the branch is hidden goes through the root's last regular matrix, so the branch shows
// again with each child where the host put it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IModel.h"
#include "world/core/ISpaceObject.h"
#include "world/core/SpaceObject.h"
#include "world/core/math/Geometry.h"

namespace {

using namespace quor;
using namespace quor::test;

constexpr float kHalfTurn = 1.57079633f;

struct Door {
    const char* name;
    // The child under the hidden root, a model at the scene's root, the root itself.
    std::function<void(world::ISpaceObject* child, world::ISpaceObject* loose, world::ISpaceObject* root)> act;
    // The object placed and where the host placed it, in world space.
    bool placesLoose;
    Vec3 expected;
};

TEST(HiddenBranch, ObjectsPlacedInWorldSpaceUnderARootScaledToZeroShowWherePut) {
    const Door doors[] = {
        {"SetWorldPosition", [](auto* child, auto*, auto*) { child->SetWorldPosition(Vec3{3, 4, 5}); }, false,
         Vec3{3, 4, 5}},
        {"SetWorldMatrixElements",
         [](auto* child, auto*, auto*) {
             const float e[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 4, 5};
             child->SetWorldMatrixElements(e);
         },
         false, Vec3{3, 4, 5}},
        {"RotateAroundWorldAxis",
         [](auto* child, auto*, auto*) { child->RotateAroundWorldAxis(Ray{Vec3{0, 0, 0}, Vec3{0, 0, 1}}, kHalfTurn); },
         false, Vec3{0, 12, 0}},
        {"AddChild keeping the world", [](auto*, auto* loose, auto* root) { root->AddChild(loose, true); }, true,
         Vec3{-7, 1, 2}},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        WorldFixture fx;
        UseHostObjects(fx);
        world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
        ASSERT_NE(scene, nullptr);
        world::IModel* rootModel = scene->CreateModel("hero.mom", 0, 0, nullptr);
        world::IModel* childModel = scene->CreateModel("hero.mom", 0, 0, nullptr);
        world::IModel* looseModel = scene->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_TRUE(rootModel && childModel && looseModel);
        world::ISpaceObject* root = rootModel->GetSpaceObject(0);
        world::ISpaceObject* child = childModel->GetSpaceObject(0);
        world::ISpaceObject* loose = looseModel->GetSpaceObject(0);
        root->SetPosition(Vec3{10, 0, 0});
        child->SetPosition(Vec3{12, 0, 0});
        loose->SetPosition(Vec3{-7, 1, 2});
        ASSERT_TRUE(root->AddChild(child, true));
        World::Instance().Update();

        root->SetScale(Vec3{0, 0, 0});
        World::Instance().Update();
        door.act(child, loose, root);
        World::Instance().Update();
        root->SetScale(Vec3{1, 1, 1});
        World::Instance().Update();
        World::Instance().Render();

        Vec3 at;
        (door.placesLoose ? loose : child)->GetWorldPosition(at);
        EXPECT_NEAR(at.x, door.expected.x, 1e-4f);
        EXPECT_NEAR(at.y, door.expected.y, 1e-4f);
        EXPECT_NEAR(at.z, door.expected.z, 1e-4f);
        World::Instance().DestroyScene(scene);
    }
}

}  // namespace
