// Indices and names a host passes out of range are refused with false, never answered as
// success: each operation of the scene, the models (plain and skinned) and the effects that
// takes an index, a bone, a socket, a sub-mesh or a slot is called with one below and one past
// the end; nothing the host can read changes, and the refusals the host cannot tell from a
// typo (a missing grass texture, an animation that is not there) leave a log line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/ISpaceObject.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::IFxBase;
using world::IModel;
using world::IScene;

struct Refusal {
    const char* name;
    std::function<bool()> call;
    bool logs;
};

// What a host reads back of a model: a refused call leaves all of it as it was.
struct ModelState {
    int skeletal = 0, other = 0, slot = 0, sockets = 0;
    bool visible = false;
    render::IMaterial* material = nullptr;
    bool operator==(const ModelState&) const = default;
};

ModelState Read(IModel& m) {
    ModelState s;
    s.skeletal = m.GetCurrentAnimation(1);
    s.other = m.GetCurrentAnimation(3);
    s.slot = m.GetSubMeshMaterialSlot(0);
    s.visible = m.IsSubMeshVisible(0);
    s.material = m.GetSubMeshMaterial(0);
    s.sockets = m.GetAttachedCount();
    return s;
}

struct Scene {
    Scene() {
        AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
        scene.CreateCamera(true);
    }
    ~Scene() { scene.BeginDestroy(); }
    void Frame() {
        scene.Update();
        scene.Render();
    }
    // Runs each case: false, nothing read back changed, a log line where the case says so.
    template <typename Object, typename Snapshot>
    void Check(const std::vector<Refusal>& cases, Object& object, Snapshot read, bool logs = true) {
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.name);
            const auto before = read(object);
            const std::size_t lines = fx.capture.Lines().size();
            EXPECT_FALSE(c.call());
            EXPECT_TRUE(read(object) == before);
            if (c.logs && logs) {
                EXPECT_GT(fx.capture.Lines().size(), lines);
            }
            Frame();
        }
    }
    WorldFixture fx;
    world::Scene3D scene;
};

TEST(OutOfRangeArguments, SceneRefusesGrassWithoutATexture) {
    Scene s;
    IScene& scene = s.scene;
    char name[260] = "untouched";
    const std::vector<Refusal> cases = {
        {"AddGrass null", [&] { return scene.AddGrass(nullptr, name, 0, 0, 0, 8, 0, true, 1, 1, 1, 0); }, true},
        {"AddGrass empty", [&] { return scene.AddGrass("", name, 0, 0, 0, 8, 0, false, 0, 0, 0, 0); }, true},
        {"ReleaseObjectById", [&] { return scene.ReleaseObjectById(0xFFFFFFFFu, true); }, false},
        {"IsObjectAlive", [&] { return scene.IsObjectAlive(0xFFFFFFFFu); }, false},
    };
    s.Check(cases, scene, [](IScene& sc) { return sc.GetGrassCount(); });
    EXPECT_STREQ(name, "untouched");
}

TEST(OutOfRangeArguments, ModelsRefuseIndicesOutOfRange) {
    Scene s;
    IModel* other = s.scene.CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_NE(other, nullptr);
    for (const char* file : {"hero.mom", "body.mom"}) {
        SCOPED_TRACE(file);
        IModel* model = s.scene.CreateModel(file, 0, 0, nullptr);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->IsLoading(), 0) << s.fx.capture.Joined();
        IModel& m = *model;
        const int subs = m.GetSubMeshCount(), sockets = m.GetSocketCount(), clips = m.GetAnimationCount(1);
        const int bones = m.GetBoneCount();
        // A plain model refuses every animation silently: the scene asks each model it loads
        // to play animation 0.
        const bool skinned = clips > 0;
        ASSERT_GT(subs, 0);
        world::ISpaceObject* child = world::SpaceObjectInterface(other->GetSpaceObject(0));
        render::IMaterial* material = m.GetSubMeshMaterial(0);
        Matrix out;
        const std::vector<Refusal> cases = {
            {"PlaySkeletalAnimation -1", [&] { return m.PlaySkeletalAnimation(-1, -1.0f, 16, 0.0f, 2, 1.0f); }, true},
            {"PlaySkeletalAnimation 0xFFFF",
             [&] { return m.PlaySkeletalAnimation(0xFFFF, -1.0f, 16, 0.0f, 2, 1.0f); }, true},
            {"PlaySkeletalAnimation count",
             [&] { return m.PlaySkeletalAnimation(clips, -1.0f, 16, 0.0f, 2, 1.0f); }, true},
            {"PlaySplitAnimation -1", [&] { return m.PlaySplitAnimation(true, -1, 0.0f, 2, 1.0f); }, false},
            {"PlaySplitAnimation count", [&] { return m.PlaySplitAnimation(true, clips, 0.0f, 2, 1.0f); }, false},
            {"PlayAnimation -1", [&] { return m.PlayAnimation(-1, 1, 0.0f, 1); }, false},
            {"PlayAnimation count", [&] { return m.PlayAnimation(clips, 1, 0.0f, 1); }, false},
            {"IsSubMeshVisible -1", [&] { return m.IsSubMeshVisible(-1); }, false},
            {"IsSubMeshVisible count", [&] { return m.IsSubMeshVisible(subs); }, false},
            {"SetSubMeshVisible -1", [&] { return m.SetSubMeshVisible(-1, false); }, false},
            {"SetSubMeshVisible count", [&] { return m.SetSubMeshVisible(subs, false); }, false},
            // -1 colours every sub-mesh; other negative indices name none.
            {"SetSubMeshColor -2", [&] { return m.SetSubMeshColor(-2, 0xFF00FF00u); }, false},
            {"SetSubMeshColor count", [&] { return m.SetSubMeshColor(subs, 0xFF00FF00u); }, false},
            {"SetSubMeshMaterial -1", [&] { return m.SetSubMeshMaterial(-1, material); }, false},
            {"SetSubMeshMaterial count", [&] { return m.SetSubMeshMaterial(subs, material); }, false},
            {"SetSubMeshMaterialSlot -1", [&] { return m.SetSubMeshMaterialSlot(-1, 0); }, false},
            {"SetSubMeshMaterialSlot count", [&] { return m.SetSubMeshMaterialSlot(subs, 0); }, false},
            {"SetSubMeshMaterialSlot slot -1", [&] { return m.SetSubMeshMaterialSlot(0, -1); }, false},
            {"SetSubMeshMaterialSlot slot past", [&] { return m.SetSubMeshMaterialSlot(0, 0x10000); }, false},
            {"BindChildToSocket -1", [&] { return m.BindChildToSocket(child, -1, 0xFFFFFFFFu, true, 0); }, false},
            {"BindChildToSocket count",
             [&] { return m.BindChildToSocket(child, sockets, 0xFFFFFFFFu, true, 0); }, false},
            // A negative socket unbinds from every socket: only one past the end is out of range.
            {"UnbindSocketChildren count", [&] { return m.UnbindSocketChildren(sockets, false, 0); }, false},
            {"UnbindSocketChildren bone count", [&] { return m.UnbindSocketChildren(bones, true, 0); }, false},
            {"GetSocketWorldMatrix -1", [&] { return m.GetSocketWorldMatrix(-1, out); }, false},
            {"GetSocketWorldMatrix count", [&] { return m.GetSocketWorldMatrix(sockets, out); }, false},
            {"SetShadowLightAlpha -1", [&] { return m.SetShadowLightAlpha(-1, 0x80); }, false},
            {"HasAnimation kind", [&] { return m.HasAnimation(99); }, false},
            {"SetAnimationTime kind", [&] { return m.SetAnimationTime(0.5f, 99); }, false},
        };
        s.Check(cases, m, Read, skinned);
        // Null and names past the end read as nothing rather than as another entry.
        EXPECT_EQ(m.GetAnimationName(-1), nullptr);
        EXPECT_EQ(m.GetAnimationName(clips), nullptr);
        EXPECT_EQ(m.GetSubMeshInfo(-1), nullptr);
        EXPECT_EQ(m.GetSubMeshInfo(subs), nullptr);
        EXPECT_EQ(m.GetSocketObjectList(sockets), nullptr);
        EXPECT_EQ(m.GetSocketData(-1), nullptr);
        EXPECT_EQ(m.GetAttachedObject(m.GetAttachedCount()), nullptr);
    }
}

TEST(OutOfRangeArguments, EffectsAnswerNothingForChildrenOutOfRange) {
    Scene s;
    IFxBase* root = s.scene.CreateFx("fx/pair.emf", 0, false, nullptr, 1);
    ASSERT_NE(root, nullptr) << s.fx.capture.Joined();
    const int children = root->GetChildCount();
    ASSERT_GT(children, 0);
    for (int index : {-1, children, 0xFFFF}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(root->GetChild(index), nullptr);
        EXPECT_EQ(root->GetChildName(index), nullptr);
        root->SetChildVisible(index, false);
        root->DetachChild(index, true);
        EXPECT_EQ(root->GetChildCount(), children);
    }
    root->SetPlaying(true);
    s.Frame();
}

}  // namespace
