/*
 * Tests that a sky object loads and replaces its mesh, logs a failed load without losing the mesh
 * it had, and gives back its renderer objects. They also check that PrepareCamera gives the sky's
 * own render camera the frame camera's view, near plane 1 and a far plane at the far side of the
 * sky's world bound. The scene tests check that every sub-mesh is drawn through that camera. The
 * last test runs the same steps from the host-facing headers only.
 */
#include "world/scene/SkyObject.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RenderCamera.h"
#include "tests/support/world/LogCapture.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/core/ObjectModelSupport.h"
#include "tests/support/world/core/RandomMath.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/ObjectIdMap.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/ModelMaterial.h"
#include "world/mesh/ModelTechniqueTemplates.h"
#include "world/mesh/SubMesh.h"
#include "world/scene/Scene3D.h"

namespace quor::test {
// tests/world/HostOnlyScene.cpp, built from the host-facing headers alone.
std::string DriveSkyAsHost(world::IScene* scene, const char* meshFile);
}  // namespace quor::test

namespace quor::world {
namespace {

// A mesh of named sub-meshes, each with a material of its own and no textures.
std::vector<std::uint8_t> SkyMesh(const std::vector<std::string>& names) {
    // Builds a mesh with one sub-mesh per name, all pointing at material slot 0.
    test::MeshDesc desc = test::MakeMesh(0x30011, 0, int(names.size()), 1);
    desc.sorterType = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        desc.subMeshes[i].name = names[i];
        desc.subMeshes[i].extraName.clear();
        desc.subMeshes[i].materialSlot = 0;
    }
    test::MaterialGroupDesc group = test::MakeMaterialGroup(names);
    // Clearing every stage leaves the materials with no textures to load from the in-memory files.
    for (test::MaterialSlotDesc& slot : group.slots) slot.material.stages.clear();
    desc.blob = test::WriteMaterialGroup(group);
    return test::WriteMom(desc);
}

class SkyObjectTest : public ::testing::Test {
protected:
    // files is declared before log, so its nullptr initializer runs first and MakeFiles then sets
    // it while handing the file system to log; swapping the two declarations would reset files to
    // null afterwards.
    SkyObjectTest() : log(MakeFiles()) {
        EXPECT_TRUE(RegisterModelTechniqueTemplates());
        files->AddFile("sky.mom", SkyMesh({"sky"}));
        files->AddFile("dome.mom", SkyMesh({"upper", "lower"}));
    }
    // Resets the id map, the mesh cache and the material caches, which are global, so the next
    // test starts empty.
    ~SkyObjectTest() override {
        ObjectIdMap::Instance().Reset();
        MeshDataMgr::GetInstance().Clear();
        ReleaseMaterialStateCaches();
    }
    std::unique_ptr<host::ResFileSystemBase> MakeFiles() {
        auto fs = std::make_unique<host::MemoryFileSystem>();
        files = fs.get();
        return fs;
    }
    host::RecordingRenderer& Renderer() { return scope.renderer; }

    host::MemoryFileSystem* files = nullptr;
    test::LogCapture log;
    test::RendererScope scope;
};

TEST_F(SkyObjectTest, AFailedLoadIsReportedAndKeepsTheMeshThereWas) {
    // Counts the renderer's live objects first, so the end of the test can show the sky released
    // all it made.
    const int before = Renderer().LiveObjects();
    {
        SkyObject sky;
        EXPECT_EQ(sky.GetObjectType(), 8);
        EXPECT_EQ(sky.GetVisibleObject(), static_cast<IVisibleObject*>(&sky));
        ASSERT_NE(sky.GetRenderCamera(), nullptr);
        EXPECT_FALSE(sky.LoadMesh("missing.mom"));
        EXPECT_TRUE(log.Contains("Failed to load SkyObject's mesh file missing.mom!"));
        EXPECT_EQ(sky.GetMesh(), nullptr);
        EXPECT_STREQ(sky.GetResourceName().c_str(), "");
        sky.Update();
        sky.DrawParts(1);  // no mesh: nothing to draw, nothing touched

        ASSERT_TRUE(sky.LoadMesh("sky.mom")) << log.Joined();
        MeshBase* first = sky.GetMesh();
        ASSERT_NE(first, nullptr);
        EXPECT_NE(std::string(sky.GetResourceName().c_str()).find("sky.mom"), std::string::npos);
        log.Clear();
        EXPECT_FALSE(sky.LoadMesh("missing.mom"));
        EXPECT_TRUE(log.Contains("Failed to load SkyObject's mesh file missing.mom!"));
        EXPECT_EQ(sky.GetMesh(), first) << "a failed load keeps the old mesh";
        ASSERT_TRUE(sky.LoadMesh("dome.mom"));
        EXPECT_NE(std::string(sky.GetResourceName().c_str()).find("dome.mom"), std::string::npos);
        EXPECT_EQ(sky.GetMesh()->GetSubMeshCount(), 2u) << "the second load replaced the first";
        sky.SetPosition({1, 2, 3});
        sky.Update();
        EXPECT_TRUE(sky.GetMesh()->SoftwareSkinning(0)) << "a moved sky tells its mesh";
    }
    // The mesh manager can still hold mesh data after the sky is gone, so it is cleared before the
    // count is compared.
    MeshDataMgr::GetInstance().Clear();
    EXPECT_EQ(Renderer().LiveObjects(), before) << "meshes and the render camera given back";
}

TEST_F(SkyObjectTest, TheSkyDepthRangeHoldsItsWholeBoundFromAnyCameraPose) {
    SkyObject sky;
    ASSERT_TRUE(sky.LoadMesh("dome.mom"));
    // An offset position and an uneven scale keep the bound's centre away from the origin and its
    // shape away from a cube.
    sky.SetPosition({30, -5, 12});
    sky.SetScale({40, 25, 40});
    Vec3 min, max;
    ASSERT_TRUE(sky.GetMesh()->GetBoundingBox(min, max));
    Camera camera;
    auto* source = static_cast<host::RenderCamera*>(camera.GetRenderCamera());
    auto* own = static_cast<host::RenderCamera*>(sky.GetRenderCamera());
    // The fixed seed makes the 100 poses the same on every run.
    test::RandomMath random(5);
    for (int pose = 0; pose < 100; ++pose) {
        camera.SetPosition(random.Vector(200.0f));
        camera.SetRotation(random.Rotation());
        camera.Update();
        // Runs after camera.Update, so the source camera's matrices already match this pose.
        ASSERT_TRUE(sky.PrepareCamera(&camera));
        Vec3 centre, eye;
        float radius = 0;
        sky.GetWorldBound(&centre, &radius, nullptr, kBoundWorld);
        camera.SpaceObject::GetWorldPosition(eye);
        // The far plane must reach the farthest point of the bounding sphere: an eye 100 units
        // from the centre with a radius of 50 gives 150.
        EXPECT_NEAR(own->GetFarPlane(), Vec3Length(centre - eye) + radius, 1e-2f);
        EXPECT_FLOAT_EQ(own->GetNearPlane(), 1.0f);
        const float* p = own->GetProjectionMatrix();
        const float* q = source->GetProjectionMatrix();
        // Entries 0 and 5 are the x and y scales and 11 carries z into w; entries 10 and 14 hold
        // the depth range and are allowed to differ.
        for (int i : {0, 5, 11}) EXPECT_FLOAT_EQ(p[i], q[i]) << "all but the depth terms copied";
        // 64 bytes are the view matrix's 16 floats.
        EXPECT_EQ(std::memcmp(own->GetViewMatrix(), source->GetViewMatrix(), 64), 0);
        const Matrix& world = sky.GetWorldMatrix();
        for (int corner = 0; corner < 8; ++corner) {
            // Bits 0, 1 and 2 of corner pick max or min on x, y and z, so corner 5 is (max.x,
            // min.y, max.z).
            const Vec3 local{corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y, corner & 4 ? max.z : min.z};
            double w[4] = {0, 0, 0, 0}, v[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0};
            for (int j = 0; j < 4; ++j) {
                // Multiplies the row vector (local, 1) by the row-major world matrix, in doubles
                // so that float rounding does not blur the depth check.
                w[j] = local.x * world.m[j] + local.y * world.m[4 + j] + local.z * world.m[8 + j] + world.m[12 + j];
            }
            const float* view = own->GetViewMatrix();
            for (int j = 0; j < 4; ++j) {
                for (int k = 0; k < 4; ++k) v[j] += w[k] * view[4 * k + j];
            }
            for (int j = 0; j < 4; ++j) {
                for (int k = 0; k < 4; ++k) c[j] += v[k] * p[4 * k + j];
            }
            // v[2] is the depth in view space, and the near plane sits at 1.
            if (v[2] <= 1.0) continue;  // behind the near plane: not a question of the far plane
            // After the divide by w, depth at most 1 means the corner lies inside the far plane.
            EXPECT_LE(c[2] / c[3], 1.0 + 1e-5) << "pose " << pose << " corner " << corner;
        }
    }
}

}  // namespace
}  // namespace quor::world

namespace quor::world {
namespace {

// A host's frames over a 3D scene with a sky: every sub-mesh of the sky draws through the
// sky's render camera, which holds the frame camera's view and a depth range that ends at the
// far side of the sky's bound, wherever the camera goes.
TEST(SkyObjectFrames, TheSkyDrawsThroughItsOwnCameraAndDepthRange) {
    test::WorldFixture fx;
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("dome.mom", SkyMesh({"upper", "lower"}));
    auto* scene = new Scene3D;
    Camera* camera = scene->CreateCamera(true);
    // The scene camera's far plane is 100, and the sky's scale of 400 takes its bound far beyond
    // it, which is why the sky needs its own depth range.
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    ISkyObject* face = scene->CreateSkyObject("dome.mom");
    ASSERT_NE(face, nullptr) << fx.capture.Joined();
    SkyObject* sky = face->GetObject();
    sky->SetScale({400, 300, 400});
    auto* own = static_cast<host::RenderCamera*>(sky->GetRenderCamera());
    MeshBase* mesh = sky->GetMesh();
    ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        // Both sub-meshes must carry the own-camera flag and point at the sky's render camera
        // before any frame runs.
        EXPECT_EQ(mesh->GetSubMesh(i)->RecordFlags() & SubMesh::kOwnCamera, SubMesh::kOwnCamera);
        EXPECT_EQ(mesh->GetSubMesh(i)->RenderCamera(), own);
    }
    // The origin and two distant eyes show that the far plane follows the camera as it moves.
    for (const Vec3 eye : {Vec3{0, 0, 0}, Vec3{50, 10, -30}, Vec3{-120, 40, 90}}) {
        camera->SetPosition(eye);
        scene->Update();
        scene->Render();
        Vec3 centre;
        float radius = 0;
        sky->GetWorldBound(&centre, &radius, nullptr, kBoundWorld);
        EXPECT_NEAR(own->GetFarPlane(), Vec3Length(centre - eye) + radius, 1e-2f);
        EXPECT_FLOAT_EQ(own->GetNearPlane(), SkyObject::kNear);
        EXPECT_GT(own->GetFarPlane(), 100.0f) << "beyond the scene camera's far plane";
        EXPECT_EQ(std::memcmp(own->GetViewMatrix(), camera->GetRenderCamera()->GetViewMatrix(), 64), 0);
        for (std::uint32_t i = 0; i < 2; ++i) {
            // The recording renderable counts submits and keeps the render camera of its last
            // draw.
            auto* renderable = static_cast<host::RecordingRenderable*>(mesh->GetSubMesh(i)->Renderable());
            EXPECT_GT(renderable->submits, 0) << "sub-mesh " << i << " drawn";
            EXPECT_EQ(renderable->renderCamera, own) << "sub-mesh " << i << " drawn with the sky's camera";
        }
    }
    scene->SceneBase::Clear();
    delete scene;
}

// A host adds a sky through its scene pointer, places it over a frame and lets it go through
// the scene: its render camera and mesh go with it.
TEST(SkyObjectFrames, AHostAddsPlacesAndReleasesASky) {
    test::WorldFixture fx;
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("dome.mom", SkyMesh({"upper", "lower"}));
    auto* scene = new Scene3D;
    scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    // If the count after the host's run equals this one, the sky's render camera was released
    // along with the sky.
    const int cameras = fx.host().renderer.LiveRenderCameras();
    EXPECT_EQ(test::DriveSkyAsHost(scene, "dome.mom"), "") << fx.capture.Joined();
    EXPECT_EQ(fx.host().renderer.LiveRenderCameras(), cameras);
    // sky.mom is not among this fixture's files, so the host's attempt to load it must be logged.
    EXPECT_TRUE(fx.capture.Contains("no such sky.mom"));
    scene->SceneBase::Clear();
    delete scene;
}

}  // namespace
}  // namespace quor::world
