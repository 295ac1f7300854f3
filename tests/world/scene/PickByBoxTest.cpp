// A model whose mesh is flagged to be picked by its box is picked where the ray enters the box,
// through the scene's screen picks, and ranks by that distance among models picked by their
// triangles.
#include <gtest/gtest.h>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RenderCamera.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::IModel;

struct PickScene {
    PickScene() {
        auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        AddHostObjectFiles(*files);
        files->AddFile("box.mom", WriteMom(DemoDefaultBox()));
        camera = world::CameraInterface(scene.CreateCamera(true));
        camera->GetSpaceObject()->SetPosition(Vec3{0.0f, 0.0f, 0.0f});
        camera->SetPerspective(60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
        static_cast<host::RenderCamera*>(camera->GetRenderCamera())->SetViewportSize(640, 480);
    }
    ~PickScene() { scene.BeginDestroy(); }
    // A pickable model of the file with its origin at `at`.
    IModel* Place(const char* file, const Vec3& at) {
        IModel* model = scene.CreateModel(file, 0, 0, nullptr);
        if (!model) return nullptr;
        model->SetVertexColorEnabled(true);
        world::SpaceObjectInterface(model->GetSpaceObject(0))->SetPosition(at);
        return model;
    }
    WorldFixture fx;
    world::Scene3D scene;
    world::ICamera* camera = nullptr;
};

TEST(PickByBox, TheScreenPicksFindTheBoxWhereTheRayEntersIt) {
    PickScene s;
    // The camera looks down +z from the origin. The box (a unit cube standing on its origin)
    // is moved down half a unit, so its front face at z = 9.5 faces the screen centre; behind
    // it a square picked by its triangles.
    IModel* box = s.Place("box.mom", Vec3{0.0f, -0.5f, 10.0f});
    IModel* square = s.Place("hero.mom", Vec3{0.0f, 0.0f, 20.0f});
    ASSERT_NE(box, nullptr);
    ASSERT_NE(square, nullptr);
    static_cast<world::ModelBase*>(box)->GetMesh()->Switches().pickByBox = 1;
    s.scene.Update();

    const float centre[2] = {320.0f, 240.0f};
    Vec3 hit;
    EXPECT_EQ(s.scene.PickModel(centre, &hit, 0, nullptr), box);
    EXPECT_NEAR(hit.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.z, 9.5f, 1e-3f);
    const float* point = s.scene.GetLastPickPoint();
    ASSERT_NE(point, nullptr);
    EXPECT_NEAR(point[2], 9.5f, 1e-3f);

    IModel* models[4] = {};
    float ts[4] = {};
    ASSERT_EQ(s.scene.PickModelsAt(centre, models, ts, 4, 0, nullptr), 2);
    EXPECT_EQ(models[0], box);
    EXPECT_EQ(models[1], square);
    EXPECT_GT(ts[0], 0.0f);
    EXPECT_LT(ts[0], ts[1]);
    // A screen point well beside both picks nothing.
    const float beside[2] = {600.0f, 240.0f};
    EXPECT_EQ(s.scene.PickModel(beside, nullptr, 0, nullptr), nullptr);
}

}  // namespace
