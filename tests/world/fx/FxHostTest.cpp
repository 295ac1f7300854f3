// Effects as a host reaches them through a 3D scene and IFxBase.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/SceneFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IFxBase.h"
#include "world/core/IVisibleObject.h"
#include "world/fx/FxBase.h"
#include "world/scene/Scene3D.h"

namespace quor::world {
namespace {

// The fixture's members start in declaration order, so the world fixture and its host exist before
// the scene.
struct FxHost : testing::Test {
    FxHost() {
        // The cast relies on the fixture's host using a MemoryFileSystem. `files` does not own it
        // and is valid while `fx` lives.
        files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        test::AddHostObjectFiles(*files);
    }
    // BeginDestroy runs in the destructor body, before any member is destroyed, so the scene tears
    // down while `fx` and its host still exist.
    ~FxHost() override { scene.BeginDestroy(); }
    test::WorldFixture fx;
    host::MemoryFileSystem* files = nullptr;
    Scene3D scene;
};

// An effect is found by its object name (the scene file's name for it, or the one a host gives),
// not by its file's root node name; at most 32 characters are compared.
TEST_F(FxHost, FindFxComparesTheEffectsObjectName) {
    // The scene file lists one effect file and one effect object named "torch01".
    test::SceneFileDesc desc;
    desc.files = {"fx/pair.emf"};
    test::SceneObjectDesc torch;
    torch.name = "torch01";
    torch.flag = 0x20;
    desc.fxes = {torch};
    files->AddFile("lit.scn", test::WriteSceneXml(desc));
    // If the load fails, the captured log is printed.
    ASSERT_TRUE(scene.Load("lit.scn")) << fx.capture.Joined();
    ASSERT_EQ(scene.GetFxCount(), 1);
    IFxBase* fromFile = scene.GetFx(0);
    EXPECT_EQ(scene.FindFx("torch01"), fromFile);
    // "pair" is the file's root node name only.
    EXPECT_EQ(scene.FindFx("pair"), nullptr);

    // A second effect, made by the host from the same file. Its name is set by hand below.
    IFxBase* made = scene.CreateFx("fx/pair.emf", 0, false, nullptr, 1);
    ASSERT_NE(made, nullptr);
    // The name set is 31 'n' plus "-cut", 35 characters in all. The first 31 characters find it,
    // but adding the 32nd, '-', does not, so the name kept ends before the '-'.
    const std::string longName(31, 'n');
    made->GetVisibleObject()->SetShortName((longName + "-cut").c_str());
    EXPECT_EQ(scene.FindFx(longName.c_str()), made);
    EXPECT_EQ(scene.FindFx((longName + "-").c_str()), nullptr);
    // Now two effects share a name, and the lookup returns the one earlier in the scene's list,
    // the one from the file.
    made->GetVisibleObject()->SetShortName("torch01");
    // The first in the scene's list.
    EXPECT_EQ(scene.FindFx("torch01"), fromFile);
    // A prefix of the name does not match, and a null name gives null.
    EXPECT_EQ(scene.FindFx("torch0"), nullptr);
    EXPECT_EQ(scene.FindFx(nullptr), nullptr);
}

// Every slot of the effect face on the pair effect (a root "pair" of two grouping nodes "a" and
// "b", ten seconds each, "b" on a circle track), as a host calls them one after another, against
// what the node's table answers.
TEST_F(FxHost, EverySlotOfTheEffectFaceAnswersAsTheTableSays) {
    scene.CreateCamera(true);
    IFxBase* root = scene.CreateFx("fx/pair.emf", 0, false, nullptr, 1);
    ASSERT_NE(root, nullptr) << fx.capture.Joined();
    ASSERT_EQ(root->GetChildCount(), 2);
    IFxBase* a = root->GetChild(0);
    IFxBase* b = root->GetChild(1);
    // The steps run in array order on one shared tree, so each step starts where the last left
    // off. Speed is put back to 1 before Update, Reset follows SetTime, and Deactivate comes
    // before the detach.
    const struct Step {
        const char* slot;
        std::function<void()> check;
    } steps[] = {
        {"0 GetSpaceObject", [&] { EXPECT_EQ(root->GetSpaceObject(0)->GetObjectType(), 4); }},
        {"1 GetVisibleObject", [&] { EXPECT_STREQ(root->GetVisibleObject()->GetShortName(), "pair"); }},
        {"7 GetState (active by default)", [&] { EXPECT_EQ(root->GetState(), 0); }},
        {"3 SetPlaying", [&] {
             // Playing turns state 0 into 1, and stopping turns it back to 0.
             root->SetPlaying(true);
             EXPECT_EQ(root->GetState(), 1);
             root->SetPlaying(false);
             EXPECT_EQ(root->GetState(), 0);
         }},
        {"11 IsZBufferEnabled without an effect material", [&] {
             // With no effect material, enabling the z-buffer leaves the query false.
             root->EnableZBuffer(true);
             EXPECT_FALSE(root->IsZBufferEnabled());
         }},
        {"12 SetUserValue (down the tree)", [&] {
             // The user value goes down the tree and is read on child b's space object.
             root->SetUserValue(7);
             EXPECT_EQ(b->GetSpaceObject(0)->GetUserValue(), 7);
         }},
        {"13 IsLoop", [&] { EXPECT_FALSE(root->IsLoop()); }},
        {"14 FindChildIndex", [&] {
             // Only direct children are searched, and case matters. The root's own name is not
             // among them.
             EXPECT_EQ(root->FindChildIndex("b"), 1);
             EXPECT_EQ(root->FindChildIndex("B"), -1);
             EXPECT_EQ(root->FindChildIndex("pair"), -1);
         }},
        {"15 GetChild", [&] {
             // An index past the end, or any index on a leaf, gives null.
             EXPECT_EQ(root->GetChild(2), nullptr);
             EXPECT_EQ(a->GetChild(0), nullptr);
         }},
        {"16 FindByName (node names of the subtree)", [&] {
             // FindByName searches the node itself and its descendants, so `a` cannot see its
             // sibling `b`.
             EXPECT_EQ(root->FindByName("pair"), root);
             EXPECT_EQ(root->FindByName("b"), b);
             EXPECT_EQ(a->FindByName("b"), nullptr);
             EXPECT_EQ(root->FindByName("c"), nullptr);
         }},
        {"17 GetChildCount", [&] { EXPECT_EQ(a->GetChildCount(), 0); }},
        {"18 GetChildName", [&] { EXPECT_STREQ(root->GetChildName(0), "a"); }},
        {"19 GetChildElementCount", [&] {
             // A leaf answers 1 here, unlike GetChildCount, which gives 0 for it.
             EXPECT_EQ(root->GetChildElementCount(), 2u);
             EXPECT_EQ(a->GetChildElementCount(), 1u);
         }},
        {"25 GetLifeSpan", [&] { EXPECT_EQ(root->GetLifeSpan(), 10.0f); }},
        {"26-27 SetPlaySpeed, GetPlaySpeed (down the tree)", [&] {
             // The speed reaches b through the tree, and is put back to 1 so the later Update
             // advances at the normal rate.
             root->SetPlaySpeed(2.0f);
             EXPECT_EQ(root->GetPlaySpeed(), 2.0f);
             EXPECT_EQ(b->GetPlaySpeed(), 2.0f);
             root->SetPlaySpeed(1.0f);
         }},
        {"28 GetTextureAnimLength without a sprite", [&] { EXPECT_EQ(root->GetTextureAnimLength(), 0.0f); }},
        {"29-31 texture slots without a sprite child", [&] {
             // Without a sprite child these slots do nothing. The outputs keep their sentinels (-1
             // and "kept"), and the set length still reads 0.
             root->LoadTexture("fx/spark.tga");
             float columns = -1;
             char name[256] = "kept";
             root->GetTextureAnimInfo(&columns, nullptr, nullptr, nullptr, name, nullptr, nullptr);
             EXPECT_EQ(columns, -1.0f);
             EXPECT_STREQ(name, "kept");
             root->SetTextureAnimLength(500.0f);
             EXPECT_EQ(root->GetTextureAnimLength(), 0.0f);
         }},
        {"34-35, 37-38 settings passed down plain nodes", [&] {
             // These settings only pass through plain nodes. The check is that b's z-buffer state
             // stays false.
             root->SetFrameTableMode(1);
             root->RebuildBuffers();
             root->SetBlendMode(1, 0);
             root->SetZWrite(1);
             EXPECT_FALSE(b->IsZBufferEnabled());
         }},
        {"32-33 SetTime, GetTime (children from their start)", [&] {
             // Node a reports the same time as the root.
             EXPECT_TRUE(root->SetTime(0.25f));
             EXPECT_EQ(root->GetTime(), 0.25f);
             EXPECT_EQ(a->GetTime(), 0.25f);
         }},
        {"4 Reset", [&] {
             // Reset after playing puts the time back to 0 on the root and its children, and the
             // state back to 0.
             root->SetPlaying(true);
             root->Reset();
             EXPECT_EQ(root->GetTime(), 0.0f);
             EXPECT_EQ(root->GetState(), 0);
             EXPECT_EQ(a->GetTime(), 0.0f);
         }},
        {"8 Update (the window opens after the start)", [&] {
             // One Update moves the clock past 0, and child 0 reaches state 1.
             root->Update();
             EXPECT_GT(root->GetTime(), 0.0f);
             EXPECT_EQ(root->GetChildState(0), 1);
         }},
        {"20 GetChildState", [&] { EXPECT_EQ(root->GetChildState(1), 1); }},
        {"23-24 SetPause, IsPaused (down the tree)", [&] {
             // Pausing and unpausing both reach child b.
             root->SetPause(true);
             EXPECT_TRUE(root->IsPaused());
             EXPECT_TRUE(b->IsPaused());
             root->SetPause(false);
             EXPECT_FALSE(b->IsPaused());
         }},
        {"21 SetChildVisible", [&] {
             root->SetChildVisible(0, false);
             EXPECT_FALSE(a->GetVisibleObject()->IsVisible());
             root->SetChildVisible(0, true);
             EXPECT_TRUE(a->GetVisibleObject()->IsVisible());
         }},
        {"22 SetVisibleByName", [&] {
             // The result tells whether a node of that name exists, so "c" gives false.
             EXPECT_TRUE(root->SetVisibleByName("b", false));
             EXPECT_FALSE(b->GetVisibleObject()->IsVisible());
             EXPECT_TRUE(root->SetVisibleByName("b", true));
             EXPECT_FALSE(root->SetVisibleByName("c", true));
         }},
        {"39 GetBoneName", [&] { EXPECT_STREQ(root->GetBoneName(), ""); }},
        {"40-41 particle counts", [&] {
             // Plain nodes own no particles, so both counts are 0.
             EXPECT_EQ(root->GetParticleCount(), 0u);
             EXPECT_EQ(root->GetTotalParticleCount(), 0u);
         }},
        {"42 GetFileName (the full path)", [&] {
             std::string out;
             // The call fills the caller's string and returns that same object. A child reports
             // the same full path as the root.
             const std::string& name = root->GetFileName(out);
             EXPECT_EQ(&name, &out);
             EXPECT_NE(out.find("pair.emf"), std::string::npos) << out;
             std::string child;
             EXPECT_EQ(b->GetFileName(child), out);
         }},
        {"43 GetBoundingBox (none for plain nodes)", [&] {
             // When there is no box, the outputs are left alone, so `lo` keeps its sentinel 7s.
             Vec3 lo(7, 7, 7), hi(7, 7, 7);
             EXPECT_FALSE(root->GetBoundingBox(&lo, &hi));
             EXPECT_EQ(lo, Vec3(7, 7, 7));
         }},
        {"44 GetTriangleCount", [&] { EXPECT_EQ(root->GetTriangleCount(), 0); }},
        {"45 GetNodeCount", [&] { EXPECT_EQ(root->GetNodeCount(), 2); }},
        {"46-47 GetPendingLoads, SetPendingLoads", [&] {
             // The pending count reads back what is set, and is put back to 0.
             EXPECT_EQ(root->GetPendingLoads(), 0);
             root->SetPendingLoads(3);
             EXPECT_EQ(root->GetPendingLoads(), 3);
             root->SetPendingLoads(0);
         }},
        {"5 Deactivate (the whole tree)", [&] {
             // Deactivate gives state 3 to the root and to each child.
             root->Deactivate();
             EXPECT_EQ(root->GetState(), 3);
             EXPECT_EQ(root->GetChildState(0), 3);
         }},
        {"36 DetachChild (independent: out of the list)", [&] {
             // After child 0 is detached, b moves up to index 0.
             root->DetachChild(0, true);
             EXPECT_EQ(root->GetChildCount(), 1);
             EXPECT_EQ(root->GetChild(0), b);
             // The scene took it over: the host frees it through the scene.
             scene.DestroyObject(a->GetSpaceObject(0));
         }},
    };
    for (const Step& step : steps) {
        // Each step runs under a trace naming its slot, so a failure says which slot.
        SCOPED_TRACE(step.slot);
        step.check();
    }
    // The scene still updates and renders with the tree deactivated and one child detached.
    scene.Update();
    scene.Render();
}

}  // namespace
}  // namespace quor::world
