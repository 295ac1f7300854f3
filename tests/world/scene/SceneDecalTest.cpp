// The scene's decal operations as the host and the models call them, reaching the decal
// manager: the scene's decal form, models' shadow decals and the frame's build.
#include <gtest/gtest.h>

#include "platform/host/IDecal.h"
#include "platform/host/ISkinBuffer.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingDecal.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/core/HostSpaceObject.h"
#include "world/core/IVisibleObject.h"
#include "world/scene/DecalMgr.h"
#include "world/scene/Scene3D.h"

namespace quor::world {
namespace {

// A skin buffer; with Face, one that also projects as a renderer decal.
struct Skin : render::ISkinBuffer {
    int GetKind() override { return render::kSkinBufferDecal; }
    void SetVisible(bool) override {}
    bool IsVisible() override { return true; }
    bool IsReady() override { return true; }
    void SetDrawRecord(render::IVertexBuffer*, const render::DrawRange*, std::uint32_t, const float*) override {}
    void SetLight(void*) override {}
    void* GetLight() override { return nullptr; }
    void SetPlane(const float*) override {}
    void SetBounds(const float*) override {}
    void Refresh(std::uint32_t) override {}
    render::IMaterial* GetMaterial() override { return nullptr; }
    void SetPlacement(const float*, const float*) override {}
    void SetTarget(const void*) override {}
};
struct Face final : Skin, render::IDecal {
    void* GetRenderable() override { return this; }
    render::IRenderCamera* GetProjectionCamera() override { return nullptr; }
    void Update() override { ++updates; }
    void SetDrawRecord(render::IVertexBuffer*, const render::DrawRange*, std::uint32_t) override {}
    using Skin::SetDrawRecord;
    bool IsActive() override { return true; }
    int updates = 0;
};

TEST(SceneDecals, TheScenesOperationsReachTheManager) {
    test::WorldFixture fx;
    host::RecordingRenderer& renderer = fx.host().renderer;
    auto* scene = new Scene3D;
    DecalMgr& decals = *scene->Decals();
    const Vec3 at{1, 2, 3};

    render::DecalDescription description;
    description.texture = "d.dds";
    description.position[0] = at.x, description.position[1] = at.y, description.position[2] = at.z;
    description.size = 2.0f;

    // Without a description nothing is asked of the renderer.
    renderer.ClearCalls();
    EXPECT_EQ(scene->AddDecal(nullptr, nullptr), nullptr);
    for (const std::string& c : renderer.Calls()) EXPECT_NE(c, "CreateDecalBatch");
    void* made = scene->AddDecal(&description, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(decals.GetCount(), 1u);
    renderer.failDecals = true;
    EXPECT_EQ(scene->AddDecal(&description, nullptr), nullptr);
    renderer.failDecals = false;
    EXPECT_EQ(decals.GetCount(), 1u);

    // A model's shadow decal: kept when it has the decal face, never released by the scene.
    Face face;
    Skin plain;
    scene->AddModelDecal(static_cast<render::ISkinBuffer*>(&face), nullptr);
    scene->AddModelDecal(static_cast<render::ISkinBuffer*>(&plain), nullptr);
    scene->AddModelDecal(nullptr, nullptr);
    ASSERT_EQ(decals.GetCount(), 2u);
    EXPECT_TRUE(decals.Records()[1].modelDecal);
    EXPECT_EQ(decals.Records()[1].decal, static_cast<render::IDecal*>(&face));
    scene->RemoveModelDecals(static_cast<render::ISkinBuffer*>(&plain));
    scene->RemoveModelDecals(static_cast<render::ISkinBuffer*>(&face));
    EXPECT_EQ(decals.GetCount(), 1u);
    EXPECT_EQ(renderer.LiveDecals(), 1);
    // The scene's own decal is no shadow decal: handed to the model-decal slots, it is refused
    // before anything reads it as one, and stays the scene's.
    scene->AddModelDecal(made, nullptr);
    scene->RemoveModelDecals(made);
    EXPECT_EQ(decals.GetCount(), 1u);
    EXPECT_EQ(renderer.LiveDecals(), 1);

    // The frame builds and draws the decals: one that gathers nothing gets an empty record.
    Camera* camera = scene->CreateCamera(true);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    scene->Render();
    auto* decal = static_cast<host::RecordingDecal*>(static_cast<render::IDecal*>(made));
    EXPECT_EQ(decal->updates, 1);
    ASSERT_EQ(decal->draws.size(), 1u);
    EXPECT_TRUE(decal->draws[0].ranges.empty());

    scene->RemoveDecal(made);
    EXPECT_EQ(decals.GetCount(), 0u);
    EXPECT_EQ(renderer.LiveDecals(), 0);
    scene->AddDecal(&description, nullptr);
    scene->Clear();
    EXPECT_EQ(renderer.LiveDecals(), 0);
    delete scene;
}

// The host describes a decal in its renderer's terms and may aim it at one model: the renderer
// gets the host's description, and the decal lies on that model alone. The host only marks the
// models that take decals; the triangles a decal lies on are the scene's to find.
TEST(SceneDecals, AHostsDescriptionAndTargetModelReachTheDecal) {
    test::WorldFixture fx;
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("q.mom", test::WriteMom(test::SquareMesh()));
    Scene3D scene;
    Camera* camera = scene.CreateCamera(true);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    // Two unit squares (x, y in [-1, 1]) ten ahead of the camera, one unit apart, both taking decals.
    IModel* models[2] = {};
    for (int i = 0; i < 2; ++i) {
        models[i] = scene.CreateModel("q.mom", 0, 0, nullptr);
        ASSERT_NE(models[i], nullptr);
        SpaceObjectInterface(models[i]->GetSpaceObject(0))->SetPosition(Vec3{float(i), 0.0f, 10.0f});
        models[i]->GetVisibleObject()->SetUserInt(DecalMgr::kTakesDecals);
    }
    render::DecalDescription description;
    description.texture = "d.dds";
    auto* onB = static_cast<host::RecordingDecal*>(static_cast<render::IDecal*>(scene.AddDecal(&description, models[1])));
    auto* onBoth = static_cast<host::RecordingDecal*>(static_cast<render::IDecal*>(scene.AddDecal(&description, nullptr)));
    ASSERT_NE(onB, nullptr);
    ASSERT_NE(onBoth, nullptr);
    EXPECT_EQ(onB->description, &description);
    // Each looks straight down over 4 x 4 around (0, 10) on the x-z plane, through both squares.
    const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, -10, 10, 1};
    for (host::RecordingDecal* d : {onB, onBoth}) {
        d->camera.SetViewMatrix(view);
        d->camera.SetOrthographic(4.0f, 4.0f, 0.1f, 20.0f);
    }
    scene.Update();
    scene.Render();
    // The square's collision mesh is one triangle: three positions per model.
    ASSERT_EQ(onB->draws.size(), 1u);
    ASSERT_EQ(onB->draws[0].ranges.size(), 1u);
    EXPECT_EQ(onB->draws[0].ranges[0].vertexCount, 3u);
    ASSERT_EQ(onBoth->draws.size(), 1u);
    ASSERT_EQ(onBoth->draws[0].ranges.size(), 1u);
    EXPECT_EQ(onBoth->draws[0].ranges[0].vertexCount, 6u);
    // B's positions, in world space, lie on B's square (x in [0, 2]).
    const float* store = DecalMgr::Store();
    for (std::uint32_t v = 0; v < 3; ++v) EXPECT_GE(store[3 * (onB->draws[0].ranges[0].firstVertex + v)], 0.0f);
    scene.BeginDestroy();
}

// A decal key is the scene's that made it: another scene, handed it by any slot that takes a
// key, refuses it with a log line, reads nothing through it and leaves it to its maker, which
// still draws it and removes it later.
TEST(SceneDecals, AnotherScenesDecalKeyIsRefusedByEverySlotTakingAKey) {
    struct Slot {
        const char* name;
        void (*call)(IScene* scene, void* key);
    };
    const Slot slots[] = {
        {"RemoveDecal", [](IScene* s, void* key) { s->RemoveDecal(key); }},
        {"AddModelDecal", [](IScene* s, void* key) { s->AddModelDecal(key, nullptr); }},
        {"RemoveModelDecals", [](IScene* s, void* key) { s->RemoveModelDecals(key); }},
    };
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        test::WorldFixture fx;
        test::UseModuleScenes();
        IScene* a = test::NewSceneWithCamera();
        IScene* b = test::NewSceneWithCamera();
        render::DecalDescription description;
        description.texture = "d.dds";
        void* key = a->AddDecal(&description, nullptr);
        ASSERT_NE(key, nullptr);
        auto* decal = static_cast<host::RecordingDecal*>(static_cast<render::IDecal*>(key));
        fx.capture.Clear();
        slot.call(b, key);
        EXPECT_TRUE(fx.capture.Contains("A decal another scene made is not this scene's: refused")) << fx.capture.Joined();
        // A frame of each: the key is still A's decal, drawn by A alone.
        a->Update(), a->Render();
        b->Update(), b->Render();
        EXPECT_EQ(decal->updates, 1);
        EXPECT_EQ(fx.host().renderer.LiveDecals(), 1);
        a->RemoveDecal(key);
        EXPECT_EQ(fx.host().renderer.LiveDecals(), 0);
    }
}

}  // namespace
}  // namespace quor::world
