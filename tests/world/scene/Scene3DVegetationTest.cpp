// The 3D scene's grass and shrub operations reach the scene's grass manager and shrub batches.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingRenderer.h"
#include "platform/host/RecordingResources.h"
#include "platform/win32/Clock.h"
#include "tests/support/world/SceneFileWriter.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/HostCamera.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SceneRegistry.h"
#include "world/scene/World.h"

namespace {

using namespace quor;
using world::CrossTexture;
using world::Scene3D;

// Both AddGrass calls pass 2 as the eleventh argument, so the two SpeedX checks below differ only
// by the sway flag; the x, y, z place is the third to fifth arguments, as the z check of 3 shows.
TEST(Scene3DVegetation, GrassOperationsMakeNameFogAndRemovePatches) {
    test::WorldFixture fx;
    fx.host().renderer.Store()->DefineTexture("grass.dds");
    Scene3D scene;
    char name[260] = {};
    ASSERT_TRUE(scene.AddGrass("grass.dds", name, 1, 2, 3, 40, 0, true, 10, 0, 2, 0xFF00FF00u));
    // rfind with start 0 is a prefix test: the generated name must begin with "cross".
    EXPECT_EQ(std::string(name).rfind("cross", 0), 0u) << name;
    // Without the sway flag the patch stands still.
    ASSERT_TRUE(scene.AddGrass("grass.dds", nullptr, 0, 0, 0, 40, 0, false, 10, 0, 2, 0));
    // The second call passed a null name buffer and still counts, so the buffer is optional.
    ASSERT_EQ(scene.GetGrassCount(), 2);
    EXPECT_STREQ(scene.GetGrassName(0), name);
    // Indices past the end and negative indices both give null rather than a name.
    EXPECT_EQ(scene.GetGrassName(2), nullptr);
    EXPECT_EQ(scene.GetGrassName(-1), nullptr);
    const world::Grass* patch = scene.Grasses().Patches()[0];
    EXPECT_EQ(patch->GetName(), name);
    // GetPosition is called through a const_cast because the test holds the patch as const while
    // GetPosition is not a const member.
    EXPECT_EQ(const_cast<world::Grass*>(patch)->GetPosition()->z, 3.0f);
    EXPECT_EQ(patch->SpeedX(), 2.0f);
    // The second patch was also given 2 for the speed, but with the sway flag off it reads back 0.
    EXPECT_EQ(scene.Grasses().Patches()[1]->SpeedX(), 0.0f);
    // Both patches draw with the one cached texture.
    EXPECT_EQ(scene.Grasses().CachedTextures(), 1u);

    // With the first argument 1 fog is on; the four float arguments fill FogColour in order, so
    // the fifth argument 0.25 lands at index 1.
    scene.SetGrassParams(1, 100, 300, 0.5f, 0.25f, 0.0f, 1.0f);
    EXPECT_TRUE(scene.Grasses().FogEnabled());
    EXPECT_EQ(scene.Grasses().FogEnd(), 300);
    EXPECT_EQ(scene.Grasses().FogColour()[1], 0.25f);
    // A 0 turns fog off, yet the new start of 50 and the colour are still stored.
    scene.SetGrassParams(0, 50, 60, 0.5f, 0.25f, 0.0f, 1.0f);
    EXPECT_FALSE(scene.Grasses().FogEnabled());
    EXPECT_EQ(scene.Grasses().FogStart(), 50);
    EXPECT_EQ(scene.Grasses().FogColour()[0], 0.5f);

    // Removing an unknown name changes nothing, so the count drops by one only.
    scene.RemoveGrass(name);
    scene.RemoveGrass("nothing");
    ASSERT_EQ(scene.GetGrassCount(), 1);
    // The surviving patch's generated name differs from the removed one's, so each patch gets its
    // own name.
    EXPECT_NE(scene.GetGrassName(0), std::string(name));
    // No texture name: refused, nothing added.
    EXPECT_FALSE(scene.AddGrass("", nullptr, 0, 0, 0, 40, 0, false, 0, 0, 0, 0));
    EXPECT_EQ(scene.GetGrassCount(), 1);
}

// Fog from one end of the int range to the other puts a patch at the eye half way in; a sway
// beyond the int range holds at its end.
TEST(Scene3DVegetation, FogAndSwayAtTheEndsOfTheRangeStayFinite) {
    test::WorldFixture fx;
    fx.host().renderer.Store()->DefineTexture("grass.dds");
    fx.host().renderer.Store()->DefineEffect("res/effect/grass.fx::Grass");
    // The effect is defined before LoadSharedEffect runs, which gives the patch the material read
    // further down.
    world::Grass::LoadSharedEffect();
    Scene3D scene;
    // The two sway values, 3e9 and -3e9, lie outside the int range, whose ends are about ±2.147e9.
    ASSERT_TRUE(scene.AddGrass("grass.dds", nullptr, 0, 0, 0, 40, 0, true, 3e9f, -3e9f, 2, 0));
    world::Grass* patch = scene.Grasses().Patches()[0];
    EXPECT_EQ(patch->SpeedX(), 2.0f);
    EXPECT_LE(std::fabs(patch->SwayX()), float(INT_MAX));
    // The expected fog value matches (0 − INT_MIN) / (INT_MAX − INT_MIN) = 2147483648 /
    // 4294967295, which is 0.5 within the 1e-6 tolerance.
    scene.SetGrassParams(1, INT_MIN, INT_MAX, 1.0f, 1.0f, 1.0f, 1.0f);
    auto* material = static_cast<host::RecordingMaterial*>(patch->Material());
    ASSERT_NE(material, nullptr);
    EXPECT_NEAR(material->params.values["fog"][0], 0.5f, 1e-6f);
}

TEST(Scene3DVegetation, ShrubBatchesAreKeptByNameTunedAndSteppedEveryFrame) {
    test::WorldFixture fx;
    Scene3D scene;
    // A single nine-float record, handed over with a record count of 1.
    const float shrub[9] = {1, 0, 2, 1, 1, 1, 1, 0.5f, 1};
    auto* first = static_cast<CrossTexture*>(scene.CreateCrossTexture("hedge", 2, shrub, 1));
    ASSERT_NE(first, nullptr);
    // The same name is used a second time; the name count of three further down shows that "hedge"
    // is still listed once.
    auto* hedge = static_cast<CrossTexture*>(scene.CreateCrossTexture("hedge", 3, shrub, 1));
    ASSERT_NE(hedge, nullptr);
    // With 3 as the second argument and one record, the batch holds 12 vertices, four for each
    // unit of that argument.
    EXPECT_EQ(hedge->GetVertexCount(), 12);
    // No records: an empty batch.
    ASSERT_NE(scene.CreateCrossTexture("empty", 1, nullptr, 0), nullptr);
    EXPECT_EQ(scene.FindCrossTexture("empty")->GetArrayNum(), 0);
    // Refused records leave the batch kept but empty.
    auto* crowd = static_cast<CrossTexture*>(scene.CreateCrossTexture("crowd", 0, shrub, 1));
    ASSERT_NE(crowd, nullptr);
    EXPECT_EQ(crowd->GetVertexCount(), 0);
    std::vector<std::string> names;
    scene.GetCrossTextureNames(names);
    // The list holds hedge, empty and crowd.
    EXPECT_EQ(names.size(), 3u);
    scene.RemoveCrossTexture("crowd");
    scene.RemoveCrossTexture("empty");
    EXPECT_EQ(scene.FindCrossTexture("crowd"), nullptr);

    scene.SetCrossTextureWave("hedge", 10, 20, 0.1f, 0.2f, 3, 0);
    // The second call replaces the first, so the read-back below shows 30 and 40.
    scene.SetCrossTextureWave("hedge", 30, 40, 0.1f, 0.2f, 3, 0);
    float values[5] = {};
    bool on = true;
    scene.GetCrossTextureWave("hedge", &values[0], &values[1], &values[2], &values[3], &values[4], &on);
    EXPECT_EQ(std::vector<float>(values, values + 5), (std::vector<float>{30, 40, 0.1f, 0.2f, 3}));
    EXPECT_FALSE(on);
    // The last argument 1 turns the wave on; GetCrossTextureWave reported 0 as off.
    scene.SetCrossTextureWave("hedge", 32, 64, 0.1f, 0.2f, 3, 1);
    scene.SetCrossTextureFlag("hedge", true);
    EXPECT_TRUE(hedge->GetCountedDraw());

    // Each frame steps the batch by 1/32 s: the phases move on every second frame only.
    hedge->SetPhases(0, 0);
    scene.PrepareFrame();
    float x = -1, z = -1;
    hedge->GetPhases(&x, &z);
    EXPECT_EQ(x, 0.0f);
    scene.PrepareFrame();
    hedge->GetPhases(&x, &z);
    // After the second frame each phase is the wave's value over 32: 32 / 32 = 1 for x and 64 / 32
    // = 2 for z.
    EXPECT_FLOAT_EQ(x, 32.0f / 32.0f);
    EXPECT_FLOAT_EQ(z, 64.0f / 32.0f);
    scene.ClearCrossTextures();
    names.clear();
    scene.GetCrossTextureNames(names);
    EXPECT_TRUE(names.empty());
}

TEST(Scene3DVegetation, TheRenderStepDrawsTheGrassSeenByTheCamera) {
    test::WorldFixture fx;
    host::RecordingRenderer& renderer = fx.host().renderer;
    renderer.Store()->DefineTexture("grass.dds");
    // The manual clock starts at 1000, and the Advance of 40 before Render gives the frame a
    // nonzero time step.
    win32::TimeSource::SetManual(1000);
    {
        // The scene lives in its own block, so it is destroyed before the clock goes back to real
        // time.
        Scene3D scene;
        world::Camera* camera = scene.CreateCamera(true);
        camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
        scene.SetActiveCamera(camera);
        // In front of the camera and behind it (the camera stands at z -100: a patch there
        // would reach into the view with its blades).
        ASSERT_TRUE(scene.AddGrass("grass.dds", nullptr, 0, 0, 100, 10, 0, false, 0, 0, 0, 0));
        ASSERT_TRUE(scene.AddGrass("grass.dds", nullptr, 0, 0, -300, 10, 0, false, 0, 0, 0, 0));
        win32::TimeSource::Advance(40);
        // Render sets each patch's visibility from the active camera's view.
        scene.Render();
        const auto& patches = scene.Grasses().Patches();
        EXPECT_TRUE(patches[0]->IsVisible());
        EXPECT_FALSE(patches[1]->IsVisible());
    }
    win32::TimeSource::UseReal();
}

// Scene files with shrub batches load on the loader's threads while the main thread draws
// another scene's shrubs: every batch shares one renderer primitive, which only the drawing
// thread may fill, and each frame draws the drawn batch's own vertices.
TEST(Scene3DVegetationThread, ShrubScenesLoadWhileAnotherSceneDrawsItsShrubs) {
    test::WorldFixture fx(2);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    std::string ini;
    // Three sections, Row0 to Row2, each with 40 records; record i of row b puts x at i and z at
    // b, so loaded vertices differ from the hedge's.
    for (int b = 0; b < 3; ++b) {
        ini += "[Row" + std::to_string(b) + "]\r\nTexName=leaf.tga\r\nCrossNum=3\r\nArrayNum=40\r\n";
        for (int i = 0; i < 40; ++i)
            ini += "Data" + std::to_string(i) + "=(" + std::to_string(i) + ".000,0.000," + std::to_string(b) +
                   ".000,0.500,1.000,1.000,1.000,1.000,1.000)\r\n";
    }
    files->AddFile("shrubs.ini", ini);
    test::SceneFileDesc desc;
    // Each scene file names all three sections of the same ini file.
    desc.crossTextures = {{"Row0", "shrubs.ini", ""}, {"Row1", "shrubs.ini", ""}, {"Row2", "shrubs.ini", ""}};
    const std::string text = test::WriteSceneXml(desc);
    constexpr int kFiles = 6;
    for (int n = 0; n < kFiles; ++n) files->AddFile("shrubs" + std::to_string(n) + ".scn", text);
    // The factory makes World build a Scene3D for each scene it creates.
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D, [] { return new Scene3D; });

    world::IScene* shown = World::Instance().CreateScene(nullptr, 0, 0, 0);
    ASSERT_NE(shown, nullptr);
    world::CameraInterface(shown->CreateCamera(true))->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    const float shrub[9] = {1, 0, 2, 1, 1, 1, 1, 0.5f, 1};
    auto* hedge = static_cast<CrossTexture*>(shown->CreateCrossTexture("hedge", 2, shrub, 1));
    ASSERT_NE(hedge, nullptr);

    std::vector<world::IScene*> loading;
    for (int n = 0; n < kFiles; ++n) {
        // Each of the six files is opened as its own scene while the shown scene keeps drawing.
        loading.push_back(World::Instance().CreateScene(("shrubs" + std::to_string(n) + ".scn").c_str(), 1, 0, 0));
        ASSERT_NE(loading.back(), nullptr);
    }
    auto* primitive = static_cast<host::RecordingPrimitive*>(CrossTexture::SharedPrimitive());
    ASSERT_NE(primitive, nullptr);
    const auto loaded = [&] {
        for (world::IScene* s : loading)
            if (s->GetProgress() != 0) return false;
        return true;
    };
    int frames = 0;
    // done is read before the frame is drawn, so at least one frame is drawn after every load
    // reports finished, and at least three frames in all.
    for (bool done = false; !done || frames < 3; ++frames) {
        done = loaded();
        shown->Update();
        shown->Render();
    }
    // Waiting for the loader before the checks means no loader thread is still working while the
    // vertices are compared.
    fx.host().loader->WaitIdle();
    // The last frame drew the hedge's vertices, not a loaded batch's.
    const std::vector<world::CrossVertex>& own = hedge->Vertices();
    // The shared primitive may hold more vertices than the hedge, so only the first own.size() are
    // compared, by x and z.
    ASSERT_GE(primitive->vertices.size(), own.size());
    for (std::size_t v = 0; v < own.size(); ++v) {
        EXPECT_EQ(primitive->vertices[v].x, own[v].x) << v;
        EXPECT_EQ(primitive->vertices[v].z, own[v].z) << v;
    }
    for (world::IScene* s : loading) {
        std::vector<std::string> names;
        s->GetCrossTextureNames(names);
        // Every loaded scene ends with all three batches from its file.
        EXPECT_EQ(names.size(), 3u);
        World::Instance().DestroyScene(s);
    }
    World::Instance().DestroyScene(shown);
}

}  // namespace
