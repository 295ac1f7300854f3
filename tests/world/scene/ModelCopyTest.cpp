// A scene's copy of a model: the host hands it the model to copy, and the copy shows the same
// mesh, placed in the scene.
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/core/SpaceObject.h"
#include "world/mesh/ModelBase.h"

namespace {

using namespace quor;
using namespace quor::test;

// The header names what the operation reads: a model, not raw mesh data.
static_assert(std::is_invocable_v<decltype(&world::IScene::CreateModelFromData), world::IScene&, world::IModel*, int>);
static_assert(!std::is_invocable_v<decltype(&world::IScene::CreateModelFromData), world::IScene&, void*, int>,
              "a pointer to anything but a model is refused where the host writes the call");

TEST(ModelCopy, CreateModelFromDataCopiesTheModelItIsGiven) {
    WorldFixture fx;
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("box.mom", WriteMom(DemoDefaultBox()));
    UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    world::IModel* source = scene->CreateModel("box.mom", 0, 0, nullptr);
    ASSERT_NE(source, nullptr);
    world::IModel* copy = scene->CreateModelFromData(source, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(static_cast<world::ModelBase*>(copy)->GetMesh(), static_cast<world::ModelBase*>(source)->GetMesh());
    EXPECT_NE(copy->GetSpaceObject(0)->Parent(), nullptr);
    EXPECT_EQ(scene->GetModelCount(), 2);
    EXPECT_EQ(scene->CreateModelFromData(nullptr, 0), nullptr);
    World::Instance().DestroyScene(scene);
}

}  // namespace
