// Null pointers a host passes to the world's interfaces are refused, never followed: each
// operation that takes a pointer is called with null in every pointer, on a 3D and a 2D scene,
// on a placed object, on models (plain and skinned), effects, pictures of every kind and the
// world, then the scene still runs a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoFigure.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/ISpaceObject.h"
#include "world/scene/Scene2D.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SceneRegistry.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::IFxBase;
using world::IModel;
using world::IPicture;
using world::IScene;
using world::ISpaceObject;
using world::IWorld;

// A case's name for the trace and a call made on a scene with null in every pointer argument;
// calls that return something also check the refusal value, the rest must only come back.
struct NullCase {
    const char* name;
    std::function<void(IScene&)> call;
};

// Built once as a static and shared by both scene kinds; the cases run in this order on one scene,
// so each meets the state the earlier ones left.
const std::vector<NullCase>& SceneCases() {
    // The path and cell cases give real start and end cells, so only the output pointer is null.
    static const std::vector<NullCase> cases = {
        {"MapToWorld", [](IScene& s) { s.MapToWorld(nullptr, nullptr); }},
        {"WorldToMap", [](IScene& s) { s.WorldToMap(nullptr, nullptr); }},
        {"ScreenToWorld", [](IScene& s) { s.ScreenToWorld(nullptr, nullptr); }},
        {"WorldToScreen", [](IScene& s) { s.WorldToScreen(nullptr, nullptr); }},
        {"SetNameLabel", [](IScene& s) { s.SetNameLabel(nullptr, 0, 0, 0); }},
        {"RemoveNameLabel", [](IScene& s) { s.RemoveNameLabel(nullptr); }},
        {"AddLabel", [](IScene& s) { s.AddLabel(nullptr, nullptr, nullptr); }},
        {"RemoveLabel", [](IScene& s) { s.RemoveLabel(nullptr, nullptr, nullptr); }},
        {"AddGrass", [](IScene& s) { s.AddGrass(nullptr, nullptr, 0, 0, 0, 0, 0, false, 0, 0, 0, 0); }},
        {"RemoveGrass", [](IScene& s) { s.RemoveGrass(nullptr); }},
        {"SetOverlayTexture", [](IScene& s) { s.SetOverlayTexture(nullptr); }},
        {"SetModelSpecularColor", [](IScene& s) { s.SetModelSpecularColor(nullptr); }},
        {"GetDefaultZRange", [](IScene& s) { s.GetDefaultZRange(nullptr, nullptr); }},
        {"SetAmbientColor", [](IScene& s) { s.SetAmbientColor(nullptr); }},
        {"SetActiveCamera", [](IScene& s) { s.SetActiveCamera(nullptr); }},
        {"GetZoom", [](IScene& s) { s.GetZoom(nullptr, nullptr); }},
        {"CreateModel", [](IScene& s) { EXPECT_EQ(s.CreateModel(nullptr, 0, 0, nullptr), nullptr); }},
        {"CreateModelFromData", [](IScene& s) { EXPECT_EQ(s.CreateModelFromData(nullptr, 0), nullptr); }},
        {"ChangeModelFile", [](IScene& s) { EXPECT_FALSE(s.ChangeModelFile(nullptr, nullptr)); }},
        {"CreateFx", [](IScene& s) { EXPECT_EQ(s.CreateFx(nullptr, 0, false, nullptr, 0), nullptr); }},
        {"CreateVisibleNode", [](IScene& s) { EXPECT_EQ(s.CreateVisibleNode(nullptr), nullptr); }},
        {"CreateSpeaker", [](IScene& s) { EXPECT_EQ(s.CreateSpeaker(nullptr, 0, 0), nullptr); }},
        {"AddTickObject", [](IScene& s) { s.AddTickObject(nullptr); }},
        {"CloneObject", [](IScene& s) { s.CloneObject(nullptr); }},
        {"ReleaseObject", [](IScene& s) { EXPECT_FALSE(s.ReleaseObject(nullptr, true)); }},
        {"RemoveTickObject", [](IScene& s) { s.RemoveTickObject(nullptr); }},
        {"LoadTrack", [](IScene& s) { EXPECT_EQ(s.LoadTrack(nullptr), nullptr); }},
        {"ReleaseTrack", [](IScene& s) { s.ReleaseTrack(nullptr); }},
        {"AddDecal", [](IScene& s) { s.AddDecal(nullptr, nullptr); }},
        {"RemoveDecal", [](IScene& s) { s.RemoveDecal(nullptr); }},
        {"GetFogParams", [](IScene& s) { s.GetFogParams(nullptr); }},
        {"FindModel", [](IScene& s) { EXPECT_EQ(s.FindModel(nullptr), nullptr); }},
        {"FindTrack", [](IScene& s) { EXPECT_EQ(s.FindTrack(nullptr), nullptr); }},
        {"FindFx", [](IScene& s) { EXPECT_EQ(s.FindFx(nullptr), nullptr); }},
        {"AddNamedObject", [](IScene& s) { s.AddNamedObject(nullptr, nullptr); }},
        {"CountNamedObjects", [](IScene& s) { EXPECT_EQ(s.CountNamedObjects(nullptr), 0); }},
        {"GetNamedModels", [](IScene& s) { s.GetNamedModels(nullptr, nullptr); }},
        {"GetNamedKind4Objects", [](IScene& s) { s.GetNamedKind4Objects(nullptr, nullptr); }},
        {"PickModelsAt", [](IScene& s) { s.PickModelsAt(nullptr, nullptr, nullptr, 4, 0, nullptr); }},
        {"PickModel", [](IScene& s) { EXPECT_EQ(s.PickModel(nullptr, nullptr, 0, nullptr), nullptr); }},
        {"MoveObjectToScene", [](IScene& s) { s.MoveObjectToScene(nullptr, nullptr); }},
        {"SetBackground", [](IScene& s) { s.SetBackground(nullptr); }},
        {"AddAudioProject", [](IScene& s) { s.AddAudioProject(nullptr); }},
        {"RemoveLodGroup", [](IScene& s) { s.RemoveLodGroup(nullptr); }},
        {"GetPresetCamera", [](IScene& s) { EXPECT_FALSE(s.GetPresetCamera(nullptr, nullptr)); }},
        {"CreatePicture3D", [](IScene& s) { EXPECT_EQ(s.CreatePicture3D(nullptr), nullptr); }},
        {"CreatePicture", [](IScene& s) { s.CreatePicture(nullptr); }},
        {"CreatePlaneFog", [](IScene& s) { s.CreatePlaneFog(nullptr); }},
        {"CreateBlaze", [](IScene& s) { s.CreateBlaze(nullptr, nullptr); }},
        {"ReleasePicture", [](IScene& s) { s.ReleasePicture(nullptr, true); }},
        {"ReleaseModel", [](IScene& s) { s.ReleaseModel(nullptr, true); }},
        {"GetMapSize", [](IScene& s) { s.GetMapSize(nullptr, nullptr); }},
        {"CreateAreaData", [](IScene& s) { EXPECT_EQ(s.CreateAreaData(nullptr), nullptr); }},
        {"GetViewPosition", [](IScene& s) { s.GetViewPosition(nullptr, nullptr); }},
        {"ApplyViewMatrix", [](IScene& s) { s.ApplyViewMatrix(nullptr, nullptr); }},
        {"ApplyInverseViewMatrix", [](IScene& s) { s.ApplyInverseViewMatrix(nullptr, nullptr); }},
        {"FindPathFree", [](IScene& s) { s.FindPathFree(0, 0, 1, 1, nullptr); }},
        {"GetLineCells", [](IScene& s) { s.GetLineCells(0, 0, 1, 1, nullptr); }},
        {"FindNearestFreeCell", [](IScene& s) { s.FindNearestFreeCell(0, 0, nullptr); }},
        {"FindPathAvoid2", [](IScene& s) { s.FindPathAvoid2(0, 0, 1, 1, nullptr); }},
    };
    return cases;
}

// Update and Render on the scene itself rather than through the world, so it works for scenes the
// test creates directly.
void RunFrame(IScene& scene) {
    scene.Update();
    scene.Render();
}

// Runs every scene case on a Scene3D (kind 0) and then a Scene2D (kind 1), each with a fresh
// fixture.
TEST(NullArguments, SceneOperationsRefuseNull) {
    for (int kind = 0; kind < 2; ++kind) {
        WorldFixture fx;
        // Declared after fx, so the scene is deleted before the fixture goes at the end of each
        // pass.
        std::unique_ptr<world::SceneBase> scene;
        if (kind == 0)
            scene.reset(new world::Scene3D);
        else
            scene.reset(new world::Scene2D);
        // Each scene gets a camera before the cases and the closing frame.
        scene->CreateCamera(true);
        for (const NullCase& c : SceneCases()) {
            SCOPED_TRACE(std::string(kind == 0 ? "3D " : "2D ") + c.name);
            c.call(*scene);
        }
        // The frame after all cases shows the scene still runs.
        RunFrame(*scene);
        // Called before the unique_ptr deletes the scene at the end of the loop pass.
        scene->BeginDestroy();
    }
}

TEST(NullArguments, PlacedObjectOperationsRefuseNull) {
    WorldFixture fx;
    world::Scene3D scene;
    world::Camera* camera = scene.CreateCamera(true);
    ASSERT_NE(camera, nullptr);
    // The camera serves as the placed object, used through its ISpaceObject interface.
    ISpaceObject* object = camera;
    // A copy of the matrix so memcmp can show, byte for byte, that null elements left it
    // unchanged.
    const Matrix before = object->GetWorldMatrix();
    object->SetWorldMatrixElements(nullptr);
    EXPECT_EQ(std::memcmp(&before, &object->GetWorldMatrix(), sizeof before), 0);
    Matrix out;
    // Only the other object is null here; out is a real matrix.
    object->GetRelativeMatrix(nullptr, out);
    EXPECT_FALSE(object->BindTrack(nullptr, 0.0f, true, 0, 0.0f));
    EXPECT_FALSE(object->AddChild(nullptr, true));
    EXPECT_FALSE(object->RemoveChild(nullptr, true));
    EXPECT_FALSE(object->AddAttachment(nullptr, true));
    EXPECT_FALSE(object->RemoveAttachment(nullptr, true));
    // These two return nothing checked: each must only come back without following the null.
    object->DropBoundObject(nullptr);
    object->IsInScene(nullptr);
    RunFrame(scene);
}

// Files for the objects the tables below call: a plain model, the skinned figure, an effect
// with a node riding a track of its own, a picture's texture and a sprite.
void AddObjectFiles(WorldFixture& fx) {
    // The host's object files plus a renderer texture entry for tree.png, which the picture test
    // creates a picture from.
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    AddHostObjectFiles(*files);
    fx.host().renderer.Store()->DefineTexture("tree.png", host::TextureDesc{1, 0, 100, 50, 3, true});
}

// Each model case runs on hero.mom and then body.mom in one scene, with a frame after each model's
// table.
TEST(NullArguments, ModelOperationsRefuseNull) {
    using Call = std::function<void(IModel&)>;
    const std::vector<std::pair<const char*, Call>> cases = {
        {"SetSocketLabel", [](IModel& m) { m.SetSocketLabel(nullptr, nullptr, 0, nullptr); }},
        {"RemoveSocketLabel", [](IModel& m) { m.RemoveSocketLabel(nullptr); }},
        {"AddMeshFile", [](IModel& m) { EXPECT_FALSE(m.AddMeshFile(nullptr, 0, nullptr)); }},
        {"LoadAnimationFile", [](IModel& m) { EXPECT_FALSE(m.LoadAnimationFile(nullptr, 0, nullptr)); }},
        {"BindChildToSocket", [](IModel& m) { EXPECT_FALSE(m.BindChildToSocket(nullptr, 0, 0xffffffffu, true, 0)); }},
        {"UnbindChildFromSocket", [](IModel& m) { EXPECT_FALSE(m.UnbindChildFromSocket(nullptr, true)); }},
        {"GetBoundingBox", [](IModel& m) {
             // The box corners are taken by reference, so only the last argument is null.
             Vec3 a, b;
             m.GetBoundingBox(a, b, nullptr);
         }},
        {"GetWorldBound", [](IModel& m) { m.GetWorldBound(nullptr, nullptr, nullptr, 0); }},
        {"GetPartWorldBound", [](IModel& m) { m.GetPartWorldBound(0, nullptr, nullptr, nullptr, 0); }},
        {"IntersectRay", [](IModel& m) { m.IntersectRay(Ray(), nullptr, nullptr, 0); }},
        {"CreatePlaneShadow", [](IModel& m) { EXPECT_FALSE(m.CreatePlaneShadow(nullptr, nullptr, 0)); }},
        {"CreateShadow", [](IModel& m) { m.CreateShadow(0, nullptr); }},
        {"SetShadowTarget", [](IModel& m) { m.SetShadowTarget(nullptr); }},
        {"SetRenderEffectEnabled", [](IModel& m) { EXPECT_FALSE(m.SetRenderEffectEnabled(nullptr, true)); }},
        {"FindSubMesh", [](IModel& m) { EXPECT_LT(m.FindSubMesh(nullptr), 0); }},
        {"FindAnimation", [](IModel& m) { m.FindAnimation(nullptr, true); }},
        {"SetSplitBoneMatrix", [](IModel& m) { m.SetSplitBoneMatrix(nullptr); }},
        {"PlayAnimationGroup", [](IModel& m) { EXPECT_FALSE(m.PlayAnimationGroup(nullptr, 0.0f)); }},
        {"PlayAnimationByName", [](IModel& m) { EXPECT_FALSE(m.PlayAnimationByName(nullptr, 0.0f, 0)); }},
        {"PlayAnimationSequence", [](IModel& m) { EXPECT_FALSE(m.PlayAnimationSequence(nullptr)); }},
        {"FindBone", [](IModel& m) { m.FindBone(nullptr); }},
        {"FindSocket", [](IModel& m) { EXPECT_LT(m.FindSocket(nullptr), 0); }},
        {"GetSocket", [](IModel& m) { m.GetSocket(0, nullptr); }},
        {"SetSubMeshMaterial", [](IModel& m) { m.SetSubMeshMaterial(0, nullptr); }},
        {"ReplaceMaterial", [](IModel& m) { m.ReplaceMaterial(nullptr, nullptr); }},
        {"SetMaterialSet", [](IModel& m) { m.SetMaterialSet(nullptr); }},
        {"LoadMaterialFile", [](IModel& m) { EXPECT_FALSE(m.LoadMaterialFile(nullptr, 0, nullptr)); }},
    };
    // The fixture and files come before the scene, which is created on the stack after them.
    WorldFixture fx;
    AddObjectFiles(fx);
    world::Scene3D scene;
    scene.CreateCamera(true);
    for (const char* file : {"hero.mom", "body.mom"}) {
        IModel* model = scene.CreateModel(file, 0, 0, nullptr);
        ASSERT_NE(model, nullptr) << file;
        for (const auto& [name, call] : cases) {
            SCOPED_TRACE(std::string(file) + " " + name);
            call(*model);
        }
        RunFrame(scene);
    }
}

// The effect cases run on the root of fx/pair.emf and on its second child.
TEST(NullArguments, EffectOperationsRefuseNull) {
    using Call = std::function<void(IFxBase&)>;
    const std::vector<std::pair<const char*, Call>> cases = {
        {"LoadFromXml", [](IFxBase& e) { EXPECT_FALSE(e.LoadFromXml(nullptr, 0)); }},
        {"FindChildIndex", [](IFxBase& e) { EXPECT_LT(e.FindChildIndex(nullptr), 0); }},
        {"FindByName", [](IFxBase& e) { EXPECT_EQ(e.FindByName(nullptr), nullptr); }},
        {"SetVisibleByName", [](IFxBase& e) { EXPECT_FALSE(e.SetVisibleByName(nullptr, true)); }},
        {"LoadTexture", [](IFxBase& e) { e.LoadTexture(nullptr); }},
        {"GetTextureAnimInfo",
         [](IFxBase& e) { e.GetTextureAnimInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"GetBoundingBox", [](IFxBase& e) { e.GetBoundingBox(nullptr, nullptr); }},
    };
    WorldFixture fx;
    AddObjectFiles(fx);
    world::Scene3D scene;
    scene.CreateCamera(true);
    IFxBase* root = scene.CreateFx("fx/pair.emf", 0, false, nullptr, 1);
    ASSERT_NE(root, nullptr) << fx.capture.Joined();
    // Exactly two children are required, so that GetChild(1) exists.
    ASSERT_EQ(root->GetChildCount(), 2);
    // The root and a node under it, which answers for itself.
    for (IFxBase* effect : {root, root->GetChild(1)}) {
        for (const auto& [name, call] : cases) {
            SCOPED_TRACE(name);
            call(*effect);
        }
    }
    // Playing is turned on so the closing frame advances the effect and its node, not just a still
    // effect.
    root->SetPlaying(true);
    RunFrame(scene);
}

// The picture cases run on pictures of a 2D scene created by the world from town.scn2 and made
// active.
TEST(NullArguments, PictureOperationsRefuseNull) {
    using Call = std::function<void(IPicture&)>;
    const std::vector<std::pair<const char*, Call>> cases = {
        {"GetMatrixRelativeTo", [](IPicture& p) { p.GetMatrixRelativeTo(nullptr); }},
        {"CreateShadow", [](IPicture& p) { p.CreateShadow(nullptr); }},
        {"AddChild", [](IPicture& p) { EXPECT_FALSE(p.AddChild(nullptr, true)); }},
        {"RemoveChild", [](IPicture& p) { EXPECT_FALSE(p.RemoveChild(nullptr, true)); }},
        {"SetName", [](IPicture& p) { p.SetName(nullptr); }},
        {"IsOwnedBy", [](IPicture& p) { EXPECT_FALSE(p.IsOwnedBy(nullptr)); }},
        {"SetTextureName", [](IPicture& p) { p.SetTextureName(nullptr); }},
        {"Load", [](IPicture& p) { EXPECT_FALSE(p.Load(nullptr)); }},
        // No owner is a state of its own (a picture outside every scene), not a pointer followed.
        {"SetOwnerScene", [](IPicture& p) {
             // Keeps the owner, clears it, moves the picture while it has none, then gives the
             // owner back so later cases and the frame see the picture in its scene.
             IScene* owner = p.GetOwnerScene();
             p.SetOwnerScene(nullptr);
             p.SetLocalPosition(5.0f, 5.0f);
             p.SetOwnerScene(owner);
         }},
    };
    WorldFixture fx;
    AddObjectFiles(fx);
    // The world's factory for kScene2D makes a Scene2D, which CreateScene uses for the town file.
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene2D,
                                                [] { return static_cast<world::SceneBase*>(new world::Scene2D); });
    IScene* scene = World::Instance().CreateScene("town.scn2", 0, 0, 0);
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(World::Instance().SetActiveScene(scene));
    // A texture picture, a model's and an effect's, and an empty one.
    for (const char* file : {"tree.png", "hero.mom", "fx/pair.emf", static_cast<const char*>(nullptr)}) {
        IPicture* picture = scene->CreatePicture(file);
        // The capture log is printed to show why a picture could not be made.
        ASSERT_NE(picture, nullptr) << (file ? file : "empty") << fx.capture.Joined();
        for (const auto& [name, call] : cases) {
            SCOPED_TRACE(std::string(file ? file : "empty") + " " + name);
            call(*picture);
        }
        // Each picture is moved and a world frame drawn before the next picture is made.
        picture->SetLocalPosition(10.0f, 20.0f);
        World::Instance().Update();
        World::Instance().Render();
    }
    // Destroyed through the world, which created it.
    World::Instance().DestroyScene(scene);
}

TEST(NullArguments, WorldOperationsRefuseNull) {
    WorldFixture fx;
    IWorld& w = World::Instance();
    // Each world call with null either returns its refusal value or must only come back.
    EXPECT_EQ(w.CreateSoundData(nullptr, nullptr, 0, 0), nullptr);
    w.DestroyScene(nullptr);
    w.WriteMemoryReport(nullptr, 0xffffffffu);
    EXPECT_EQ(w.AsVisibleObject(nullptr), nullptr);
    EXPECT_EQ(w.AsModel(nullptr), nullptr);
    EXPECT_EQ(w.AsFxBase(nullptr), nullptr);
    EXPECT_EQ(w.GetWaterTechnique(nullptr), nullptr);
    w.SetNameFont(nullptr, 12, 0, 0, 0, 0, 0, 400, 0);
    EXPECT_EQ(w.CreateNameText(nullptr), nullptr);
    EXPECT_FALSE(w.DestroyNameText(nullptr));
    // The world still makes and runs a scene.
    IScene* scene = w.CreateScene(nullptr, 0, 0, 0);
    ASSERT_NE(scene, nullptr);
    scene->CreateCamera(true);
    EXPECT_TRUE(w.SetActiveScene(scene));
    w.Update();
    w.Render();
    // The upper text pass also runs after the name text calls with null.
    w.RenderUpperTexts();
    // The scene is destroyed through the world before the fixture goes at the end of the test.
    w.DestroyScene(scene);
}

}  // namespace
