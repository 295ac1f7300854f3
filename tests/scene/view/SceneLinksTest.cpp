// Links between objects a host may let go in any order: a section measurement draws its label
// with the font of the context it is drawn in, whatever became of the view it was set up
// against; no light rides a camera that is gone and no view is lit by a light that is gone,
// whoever owns the light and whether the view is in the scene list or not; a view asked to
// copy itself refuses.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "scene/annotation/AuxDatum.h"
#include "scene/annotation/AuxDatumName.h"
#include "scene/annotation/AuxRuler.h"
#include "scene/annotation/AuxSectMeasure.h"
#include "scene/annotation/AuxSysCoord.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytLight.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytOglMem.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytSingleScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/SceneFixture.h"
#include "tests/support/scene/ViewGl.h"

namespace scene_test {
namespace {

constexpr int kSize = 64;

class SceneLinks : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        root = KytBuild::FourLinkTree(model);
        a = model.FindLink(2);
        b = model.FindLink(3);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        cut.mech.vPos = WqVector3D(0.1, 0.2, 0.3);
    }

    // A section view of the tree, drawn once.
    std::unique_ptr<KytSectionScene> SectionView(const char* name)
    {
        auto view = std::make_unique<KytSectionScene>(root, name);
        EXPECT_TRUE(view->Create(NewOgl(kSize, kSize), kSize, kSize));
        view->SetSectionLink(&cut, true);
        view->bKeepSectMeasure = true;
        view->Draw(true);
        return view;
    }

    // A distance with its label, set up against `view`.
    static AuxSectMeasure* Distance(KytScene& view)
    {
        auto* m = new AuxSectMeasure(3);
        const KytCamera* camera = view.GetViewPort()->GetActiveCamera();
        const WqVector3D at = camera->GetLookAtPosition();
        const double r = view.GetViewPort()->GetViewRadius();
        m->Create(&view, at - camera->GetViewUpVector() * (0.3 * r), at, true);
        return m;
    }

    // The bitmaps (label glyphs) one draw of `m` gives, in the current context.
    static int LabelGlyphs(AuxSectMeasure& m)
    {
        std::vector<GLfloat> buffer(1 << 14);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        m.Draw();
        const GLint n = glRenderMode(GL_RENDER);
        int glyphs = 0;
        for (GLint i = 0; i < n;) {
            const int token = static_cast<int>(buffer[i++]);
            int words = 0;
            if (token == GL_POLYGON_TOKEN)
                words = 3 * static_cast<int>(buffer[i++]);
            else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
                words = 6;
            else if (token == GL_BITMAP_TOKEN || token == GL_POINT_TOKEN ||
                     token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN)
                words = 3;
            else if (token == GL_PASS_THROUGH_TOKEN)
                words = 1;
            glyphs += token == GL_BITMAP_TOKEN;
            i += words;
        }
        return glyphs;
    }

    // A trace camera on part `on`, added to `view`.
    static KytTraceCamera* RideOn(KytScene& view, KytLink* on)
    {
        auto* camera = new KytTraceCamera(on, WqVector3D(0, 0, -1), WqVector3D(0, 0, 5),
                                          WqVector3D(0, 1, 0), 5);
        EXPECT_TRUE(view.AddCamera(camera));
        return camera;
    }

    KytModel model;
    KytLink* root = nullptr;
    KytLink* a = nullptr;
    KytLink* b = nullptr;
    KytLink cut;
};

// A measurement shown in one section view, the view (or the one it was set up against) going
// through each way a host has: the view that shows it draws its label with its own font.
TEST_F(SceneLinks, ASectionMeasurementDrawsWithTheFontOfTheViewShowingIt)
{
    struct Way {
        const char* name;
        // Given the view the measurement was set up against (and shown in), answers the view
        // that shows it afterwards; may free the first.
        std::function<KytSectionScene*(std::unique_ptr<KytSectionScene>&,
                                       std::unique_ptr<KytSectionScene>&)>
            apply;
    };
    const std::vector<Way> ways = {
        {"made again on a new context",
         [](auto& first, auto&) {
             EXPECT_TRUE(first->Create(NewOgl(kSize, kSize), kSize, kSize));
             return first.get();
         }},
        {"made again on its own context",
         [](auto& first, auto&) {
             EXPECT_TRUE(first->Create(first->GetOgl(), kSize, kSize));
             return first.get();
         }},
        {"destroyed, then made again",
         [](auto& first, auto&) {
             first->Destroy();
             EXPECT_TRUE(first->Create(first->GetOgl(), kSize, kSize));
             return first.get();
         }},
        {"copied by another view, then deleted",
         [](auto& first, auto& second) {
             EXPECT_TRUE(second->Copy(first.get(), kSize, kSize, nullptr));
             first->Destroy();
             first.reset();
             return second.get();
         }},
        {"shown in another view, then the first closed",
         [](auto& first, auto& second) {
             KytAuxContents* m = first->GetAuxConts(AUX_STAGE_SECOND);
             first->ReplaceAuxContents(nullptr, false, AUX_STAGE_SECOND);
             second->AddAuxContents(m, AUX_STAGE_SECOND);
             first->Destroy();
             first.reset();
             return second.get();
         }},
        {"handed to another view's list whole, then the first closed",
         [](auto& first, auto& second) {
             KytAuxContents* m = first->ReplaceAuxContents(nullptr, false, AUX_STAGE_SECOND);
             second->ReplaceAuxContents(m, false, AUX_STAGE_SECOND);
             first->Destroy();
             first.reset();
             // Not made in this view, it draws nothing until the view makes its objects.
             second->Draw(true);
             EXPECT_TRUE(second->Create(true));
             return second.get();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        std::unique_ptr<KytSectionScene> first = SectionView("first");
        std::unique_ptr<KytSectionScene> second = SectionView("second");
        first->AddAuxContents(Distance(*first), AUX_STAGE_SECOND);
        first->Draw(true);
        KytSectionScene* shows = way.apply(first, second);
        ASSERT_NE(shows, nullptr);
        shows->Draw(true);
        auto* m = dynamic_cast<AuxSectMeasure*>(shows->GetAuxConts(AUX_STAGE_SECOND));
        ASSERT_NE(m, nullptr);
        ASSERT_NE(shows->GetOgl()->GetFont(), nullptr);
        EXPECT_GT(LabelGlyphs(*m), 0);
    }
}

// Overlays that read a view's viewport or context at each draw, handed to a second view
// without being made there (as they are, or duplicated), the view they were bound to then
// closed: the second view draws them with nothing of the closed one, and once it makes its
// objects they draw against it.
TEST_F(SceneLinks, OverlaysHandedToAnotherViewKeepNothingOfTheViewThatClosed)
{
    struct Kind {
        const char* name;
        std::function<KytAuxContents*(KytLink* part, KytScene&)> make;
    };
    const std::vector<Kind> kinds = {
        {"ruler", [](KytLink*, KytScene&) -> KytAuxContents* { return new AuxRuler(70); }},
        {"datum name",
         [](KytLink* part, KytScene&) -> KytAuxContents* { return new AuxDatumName(30, part); }},
        {"coordinate axes",
         [](KytLink*, KytScene&) -> KytAuxContents* { return new AuxSysCoord(61); }},
        {"section measurement",
         [](KytLink*, KytScene& view) -> KytAuxContents* { return Distance(view); }},
    };
    for (const Kind& kind : kinds) {
        for (bool duplicated : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.name << (duplicated ? ", duplicated" : ""));
            auto first = std::make_unique<KytScene>(root, "first");
            ASSERT_TRUE(first->Create(NewOgl(kSize, kSize), kSize, kSize));
            first->FitView(false);
            KytScene second(root, "second");
            ASSERT_TRUE(second.Create(NewOgl(kSize, kSize), kSize, kSize));
            first->AddAuxContents(kind.make(a, *first), AUX_STAGE_SECOND);
            first->Draw(true);
            KytAuxContents* handed = first->ReplaceAuxContents(nullptr, false, AUX_STAGE_SECOND);
            ASSERT_NE(handed, nullptr);
            if (duplicated) {
                KytAuxContents* copy = handed->Duplicate();
                delete handed;
                handed = copy;
            }
            second.ReplaceAuxContents(handed, false, AUX_STAGE_SECOND);
            first->Destroy();
            first.reset();
            second.Draw(true);
            second.ReDraw();
            EXPECT_TRUE(second.Create(true));
            second.Draw(true);
        }
    }
}

// Context objects copied and assigned as a host may: each frees what it made, by its own going
// or by taking other handles, and holds nothing of a context or device context that went; once
// all are gone no context or device context is left. Taking back the handles it holds (from a
// copy of itself) keeps what it made, drawing as before.
TEST_F(SceneLinks, ContextObjectsCopiedAndAssignedLeaveNothingBehind)
{
    using quor::wgl::LiveContexts;
    using quor::wgl::LiveDCs;
    // On a window (its device context from GetDC, the object's own) or on a host's memory
    // device context with its bitmap (a memory context).
    std::vector<std::unique_ptr<viewtest::ViewGl>> bitmaps;
    auto make = [&bitmaps](bool memory) -> KytOgl* {
        KytOgl* ogl = nullptr;
        if (memory) {
            bitmaps.push_back(std::make_unique<viewtest::ViewGl>(kSize, kSize));
            ogl = new KytOglMem(bitmaps.back()->Window(), bitmaps.back()->Dc(), 24, 24);
        } else {
            ogl = new KytOgl(quor::wgl::CreateStandInWindow(kSize, kSize), 24, 24);
        }
        EXPECT_TRUE(ogl->Create(kSize, kSize));
        return ogl;
    };
    auto copyOf = [](const KytOgl* ogl) -> KytOgl* {
        if (const auto* memory = dynamic_cast<const KytOglMem*>(ogl))
            return new KytOglMem(*memory);
        return new KytOgl(*ogl);
    };
    auto assign = [](KytOgl& to, const KytOgl& from) {
        auto* memTo = dynamic_cast<KytOglMem*>(&to);
        const auto* memFrom = dynamic_cast<const KytOglMem*>(&from);
        if (memTo && memFrom)
            *memTo = *memFrom;
        else
            to = from;
    };
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory contexts" : "window contexts");
        const int contexts = LiveContexts(), dcs = LiveDCs();
        KytOgl* a = make(memory);
        KytOgl* c = make(memory);
        const int made = LiveContexts() - 2, madeDCs = LiveDCs();
        KytOgl* b = copyOf(a);
        KytOgl* d = copyOf(a);
        const quor::wgl::HGLRC mine = a->GetHglrc();

        // From its own copy: what it made stays its own, and draws.
        assign(*a, *b);
        EXPECT_EQ(a->GetHglrc(), mine);
        EXPECT_TRUE(a->MakeCurrent());
        // A copy from the original: nothing changes.
        assign(*b, *a);
        EXPECT_EQ(b->GetHglrc(), mine);
        EXPECT_EQ(LiveContexts(), made + 2);

        // From another context: the one it made goes, and its copies let go of it.
        assign(*a, *c);
        EXPECT_EQ(LiveContexts(), made + 1);
        EXPECT_EQ(a->GetHglrc(), c->GetHglrc());
        EXPECT_EQ(b->GetHglrc(), nullptr);
        EXPECT_EQ(d->GetHglrc(), nullptr);
        EXPECT_FALSE(b->MakeCurrent());
        if (!memory) {
            // The device context GetDC gave it went too.
            EXPECT_EQ(b->GetHdc(), nullptr);
            EXPECT_EQ(d->GetHdc(), nullptr);
        }

        // A copy assigned from the original that frees it holds nothing of it afterwards.
        delete c;
        EXPECT_EQ(LiveContexts(), made);
        EXPECT_EQ(a->GetHglrc(), nullptr);
        EXPECT_FALSE(a->MakeCurrent());
        delete a;
        delete b;
        delete d;
        EXPECT_EQ(LiveContexts(), made);
        if (!memory) {
            EXPECT_EQ(LiveDCs(), madeDCs - 2);
        }
        bitmaps.clear();
        EXPECT_EQ(LiveContexts(), contexts);
        if (memory) {
            EXPECT_EQ(LiveDCs(), dcs);
        }
        EXPECT_EQ(quor::wgl::Stats().badRelease, 0);
    }
}

// Objects a host makes and binds to a view (Create(scene)) hold nothing of the view's context
// object once the view makes its context again, nor of its viewport once the view goes: the
// context and viewport they name are the view's live ones, or none.
TEST_F(SceneLinks, HostObjectsBoundToAViewHoldNothingOfWhatTheViewLetGo)
{
    auto view = std::make_unique<KytScene>(root, "view");
    ASSERT_TRUE(view->Create(NewOgl(kSize, kSize), kSize, kSize));
    view->FitView(false);
    KytSingleContents contents;
    contents.Create(view.get());
    AuxDatum datum(5);
    datum.Create(view.get());
    ASSERT_EQ(contents.pOgl, view->GetOgl());
    ASSERT_EQ(contents.pViewPort, view->GetViewPort());
    ASSERT_EQ(datum.ViewPort, view->GetViewPort());

    view->ClearLinkContents();
    ASSERT_TRUE(view->Create(NewOgl(kSize, kSize), kSize, kSize));
    EXPECT_TRUE(contents.pOgl == nullptr || contents.pOgl == view->GetOgl());
    // Drawn then, it draws in the view's context or nowhere.
    view->GetOgl()->MakeCurrent();
    contents.Draw(root, 0);

    view->Destroy();
    view.reset();
    EXPECT_EQ(contents.pOgl, nullptr);
    EXPECT_EQ(contents.pViewPort, nullptr);
    EXPECT_EQ(datum.ViewPort, nullptr);
    datum.Draw(a);
    contents.FitView(contents.pViewPort);
}

// A copy of a viewport looks through its source's cameras: when they go, the copy has none.
TEST_F(SceneLinks, AViewportCopyLetsGoOfTheCamerasItsSourceFreed)
{
    auto view = std::make_unique<KytScene>(root, "view");
    ASSERT_TRUE(view->Create(NewOgl(kSize, kSize), kSize, kSize));
    KytViewPort copy(*view->GetViewPort());
    ASSERT_NE(copy.GetActiveCamera(), nullptr);
    view->Destroy();
    view.reset();
    EXPECT_EQ(copy.GetActiveCamera(), nullptr);
    EXPECT_EQ(copy.GetCameras(), nullptr);
    EXPECT_EQ(copy.GetCameraCount(), 0);
    EXPECT_EQ(copy.GetDirectAngle(), 0.0f);
}

// The design-review view goes: no later view is taken for it.
TEST_F(SceneLinks, TheReviewViewGoingLeavesNoReviewView)
{
    auto view = std::make_unique<KytScene>(root, "review");
    KytScene::pSceneDR = view.get();
    view.reset();
    EXPECT_EQ(KytScene::pSceneDR, nullptr);
}

// Who owns a trace light that rides a camera.
enum class Rider { ListLight, HostCopy, HostLamp };
// Who frees the camera.
enum class CameraGoes { ListSceneDeleted, OutsideViewDeleted };

// Every rider on a camera of a list scene or of a view outside the list, the camera's owner
// going: the rider is unhooked and every remaining view draws on.
TEST_F(SceneLinks, NoLightRidesACameraThatIsGone)
{
    for (Rider rider : {Rider::ListLight, Rider::HostCopy, Rider::HostLamp}) {
        for (CameraGoes goes : {CameraGoes::ListSceneDeleted, CameraGoes::OutsideViewDeleted}) {
            SCOPED_TRACE(static_cast<int>(rider) * 10 + static_cast<int>(goes));
            KytScenes scenes(root, nullptr);
            KytScene* main = scenes.GetTopScene(false);
            ASSERT_TRUE(main->Create(NewOgl(kSize, kSize), kSize, kSize));
            KytScene* side = scenes.AddScene("side");
            ASSERT_TRUE(side->Create(NewOgl(kSize, kSize), kSize, kSize));
            auto outside = std::make_unique<KytSingleScene>(a, "single");
            outside->AttachLight(scenes.GetTopLight());
            ASSERT_TRUE(outside->Create(NewOgl(kSize, kSize), kSize, kSize));
            // The view lit by the rider stays; the other one's camera is ridden.
            KytScene& ridden = goes == CameraGoes::ListSceneDeleted ? *side : *outside;
            KytScene& lit = goes == CameraGoes::ListSceneDeleted ? *outside : *main;
            KytTraceCamera* camera = RideOn(ridden, b);
            std::unique_ptr<KytTraceLight> owned;
            KytTraceLight* light = nullptr;
            if (rider == Rider::ListLight) {
                light = new KytTraceLight(camera, "list");
                scenes.AttachLight(light, false);
                lit.SetLight(1, light);
            } else {
                KytTraceLight model(camera, "model");
                owned = rider == Rider::HostCopy ? std::make_unique<KytTraceLight>(model)
                                                 : std::make_unique<KytTraceLight>(camera, "lamp");
                light = owned.get();
                lit.SetLight(1, light);
            }
            scenes.Draw(false);
            outside->Draw(true);
            if (goes == CameraGoes::ListSceneDeleted) {
                ASSERT_TRUE(scenes.DeleteScene(side));
            } else {
                outside->Destroy();
                outside.reset();
            }
            EXPECT_EQ(light->GetTraceCamera(), nullptr);
            scenes.Draw(false);
            if (outside)
                outside->Draw(true);
            if (owned) {
                lit.SetLight(1, nullptr);
                if (outside)
                    outside->SetLight(1, nullptr);
            }
        }
    }
}

// Who lets a light go.
enum class LightGoes { RemovedFromTheList, DeletedByTheHost };

// A light lighting a list scene and a view outside the list, let go either way: no view keeps
// it, and both draw on with the lights they have left.
TEST_F(SceneLinks, NoViewIsLitByALightThatIsGone)
{
    for (LightGoes goes : {LightGoes::RemovedFromTheList, LightGoes::DeletedByTheHost}) {
        SCOPED_TRACE(static_cast<int>(goes));
        KytScenes scenes(root, nullptr);
        KytScene* main = scenes.GetTopScene(false);
        ASSERT_TRUE(main->Create(NewOgl(kSize, kSize), kSize, kSize));
        KytTraceCamera* camera = RideOn(*main, b);
        auto* light = new KytTraceLight(camera, "lamp");
        auto* after = new KytLight("after");
        if (goes == LightGoes::RemovedFromTheList) {
            scenes.AttachLight(light, false);
            scenes.AttachLight(after, false);
        } else {
            scenes.AttachLight(after, false);
            main->SetLight(2, light);
        }
        KytSingleScene outside(a, "single");
        outside.AttachLight(scenes.GetTopLight());
        if (goes == LightGoes::DeletedByTheHost)
            outside.SetLight(2, light);
        ASSERT_TRUE(outside.Create(NewOgl(kSize, kSize), kSize, kSize));
        scenes.Draw(false);
        outside.Draw(true);
        const auto gone = reinterpret_cast<std::uintptr_t>(light);
        if (goes == LightGoes::RemovedFromTheList)
            scenes.RemoveLight(light);
        else
            delete light;
        for (const KytScene* view : {static_cast<const KytScene*>(main),
                                     static_cast<const KytScene*>(&outside)}) {
            bool afterLit = false;
            for (int i = 0; i < 8; ++i) {
                EXPECT_NE(reinterpret_cast<std::uintptr_t>(view->GetLight(i)), gone);
                afterLit |= view->GetLight(i) == after;
            }
            EXPECT_TRUE(afterLit);
        }
        scenes.Draw(false);
        outside.Draw(true);
    }
}

// The scene list goes with its lights while a view outside it, lit by them, stays: the view
// keeps none of them and draws on.
TEST_F(SceneLinks, AViewOutsideTheListOutlivesTheListsLights)
{
    auto scenes = std::make_unique<KytScenes>(root, nullptr);
    ASSERT_TRUE(scenes->GetTopScene(false)->Create(NewOgl(kSize, kSize), kSize, kSize));
    scenes->AttachLight(new KytLight("key"), false);
    KytSingleScene outside(a, "single");
    outside.AttachLight(scenes->GetTopLight());
    ASSERT_TRUE(outside.Create(NewOgl(kSize, kSize), kSize, kSize));
    ASSERT_NE(outside.GetLight(1), nullptr);
    outside.Draw(true);
    scenes.reset();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(outside.GetLight(i), nullptr);
    outside.Draw(true);
}

// A view copying itself refuses and keeps what it shows.
TEST_F(SceneLinks, AViewDoesNotCopyItself)
{
    std::unique_ptr<KytSectionScene> view = SectionView("view");
    view->AddAuxContents(Distance(*view), AUX_STAGE_SECOND);
    view->AddAuxContents(Distance(*view), AUX_STAGE_FIRST);
    EXPECT_FALSE(view->Copy(view.get(), kSize, kSize, nullptr));
    int objects = 0;
    for (AUX_STAGE stage : {AUX_STAGE_FIRST, AUX_STAGE_SECOND})
        for (KytAuxContents* o = view->GetAuxConts(stage); o; o = o->pNextAux)
            ++objects;
    EXPECT_EQ(objects, 2);
    view->Draw(true);
    auto* m = dynamic_cast<AuxSectMeasure*>(view->GetAuxConts(AUX_STAGE_SECOND));
    ASSERT_NE(m, nullptr);
    EXPECT_GT(LabelGlyphs(*m), 0);
}

} // namespace
} // namespace scene_test
