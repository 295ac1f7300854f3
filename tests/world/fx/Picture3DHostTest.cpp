// A picture that shows a model or an effect, as a host drives it through IPicture on a 2D
// scene: its name is the shown object's short name, and its alpha reaches the model.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingRenderer.h"
#include "platform/host/RecordingResources.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/IVisibleObject.h"
#include "world/scene/Scene2D.h"

namespace quor::world {
namespace {

// Fixture that gives each test a 2D scene built from the host object files, so pictures can be
// created from model, effect and texture names.
struct Picture3DHost : testing::Test {
    Picture3DHost() {
        // The files must be in the memory file system before Create runs, since the scene loads
        // from it; the static_cast is only valid while the fixture's host files are a
        // MemoryFileSystem.
        test::AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
        scene = std::make_unique<Scene2D>();
        // A failed load does not stop the test here; the captured log is printed to show why, and
        // the later ASSERTs on null pictures end the test.
        EXPECT_TRUE(scene->Create("town.scn2", 0, 0, 0)) << fx.capture.Joined();
    }
    // Declared before scene, so it is built first and destroyed last: the scene is torn down while
    // the host it used still exists.
    test::WorldFixture fx;
    std::unique_ptr<Scene2D> scene;
};

// The name a host (or the map loader, for a named entity) gives the picture is the name the
// scene finds the object by.
TEST_F(Picture3DHost, TheNameIsTheShownObjectsShortName) {
    // hero.mom yields a model picture and fx/pair.emf an effect picture, as the attachment checks
    // below confirm.
    IPicture* hero = scene->CreatePicture("hero.mom");
    IPicture* torch = scene->CreatePicture("fx/pair.emf");
    ASSERT_TRUE(hero && torch) << fx.capture.Joined();
    ASSERT_NE(hero->GetAttachedModel(), nullptr);
    ASSERT_NE(torch->GetAttachedEffect(), nullptr);

    hero->SetName("guard");
    torch->SetName("torch01");
    EXPECT_STREQ(hero->GetName(), "guard");
    EXPECT_STREQ(torch->GetName(), "torch01");
    // SetName goes through to the shown object's short name, which is why FindModel and FindFx
    // locate the objects by the picture names.
    EXPECT_STREQ(hero->GetAttachedModel()->GetVisibleObject()->GetShortName(), "guard");
    EXPECT_EQ(scene->FindModel("guard"), hero->GetAttachedModel());
    EXPECT_EQ(scene->FindFx("torch01"), torch->GetAttachedEffect());

    // Renamed through the object: the picture answers the new name.
    torch->GetAttachedEffect()->GetVisibleObject()->SetShortName("lamp");
    EXPECT_STREQ(torch->GetName(), "lamp");
    // Null names nothing; a picture whose object was released has no name.
    hero->SetName(nullptr);
    // Setting null clears the name to the empty string rather than keeping "guard".
    EXPECT_STREQ(hero->GetName(), "");
    ASSERT_TRUE(scene->ReleaseObject(hero->GetAttachedSpaceObject(), true));
    // After the release SetName has nothing to write to, so GetName stays empty instead of
    // returning "ghost".
    hero->SetName("ghost");
    EXPECT_STREQ(hero->GetName(), "");
}

// The alpha becomes every sub-mesh material's alpha: 0.5 is byte 128, drawn in the transparent
// pass; 1 is opaque again.
TEST_F(Picture3DHost, AttachedAlphaBecomesTheModelsMaterialAlpha) {
    IPicture* hero = scene->CreatePicture("hero.mom");
    ASSERT_NE(hero, nullptr);
    IModel* model = hero->GetAttachedModel();
    ASSERT_NE(model, nullptr);
    // Only sub-mesh 0 is inspected; the cast relies on the fixture's renderer handing out
    // recording materials.
    auto* material = static_cast<host::RecordingMaterial*>(model->GetSubMeshMaterial(0));
    ASSERT_NE(material, nullptr);
    const struct {
        float alpha;
        std::uint32_t byte;
    } cases[] = {{0.5f, 128}, {0.0f, 0}, {2.0f, 255}, {1.0f, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        hero->SetAttachedAlpha(c.alpha);
        // Worked: 0.5 expects 128 * 0x01010101 = 0x80808080 and 0 expects 0, while the opaque
        // cases expect only the top byte, 255 << 24 = 0xFF000000.
        ASSERT_EQ(material->params.ints.count("Alpha"), 1u);
        // On the alpha template the value is the texture factor: the alpha in every byte.
        EXPECT_EQ(std::uint32_t(material->params.ints["Alpha"]), c.byte < 255 ? c.byte * 0x01010101u : c.byte << 24);
    }
    // Pictures without a model take the value and change nothing.
    IPicture* flat = scene->CreatePicture(nullptr);
    ASSERT_NE(flat, nullptr);
    flat->SetAttachedAlpha(0.25f);
    // Effect pictures also accept SetAttachedAlpha; nothing is asserted after these calls, so the
    // test only shows that they complete.
    IPicture* torch = scene->CreatePicture("fx/pair.emf");
    ASSERT_NE(torch, nullptr);
    torch->SetAttachedAlpha(0.25f);
}

// The host values and the operations each kind answers on its own, slot by slot, for a textured
// picture (P), an empty one (E) and one showing a model (3).
TEST_F(Picture3DHost, SlotsOfEachKindAnswerAsTheTableSays) {
    // Defines tree.png before its picture is made; the size checks below expect 100 x 50 from it.
    fx.host().renderer.Store()->DefineTexture("tree.png", host::TextureDesc{1, 0, 100, 50, 3, true});
    IPicture* p = scene->CreatePicture("tree.png");
    // A null name makes the empty picture (E), which has no texture and no shown object.
    IPicture* e = scene->CreatePicture(nullptr);
    IPicture* m = scene->CreatePicture("hero.mom");
    ASSERT_TRUE(p && e && m) << fx.capture.Joined();
    // Packs both pivot coordinates in a pair so one EXPECT_EQ compares and prints them together.
    const auto pivot = [](IPicture* q) { return std::pair(q->GetPivot().x, q->GetPivot().y); };
    // Each step carries the slot label it covers; the label goes into SCOPED_TRACE so a failure
    // names the slot.
    const struct Step {
        const char* slot;
        std::function<void()> check;
    } steps[] = {
        {"0, 77 SetVisible, IsVisible", [&] {
             // All three start hidden; this step also leaves them visible for the steps after it.
             for (IPicture* q : {p, e, m}) {
                 EXPECT_EQ(q->IsVisible(), 0);
                 q->SetVisible(1);
                 EXPECT_EQ(q->IsVisible(), 1);
             }
         }},
        {"2-3 SetPivot, GetPivot", [&] {
             p->SetPivot(3, 4);
             // The empty picture ignores SetPivot and keeps (0, 0).
             e->SetPivot(3, 4);
             EXPECT_EQ(pivot(p), std::pair(3.0f, 4.0f));
             EXPECT_EQ(pivot(e), std::pair(0.0f, 0.0f));
         }},
        {"4 SetAnchor", [&] {
             // On the 100 x 50 texture anchor 4 puts the pivot at the centre (50, 25), anchor 8 at
             // the far corner (100, 50), and 9 falls back to (0, 0).
             p->SetAnchor(4);
             EXPECT_EQ(pivot(p), std::pair(50.0f, 25.0f));
             p->SetAnchor(8);
             EXPECT_EQ(pivot(p), std::pair(100.0f, 50.0f));
             p->SetAnchor(9);
             EXPECT_EQ(pivot(p), std::pair(0.0f, 0.0f));
         }},
        {"5 GetSize", [&] {
             EXPECT_EQ(p->GetSize().x, 100.0f);
             EXPECT_EQ(p->GetSize().y, 50.0f);
             EXPECT_EQ(e->GetSize().x, 0.0f);
         }},
        {"40-41 SetDisplayState, GetDisplayState", [&] {
             // p becomes a child of e here and stays so for every later step. With false the new
             // state stays on e; with true it reaches the child too; the last call shows both
             // again.
             ASSERT_TRUE(e->AddChild(p, false));
             EXPECT_EQ(e->GetDisplayState(), 1);
             e->SetDisplayState(0, false);
             EXPECT_EQ(p->GetDisplayState(), 1);
             e->SetDisplayState(0, true);
             EXPECT_EQ(p->GetDisplayState(), 0);
             e->SetDisplayState(1, true);
         }},
        {"42-43 SetAlpha, GetAlpha", [&] {
             // Textured pictures start fully opaque at 255.
             EXPECT_EQ(p->GetAlpha(), 255);
             p->SetAlpha(7);
             EXPECT_EQ(p->GetAlpha(), 7);
         }},
        {"45-46 SetShadowEnabled, IsShadowEnabled", [&] {
             EXPECT_TRUE(m->IsShadowEnabled());
             m->SetShadowEnabled(false);
             EXPECT_FALSE(m->IsShadowEnabled());
         }},
        {"47 GetPictureType", [&] {
             EXPECT_EQ(p->GetPictureType(), 0);
             EXPECT_EQ(m->GetPictureType(), 1);
             EXPECT_EQ(e->GetPictureType(), 2);
         }},
        {"56 GetTexture", [&] {
             EXPECT_NE(p->GetTexture(), nullptr);
             EXPECT_EQ(e->GetTexture(), nullptr);
             EXPECT_EQ(m->GetTexture(), nullptr);
         }},
        {"57-59 attached objects", [&] {
             EXPECT_EQ(p->GetAttachedModel(), nullptr);
             EXPECT_EQ(p->GetAttachedEffect(), nullptr);
             EXPECT_EQ(p->GetAttachedSpaceObject(), nullptr);
             EXPECT_EQ(m->GetAttachedEffect(), nullptr);
             EXPECT_NE(m->GetAttachedSpaceObject(), nullptr);
         }},
        {"60 GetTextureName", [&] {
             EXPECT_STREQ(p->GetTextureName().c_str(), "tree.png");
             EXPECT_STREQ(e->GetTextureName().c_str(), "");
             // For the model picture the name only has to contain hero.mom, not equal it.
             EXPECT_NE(std::string(m->GetTextureName().c_str()).find("hero.mom"), std::string::npos);
         }},
        {"61-62 GetName, SetName", [&] {
             // Names are cut to 31 characters: 40 in, 31 out. The empty picture has no object to
             // hold a name, so "x" reads back as "".
             p->SetName(std::string(40, 'n').c_str());
             EXPECT_EQ(std::string(p->GetName()), std::string(31, 'n'));
             e->SetName("x");
             EXPECT_STREQ(e->GetName(), "");
         }},
        {"63 GetOwnerScene", [&] { EXPECT_EQ(m->GetOwnerScene(), scene.get()); }},
        {"64-65, 95 height offset", [&] {
             // Only model pictures keep a height offset; the textured one reports none, and
             // setting 0 on the model clears the flag.
             p->SetHeightOffset(2);
             EXPECT_FALSE(p->HasHeightOffset());
             EXPECT_EQ(p->GetHeightOffset(), 0.0f);
             m->SetHeightOffset(2);
             EXPECT_TRUE(m->HasHeightOffset());
             EXPECT_EQ(m->GetHeightOffset(), 2.0f);
             m->SetHeightOffset(0);
             EXPECT_FALSE(m->HasHeightOffset());
         }},
        {"66-69, 71-72 host values", [&] {
             for (IPicture* q : {p, e, m}) {
                 // Every kind starts with flag 1, state 0 and value -1.
                 EXPECT_EQ(q->GetCustomFlag(), 1);
                 EXPECT_EQ(q->GetCustomState(), 0);
                 EXPECT_EQ(q->GetCustomValue(), -1);
             }
             p->SetCustomFlag(0);
             p->SetCustomState(3);
             p->SetCustomValue(12);
             EXPECT_EQ(p->GetCustomFlag(), 0);
             EXPECT_EQ(p->GetCustomState(), 3);
             EXPECT_EQ(p->GetCustomValue(), 12);
         }},
        {"73, 75 snapshot mode of plain pictures", [&] {
             // A textured picture refuses snapshot mode.
             p->SetSnapshotMode(true);
             EXPECT_FALSE(p->IsSnapshotMode());
         }},
        {"80-89 sheet operations of plain pictures", [&] {
             for (IPicture* q : {p, e}) {
                 // Textured and empty pictures report no sheet: every count is zero, and looping
                 // reads true even after SetAnimLoop(false).
                 EXPECT_EQ(q->GetAnimDuration(), 0.0f);
                 EXPECT_EQ(q->GetColumnCount(), 0.0f);
                 EXPECT_EQ(q->GetRowCount(), 0.0f);
                 EXPECT_EQ(q->GetFrameCount(), 0.0f);
                 EXPECT_EQ(q->GetStartFrame(), 0.0f);
                 EXPECT_TRUE(q->IsAnimLooping());
                 q->SetAnimLoop(false);
                 EXPECT_TRUE(q->IsAnimLooping());
             }
         }},
        {"27 Rotate wraps once past a full turn", [&] {
             // 350 + 30 = 380 wraps to 20, but 0 + 360 stays 360: the wrap happens only once the
             // sum passes a full turn.
             p->SetLocalRotation(350);
             p->Rotate(30);
             EXPECT_FLOAT_EQ(p->GetLocalRotation(), 20.0f);
             p->SetLocalRotation(0);
             p->Rotate(360);
             EXPECT_EQ(p->GetLocalRotation(), 360.0f);
         }},
        {"11, 27 a model picture turns relatively", [&] {
             // On a model picture SetLocalRotation adds to the current angle, so two calls of 10
             // give 20.
             m->SetLocalRotation(10);
             m->SetLocalRotation(10);
             EXPECT_FLOAT_EQ(m->GetLocalRotation(), 20.0f);
         }},
        {"99 Load", [&] {
             // Load fails on an empty picture even for an existing texture, and on a textured one
             // for a file that is not there.
             EXPECT_FALSE(e->Load("tree.png"));
             EXPECT_FALSE(p->Load("missing.png"));
         }},
        {"100 SetDisplayStateAll", [&] {
             // SetDisplayStateAll reaches the model's visible object, hiding and then showing it
             // again.
             m->SetDisplayStateAll(0);
             EXPECT_EQ(m->GetDisplayState(), 0);
             EXPECT_FALSE(m->GetAttachedModel()->GetVisibleObject()->IsVisible());
             m->SetDisplayStateAll(1);
             EXPECT_TRUE(m->GetAttachedModel()->GetVisibleObject()->IsVisible());
         }},
    };
    // Steps run in array order and share the three pictures, so reordering them changes what each
    // one sees.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.slot);
        step.check();
    }
}

}  // namespace
}  // namespace quor::world
