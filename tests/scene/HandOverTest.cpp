// What a host hands the views to keep, handed a second time: a view, a light, a camera or a
// context that a list, a viewport or a view already holds is refused (its holder keeps it, no
// chain runs in a circle, nothing is freed twice), and the light slots of a view take no index
// outside their eight. Each case is a call the random host's generated vocabulary made.

#include "tests/support/scene/SceneFixture.h"

#include "platform/kernel/KytModel.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytLight.h"
#include "scene/view/KytOglMem.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytViewPort.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace scene_test;

namespace {

// Walks a chain, stopping at the first element seen twice: the count of distinct elements, and
// whether it ran in a circle.
template <class T, class Next> std::pair<int, bool> Count(T* first, Next next)
{
    std::set<T*> seen;
    for (T* p = first; p; p = next(p))
        if (!seen.insert(p).second)
            return {static_cast<int>(seen.size()), true};
    return {static_cast<int>(seen.size()), false};
}

std::pair<int, bool> Scenes(const KytScenes& list)
{
    return Count(list.GetTopScene(false), [](KytScene* s) { return s->Next(); });
}
std::pair<int, bool> Lights(const KytScenes& list)
{
    return Count(list.GetTopLight(), [](KytLight* l) { return l->GetNext(); });
}

class HandOver : public SceneFixture {};

TEST_F(HandOver, AViewInAListIsRefusedByEveryList)
{
    KytLink root;
    KytScenes list(&root, nullptr);
    KytScene* second = list.AddScene("second");
    // Its own list again, at the end (it would point back at itself) or as the top.
    EXPECT_EQ(list.AddScene(second), nullptr);
    EXPECT_EQ(list.AddScene(list.GetTopScene(false)), nullptr);
    EXPECT_EQ(Scenes(list), std::make_pair(2, false));
    // Another list, added to or made with it: the first list keeps it.
    KytScenes other(&root, nullptr);
    EXPECT_EQ(other.AddScene(second), nullptr);
    EXPECT_EQ(Scenes(other), std::make_pair(1, false));
    KytScenes made(&root, second);
    EXPECT_NE(made.GetTopScene(false), second);
    EXPECT_EQ(Scenes(made), std::make_pair(1, false));
    // A view the host holds is taken, once.
    auto* own = new KytScene(&root, "own");
    EXPECT_EQ(other.AddScene(own), own);
    EXPECT_EQ(list.AddScene(own), nullptr);
    EXPECT_EQ(Scenes(other), std::make_pair(2, false));
}

TEST_F(HandOver, ALightInAListIsRefusedByEveryList)
{
    KytLink root;
    KytScenes list(&root, nullptr);
    auto* lamp = new KytLight("lamp");
    list.AttachLight(lamp, false);
    EXPECT_EQ(Lights(list), std::make_pair(2, false));
    // Again, through either door: the chain would run in a circle.
    list.AttachLight(lamp, false);
    list.AddLight(lamp);
    list.AddLight(list.GetTopLight());
    EXPECT_EQ(Lights(list), std::make_pair(2, false));
    // Another list's: the first keeps it.
    KytScenes other(&root, nullptr);
    other.AttachLight(lamp, false);
    other.AddLight(list.GetTopLight());
    EXPECT_EQ(Lights(other), std::make_pair(1, false));
}

// A light a view made for itself, handed to a list: the view's going frees it, and the list's
// chain goes on without it (its rest kept, nothing freed twice when the list goes).
TEST_F(HandOver, ALightAViewMadeLeavesTheListsChainWithTheView)
{
    KytLink root;
    KytScenes list(&root, nullptr);
    list.AddLight(new KytLight("after"));
    {
        KytScene view(&root, "own");
        ASSERT_TRUE(view.Create(NewOgl(16, 16), 16, 16));
        KytLight* own = view.GetLight(0);
        ASSERT_NE(own, nullptr);
        list.AttachLight(own, false);
        list.AddLight(new KytLight("last"));
    }
    EXPECT_EQ(Lights(list), std::make_pair(3, false));
    EXPECT_NE(list.SearchLight("last"), nullptr);
    EXPECT_EQ(list.GetTopLight()->GetNext(), list.SearchLight("after"));
}

// What a light's going tells the views is the light's own to say: a host that could say it of a
// live light would take the light out of a view's hands, and the view's own light would be
// freed by no one.
template <class View> concept HostCanSayALightWent = requires(const KytLight* light) { View::LightGoing(light); };
static_assert(!HostCanSayALightWent<KytScene>);

TEST_F(HandOver, ACameraInAViewportIsRefusedThere)
{
    KytLink root;
    KytScenes list(&root, nullptr);
    KytScene* a = list.GetTopScene(false);
    KytScene* b = list.AddScene("b");
    auto* cam = new KytCamera("cam", 45.0f, 0.0f);
    KytViewPort* va = a->GetViewPort();
    const short before = va->GetCameraCount();
    va->AddCamera(cam);
    auto* second = new KytCamera("second", 45.0f, 0.0f);
    va->AddCamera(second);
    ASSERT_EQ(va->GetCameraCount(), before + 2);
    // Again: the first camera's successor would be cut off, and the camera listed twice.
    va->AddCamera(cam);
    EXPECT_EQ(va->GetCameraCount(), before + 2);
    EXPECT_EQ(Count(va->GetCameras(), [](KytCamera* c) { return c->GetNext(); }), std::make_pair(before + 2, false));
    (void)b;
}

// One viewport owns a camera: another would cut the first's list after it, and both free it.
TEST_F(HandOver, ACameraInAViewportIsRefusedByAnotherViewport)
{
    KytLink root;
    KytScenes list(&root, nullptr);
    KytScene* a = list.GetTopScene(false);
    KytScene* b = list.AddScene("b");
    auto* cam = new KytCamera("cam", 45.0f, 0.0f);
    a->GetViewPort()->AddCamera(cam);
    a->GetViewPort()->AddCamera(new KytCamera("second", 45.0f, 0.0f));
    const short before = b->GetViewPort()->GetCameraCount();
    EXPECT_EQ(b->GetViewPort()->AddCamera(cam), -1);
    EXPECT_EQ(b->GetViewPort()->GetCameraCount(), before);
    // Through the view's door too, once it has a context.
    ASSERT_TRUE(b->Create(NewOgl(16, 16), 16, 16));
    const short made = b->GetViewPort()->GetCameraCount();
    EXPECT_FALSE(b->AddCamera(cam));
    EXPECT_EQ(b->GetViewPort()->GetCameraCount(), made);
    EXPECT_EQ(Count(a->GetViewPort()->GetCameras(), [](KytCamera* c) { return c->GetNext(); }).first,
              a->GetViewPort()->GetCameraCount());
}

TEST_F(HandOver, AContextAnotherViewHoldsIsRefused)
{
    KytLink root;
    KytScenes list(&root, nullptr);
    KytScene* a = list.GetTopScene(false);
    KytScene* b = list.AddScene("b");
    ASSERT_TRUE(a->Create(NewOgl(16, 16), 16, 16));
    ASSERT_TRUE(b->Create(NewOgl(16, 16), 16, 16));
    KytOgl* held = a->GetOgl();
    KytOgl* own = b->GetOgl();
    EXPECT_FALSE(b->Create(held, 16, 16));
    // Both keep what they had, and draw.
    EXPECT_EQ(a->GetOgl(), held);
    EXPECT_EQ(b->GetOgl(), own);
    EXPECT_NE(held->GetHglrc(), nullptr);
    a->Draw(true);
    b->Draw(true);
    // A view made again on its own context is no hand-over.
    EXPECT_TRUE(a->Create(held, 16, 16));
}

TEST_F(HandOver, LightSlotsOutsideTheEightAreEmptyAndTakeNothing)
{
    KytLink root;
    KytScene view(&root, "view");
    KytLight lamp("lamp");
    for (int index : {-1, 8, 100}) {
        view.SetLight(index, &lamp);
        EXPECT_EQ(view.GetLight(index), nullptr) << index;
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(view.GetLight(i), &lamp) << i;
}

}  // namespace

namespace {

// A context object lets go of the GL context and device context it made, however it goes: a view
// made again with a size no picture can have, a context object the host made and deletes, one
// assigned another's settings.
class ContextLife : public SceneFixture {};

TEST_F(ContextLife, AViewMadeAgainWithABadSizeLeavesNoContext)
{
    const int base = quor::wgl::LiveContexts();
    KytLink root;
    KytScene view(&root, "view");
    ASSERT_TRUE(view.Create(NewOgl(16, 16), 16, 16));
    EXPECT_EQ(quor::wgl::LiveContexts(), base + 1);
    EXPECT_FALSE(view.Create(view.GetOgl(), -1, 16));
    EXPECT_EQ(view.GetOgl(), nullptr);
    EXPECT_EQ(quor::wgl::LiveContexts(), base);
}

TEST_F(ContextLife, AContextObjectDeletedFreesWhatItMade)
{
    const int contexts = quor::wgl::LiveContexts();
    const int dcs = quor::wgl::LiveDCs();
    {
        auto* ogl = NewOgl(16, 16);
        ASSERT_TRUE(ogl->Create(16, 16));
        EXPECT_EQ(quor::wgl::LiveContexts(), contexts + 1);
        delete ogl;
    }
    EXPECT_EQ(quor::wgl::LiveContexts(), contexts);
    EXPECT_EQ(quor::wgl::LiveDCs(), dcs);
}

TEST_F(ContextLife, AContextObjectAssignedLetsGoOfItsOwnContext)
{
    const int contexts = quor::wgl::LiveContexts();
    auto* a = NewOgl(16, 16);
    auto* b = NewOgl(16, 16);
    ASSERT_TRUE(a->Create(16, 16));
    ASSERT_TRUE(b->Create(16, 16));
    EXPECT_EQ(quor::wgl::LiveContexts(), contexts + 2);
    *b = *a;
    // b shares a's context now, without owning it.
    EXPECT_EQ(b->GetHglrc(), a->GetHglrc());
    EXPECT_EQ(quor::wgl::LiveContexts(), contexts + 1);
    delete b;
    EXPECT_EQ(quor::wgl::LiveContexts(), contexts + 1);
    delete a;
    EXPECT_EQ(quor::wgl::LiveContexts(), contexts);
}

}  // namespace

#include "scene/annotation/AuxDRAnnotate.h"

namespace {

// An overlay object assigned another keeps its own place in the chains it is filed in (the stage
// list's and its kind's), and a copy is a new object in none of them: filed in a second view,
// it brings nothing of the first view's chain.
TEST_F(HandOver, AnOverlayAssignedAnotherKeepsItsOwnPlaceInTheChain)
{
    KytLink root;
    KytScene view(&root, "view");
    auto* first = new AuxDRAnnotate(1, &root);
    auto* second = new AuxDRAnnotate(2, &root);
    view.AddAnnotation(first, AUX_STAGE_SECOND);
    view.AddAnnotation(second, AUX_STAGE_SECOND);
    *second = *first;
    EXPECT_EQ(Count(view.GetDRAnnotateHead(), [](AuxDRAnnotate* a) { return a->GetNextAnnotation(); }),
              std::make_pair(2, false));
    EXPECT_EQ(Count(view.GetAuxConts(AUX_STAGE_SECOND), [](KytAuxContents* a) { return a->pNextAux; }),
              std::make_pair(2, false));
    KytScene other(&root, "other");
    auto* copy = new AuxDRAnnotate(*first);
    EXPECT_EQ(copy->GetNextAnnotation(), nullptr);
    EXPECT_EQ(copy->pNextAux, nullptr);
    other.AddAnnotation(copy, AUX_STAGE_SECOND);
    EXPECT_EQ(Count(other.GetDRAnnotateHead(), [](AuxDRAnnotate* a) { return a->GetNextAnnotation(); }),
              std::make_pair(1, false));
    EXPECT_EQ(Count(other.GetAuxConts(AUX_STAGE_SECOND), [](KytAuxContents* a) { return a->pNextAux; }),
              std::make_pair(1, false));
}

}  // namespace

namespace {

// What a view answers before it was ever made, and for an index outside its records: nothing,
// and nothing read outside them.
class UnmadeView : public SceneFixture {};

TEST_F(UnmadeView, APointOnAFaceNeedsACamera)
{
    KytModel model;
    KytLink* root = KytBuild::FourLinkTree(model);
    KytLink* part = model.FindLink(2);
    ASSERT_TRUE(part && part->pShape && part->pShape->pRep);
    const KytTriangle* face = part->pShape->pRep->GetTriangles();
    KytScene view(root, "never made");
    ASSERT_EQ(view.GetActiveCamera(), nullptr);
    WqVector3D out(7, 8, 9);
    view.CalcPointOnTriangle(part, face, 3, 4, out);
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.y, 8);
    EXPECT_EQ(out.z, 9);
}

TEST_F(UnmadeView, BackupRecordsOutsideTheTwoAreEmpty)
{
    KytLink root;
    KytScene view(&root, "view");
    const KytBackupSceneData empty{};
    for (int index : {-1, 2, 100}) {
        view.BackupState(index);
        const KytBackupSceneData& b = view.GetBackup(index);
        EXPECT_EQ(b.lfViewRadius, empty.lfViewRadius) << index;
        EXPECT_EQ(b.fDirectAngle, empty.fDirectAngle) << index;
    }
}

}  // namespace

namespace {

// A font record is one context object's: another's is refused (both would free it).
TEST_F(ContextLife, AFontRecordAnotherContextHoldsIsRefused)
{
    auto* a = NewOgl(16, 16);
    auto* b = NewOgl(16, 16);
    ASSERT_TRUE(a->Create(16, 16));
    ASSERT_TRUE(b->Create(16, 16));
    a->SetFontRecord(a->SetFont(nullptr, 10));
    ASSERT_NE(a->GetFont(), nullptr);
    b->SetFontRecord(a->GetFont());
    EXPECT_NE(b->GetFont(), a->GetFont());
    delete a;
    delete b;
}

// A record another context made and nobody holds yet names that context's lists: refused with
// the line a held one gets, and the context that made it takes it.
TEST_F(ContextLife, AFontRecordAnotherContextMadeIsRefused)
{
    auto* a = NewOgl(16, 16);
    auto* b = NewOgl(16, 16);
    ASSERT_TRUE(a->Create(16, 16));
    ASSERT_TRUE(b->Create(16, 16));
    KytFont* fresh = a->SetFont(nullptr, 10);
    ASSERT_NE(fresh, nullptr);
    testing::internal::CaptureStderr();
    b->SetFontRecord(fresh);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not taken"), std::string::npos);
    EXPECT_NE(b->GetFont(), fresh);
    a->SetFontRecord(fresh);
    EXPECT_EQ(a->GetFont(), fresh);
    delete b;
    delete a;
}

}  // namespace

#include "scene/annotation/AuxCircle.h"

namespace {

TEST_F(HandOver, AnOverlayInAViewIsRefusedByAnotherView)
{
    KytLink root;
    KytScenes list(&root, nullptr);
    KytScene* a = list.GetTopScene(false);
    KytScene* b = list.AddScene("b");
    auto* circle = new AuxCircle(5);
    a->AddAuxContents(circle, AUX_STAGE_FIRST);
    b->AddAuxContents(circle, AUX_STAGE_SECOND);
    EXPECT_EQ(b->GetAuxConts(AUX_STAGE_SECOND), nullptr);
    auto* note = new AuxDRAnnotate(6, &root);
    a->AddAnnotation(note, AUX_STAGE_SECOND);
    b->AddAnnotation(note, AUX_STAGE_SECOND);
    EXPECT_EQ(b->GetDRAnnotateHead(), nullptr);
    EXPECT_EQ(b->GetAuxConts(AUX_STAGE_SECOND), nullptr);
    EXPECT_EQ(a->GetAuxConts(AUX_STAGE_FIRST), circle);
}

}  // namespace

#include "scene/view/KytLinkContents.h"

namespace {

// A view whose context went with a failed making again: its contents hold no context object,
// and drawing them reaches nothing freed.
TEST_F(ContextLife, ContentsLetGoOfAContextTheirViewLost)
{
    KytModel model;
    KytLink* root = KytBuild::FourLinkTree(model);
    KytLink* part = model.FindLink(2);
    KytScene view(root, "view");
    ASSERT_TRUE(view.Create(NewOgl(16, 16), 16, 16));
    EXPECT_FALSE(view.Create(view.GetOgl(), -1, 16));
    ASSERT_NE(view.GetContents(), nullptr);
    view.GetContents()->DrawTrianglesHiddenLine(part, part->pShape, false);
    view.GetContents()->DrawTrianglesWithEdge(part, part->pShape, false);
    view.Draw(true);
}

// A view's contents hold its own context object: another view's, which may go first, is refused.
TEST_F(HandOver, ContentsRefuseAnotherView)
{
    KytModel model;
    KytLink* root = KytBuild::FourLinkTree(model);
    KytScene view(root, "view");
    ASSERT_TRUE(view.Create(NewOgl(16, 16), 16, 16));
    {
        KytScene other(root, "other");
        ASSERT_TRUE(other.Create(NewOgl(16, 16), 16, 16));
        view.GetContents()->Create(&other);
        EXPECT_EQ(view.GetContents()->pOgl, view.GetOgl());
    }
    view.Draw(true);
}

}  // namespace

namespace {

// A view's own light handed to the list that holds the view: whichever order the host handed
// the view and the light over in, and whichever way the list then goes, the light is freed once
// (the sanitizers see a second free) and no view is left lighting with it.
enum class Handover { ViewThenLight, LightThenView, ListMadeWithView, LightAddedNotAttached };
enum class Teardown { List, ViewFirst, LightFirst, ViewsLightsInTurn };

TEST_F(HandOver, AViewsOwnLightInItsListIsFreedOnceInEveryOrder)
{
    for (Handover handover : {Handover::ViewThenLight, Handover::LightThenView, Handover::ListMadeWithView,
                              Handover::LightAddedNotAttached}) {
        for (Teardown teardown :
             {Teardown::List, Teardown::ViewFirst, Teardown::LightFirst, Teardown::ViewsLightsInTurn}) {
            SCOPED_TRACE(testing::Message() << "handover " << static_cast<int>(handover) << ", teardown "
                                            << static_cast<int>(teardown));
            KytLink root;
            auto* view = new KytScene(&root, "v");
            ASSERT_TRUE(view->Create(NewOgl(16, 16), 16, 16));
            KytLight* own = view->GetLight(0);
            ASSERT_NE(own, nullptr);
            KytScenes* list = nullptr;
            switch (handover) {
            case Handover::ViewThenLight:
                list = new KytScenes(&root, nullptr);
                ASSERT_EQ(list->AddScene(view), view);
                list->AttachLight(own, false);
                break;
            case Handover::LightThenView:
                list = new KytScenes(&root, nullptr);
                list->AttachLight(own, false);
                ASSERT_EQ(list->AddScene(view), view);
                break;
            case Handover::ListMadeWithView:
                list = new KytScenes(&root, view);
                ASSERT_EQ(list->GetTopScene(false), view);
                list->AttachLight(own, false);
                break;
            case Handover::LightAddedNotAttached:
                list = new KytScenes(&root, nullptr);
                ASSERT_EQ(list->AddScene(view), view);
                list->AddLight(own);
                break;
            }
            list->AddLight(new KytLight("last"));
            ASSERT_EQ(Lights(*list), std::make_pair(3, false));
            switch (teardown) {
            case Teardown::List:
                break;
            case Teardown::ViewFirst:
                EXPECT_TRUE(list->DeleteScene(view));
                EXPECT_EQ(Lights(*list), std::make_pair(2, false));
                break;
            case Teardown::LightFirst:
                list->RemoveLight(own);
                EXPECT_EQ(Lights(*list), std::make_pair(2, false));
                for (KytScene* s = list->GetTopScene(false); s; s = s->Next())
                    for (int i = 0; i < 8; ++i)
                        EXPECT_NE(s->GetLight(i), own);
                break;
            case Teardown::ViewsLightsInTurn:
                while (list->GetTopLight())
                    list->RemoveLight(list->GetTopLight());
                while (list->GetTopScene(false))
                    list->DeleteScene(list->GetTopScene(false));
                break;
            }
            delete list;
        }
    }
}

}  // namespace

#include "scene/annotation/AuxDimension.h"
#include "scene/annotation/CMeasureData.h"

namespace {

// A dimension's label font is the dimension's: its view's context refuses it as it refuses
// another context's (with a line), and the dimension removed, made again or kept frees it
// once, the view going after.
TEST_F(ContextLife, AFontRecordAnOverlayHoldsIsRefused)
{
    enum class Then { Removed, MadeAgain, Kept };
    for (Then then : {Then::Removed, Then::MadeAgain, Then::Kept}) {
        SCOPED_TRACE(static_cast<int>(then));
        KytLink root;
        CMeasureData measure;
        auto* view = new KytScene(&root, "view");
        ASSERT_TRUE(view->Create(NewOgl(16, 16), 16, 16));
        auto* dim = new AuxDimension(7, &measure);
        view->AddAuxContents(dim, AUX_STAGE_SECOND);
        ASSERT_NE(dim->pGLFont, nullptr);
        KytFont* own = view->GetOgl()->GetFont();
        testing::internal::CaptureStderr();
        view->GetOgl()->SetFontRecord(dim->pGLFont);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not taken"), std::string::npos);
        EXPECT_EQ(view->GetOgl()->GetFont(), own);
        switch (then) {
        case Then::Removed: EXPECT_TRUE(view->RemoveAuxContents(dim)); break;
        case Then::MadeAgain: dim->Create(view); break;
        case Then::Kept: break;
        }
        view->Destroy();
        delete view;
    }
}

}  // namespace
