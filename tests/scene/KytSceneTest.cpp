// The scene core: names and ids, creation and sizing, the frame in its order, the text pass,
// moving-view save and restore, draw types, and copying.

#include "tests/support/scene/SceneFixture.h"

#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytViewPort.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytRecords.h"
#include "scene/view/KytOglMem.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace scene_test;

namespace {

using Strings = std::vector<std::string>;

// Each scene takes the next id, and a named scene uses one too. That is why the third unnamed
// scene is Scene003 and not Scene002. The default name is "Scene" and the id in three digits. The
// expected values hold only if the counter is at zero when the test starts.
TEST_F(SceneFixture, DefaultNamesAndIdsCountFromZero)
{
    KytScene a, b;
    KytScene named(nullptr, "Named");
    KytScene c;
    EXPECT_STREQ(a.GetName(), "Scene000");
    EXPECT_STREQ(b.GetName(), "Scene001");
    EXPECT_STREQ(named.GetName(), "Named");
    EXPECT_STREQ(c.GetName(), "Scene003");
    EXPECT_EQ(a.GetID(), 0u);
    EXPECT_EQ(b.GetID(), 1u);
    EXPECT_EQ(named.GetID(), 2u);
    EXPECT_EQ(c.GetID(), 3u);
    // Fresh state of a scene.
    EXPECT_EQ(a.GetWidth(), 200);
    EXPECT_EQ(a.GetHeight(), 200);
    EXPECT_TRUE(a.IsNormal());
    EXPECT_TRUE(a.IsDepend());
    EXPECT_TRUE(a.GetAuxState());
    EXPECT_EQ(a.GetOgl(), nullptr);
    EXPECT_EQ(a.GetContents(), nullptr);
    EXPECT_NE(a.GetViewPort(), nullptr);
    EXPECT_EQ(a.GetLight(0), nullptr);
}

// A zero width and height keep the 200 x 200 default, whatever the context's own 64 x 48 is.
// Degrees per pixel come out as 360 over the size: 360 / 200 = 1.8 on each axis.
TEST_F(SceneFixture, CreateWithZeroSizeKeepsTheSize)
{
    RecordingScene scene;
    ASSERT_TRUE(scene.Create(NewOgl(64, 48), 0, 0));
    EXPECT_EQ(scene.GetWidth(), 200);
    EXPECT_EQ(scene.GetHeight(), 200);
    EXPECT_FLOAT_EQ(scene.GetDegPerPixelX(), 1.8f);
    EXPECT_FLOAT_EQ(scene.GetDegPerPixelY(), 1.8f);
    ASSERT_NE(scene.GetContents(), nullptr);
    // The default light is the scene's own and is sent to GL.
    ASSERT_NE(scene.GetLight(0), nullptr);
    EXPECT_STREQ(scene.GetLight(0)->GetName(), "Default");
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
}

// A negative width or height is refused as a context that fails is: false, the context
// handed over goes, and the scene has none.
TEST_F(SceneFixture, CreateRefusesANegativeSize)
{
    // {0, -48} shows that a zero in one dimension does not rescue a negative in the other. The
    // pair is refused like the rest, not treated as "keep the size".
    const int sizes[][2] = {{-64, 48}, {64, -48}, {-1, -1}, {0, -48}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        RecordingScene scene;
        EXPECT_FALSE(scene.Create(NewOgl(64, 48), size[0], size[1]));
        EXPECT_EQ(scene.GetOgl(), nullptr);
        // No live contexts means the context handed to the refused Create was freed, not left to
        // the caller.
        EXPECT_EQ(quor::wgl::LiveContexts(), 0);
    }
}

// A given size replaces the default: 360 / 90 = 4 degrees per pixel across and 360 / 60 = 6 down.
// The GL viewport takes the same extent.
TEST_F(SceneFixture, CreateWithASizeTakesIt)
{
    RecordingScene scene;
    ASSERT_TRUE(scene.Create(NewOgl(90, 60), 90, 60));
    EXPECT_EQ(scene.GetWidth(), 90);
    EXPECT_EQ(scene.GetHeight(), 60);
    EXPECT_FLOAT_EQ(scene.GetDegPerPixelX(), 4.0f);
    EXPECT_FLOAT_EQ(scene.GetDegPerPixelY(), 6.0f);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 90);
    EXPECT_EQ(vp[3], 60);
}

TEST_F(SceneFixture, FailedCreateFreesBothContexts)
{
    RecordingScene scene;
    ASSERT_TRUE(scene.Create(NewOgl(32, 32), 32, 32));
    // A context whose creation fails: the scene keeps none and leaks none, not even the one
    // it had before.
    FailContextCreation(true);
    // This Create gets a context that fails. The expectations after it show that the scene also
    // let go of the working context from the earlier Create.
    EXPECT_FALSE(scene.Create(NewOgl(32, 32), 32, 32));
    FailContextCreation(false);
    EXPECT_EQ(scene.GetOgl(), nullptr);
    EXPECT_EQ(quor::wgl::LiveContexts(), 0);
    // With no context left, Create(bool), Draw and Create with a null context all have to fail or
    // do nothing.
    EXPECT_FALSE(scene.Create(true));
    scene.Draw(true);  // nothing, no crash
    EXPECT_FALSE(scene.Create(nullptr, 10, 10));
}

TEST_F(SceneFixture, ReSizeGuards)
{
    RecordingScene scene;
    // ReSize before Create is ignored, so the width stays at the 200 default.
    scene.ReSize(100, 100);  // no context: nothing
    EXPECT_EQ(scene.GetWidth(), 200);
    ASSERT_TRUE(scene.Create(NewOgl(64, 64), 64, 64));
    // Each case gives an origin and extent, and says whether ReSize should take them. A negative
    // origin or a zero extent is refused.
    struct Case {
        int x, y, w, h;
        bool changes;
    } cases[] = {
        {-1, 0, 100, 100, false}, {0, -1, 100, 100, false}, {0, 0, 0, 50, false},
        {0, 0, 50, 0, false},     {4, 2, 40, 20, true},
    };
    for (const Case& c : cases) {
        scene.ReSize(c.x, c.y, c.w, c.h);
        // A refused case reads false only because its width differs from the scene's current 64.
        // The one taken case sets width 40 and origin x 4.
        EXPECT_EQ(scene.GetWidth() == c.w && scene.GetOrgX() == c.x, c.changes) << c.w;
    }
    // The two-argument form with a zero extent is ignored too, so the 40 x 20 from the last case
    // stays. That gives 360 / 40 = 9 degrees per pixel and an aspect of 40 / 20 = 2.
    scene.ReSize(0, 30);
    scene.ReSize(30, 0);
    EXPECT_EQ(scene.GetWidth(), 40);
    EXPECT_EQ(scene.GetHeight(), 20);
    EXPECT_FLOAT_EQ(scene.GetDegPerPixelX(), 9.0f);
    EXPECT_DOUBLE_EQ(scene.GetViewPort()->GetAspect(), 2.0);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // The viewport origin follows the x and y given to ReSize, here (4, 2).
    EXPECT_EQ(vp[0], 4);
    EXPECT_EQ(vp[1], 2);
    EXPECT_EQ(vp[2], 40);
    EXPECT_EQ(vp[3], 20);
}

// The fixture is a scene with one light that updates and one that does not, and three recorded aux
// objects with ids 1 to 3. Two go in the first stage and one in the second. The log is cleared
// last, so each test sees only its own calls.
class FrameTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The tests read what the views write through the window system.
        quor::wgl::LogCalls(true);
        scene = std::make_unique<RecordingScene>(&root, "Frame");
        scene->SetLight(0, &lit);
        scene->SetLight(1, &still);
        ASSERT_TRUE(scene->Create(NewOgl(32, 32), 32, 32));
        // Objects are appended to their stage's chain, so the first stage draws a1 before a2,
        // whatever id each has.
        scene->AddAuxContents(new RecordingAux("a1", 1), AUX_STAGE_FIRST);
        scene->AddAuxContents(new RecordingAux("b1", 2), AUX_STAGE_SECOND);
        scene->AddAuxContents(new RecordingAux("a2", 3), AUX_STAGE_FIRST);
        ClearLog();
    }
    void TearDown() override
    {
        scene.reset();
        SceneFixture::TearDown();
    }

    KytLink root;
    RecordingLight lit{"lit", true};
    RecordingLight still{"still", false};
    std::unique_ptr<RecordingScene> scene;
};

TEST_F(FrameTest, FrameRunsInItsOrder)
{
    scene->Draw(true);
    // The frame runs in this order: light updates, first-stage aux objects, contents, second-stage
    // aux objects, then the buffer swap. "still" never updates, so only "lit" shows in the log.
    EXPECT_EQ(Log(), (Strings{"lit:Update0", "a1:Draw", "a2:Draw", "contents:Draw0", "b1:Draw", "swap"}));
    // The name and matrix stacks are balanced.
    GLint names = -1, depth = -1;
    glGetIntegerv(GL_NAME_STACK_DEPTH, &names);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A name stack at depth 0 and a modelview stack at depth 1 mean every push in the frame was
    // matched by a pop.
    EXPECT_EQ(names, 0);
    EXPECT_EQ(depth, 1);
}

TEST_F(FrameTest, NoAnnotationsMeansOneSwapAndNoFont)
{
    // Without annotations the frame never selects the annotation font, so the selection count
    // before and after is the same.
    const int fontsBefore = FontSelections(*scene->GetOgl());
    scene->Draw(true);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "swap"), 1);
    EXPECT_EQ(FontSelections(*scene->GetOgl()), fontsBefore);
}

TEST_F(FrameTest, AuxStateOffSkipsBothStagesButNotTheTexts)
{
    scene->AddAnnotation(new RecordingAnnotate("n1", &root), AUX_STAGE_SECOND);
    scene->SetAuxState(false);
    ClearLog();
    scene->Draw(true);
    // With aux state off, all three aux objects are skipped. The annotation text is still drawn
    // before the swap and again after it.
    EXPECT_EQ(Log(), (Strings{"lit:Update0", "contents:Draw0", "n1:DrawGDI", "swap", "n1:DrawGDI"}));
}

TEST_F(FrameTest, TextsStandOnBothBuffers)
{
    scene->AddAnnotation(new RecordingAnnotate("n1", &root), AUX_STAGE_SECOND);
    scene->AddAnnotation(new RecordingDRAnnotate("r1", &root), AUX_STAGE_SECOND);
    scene->AddAnnotation(new RecordingAnnotate("n2", &root), AUX_STAGE_SECOND);
    const int fontsBefore = FontSelections(*scene->GetOgl());
    ClearLog();
    scene->DrawGDI();
    // Plain annotations are drawn before review annotations, whatever order they were added in,
    // because each kind has its own chain. Each is drawn on the back buffer, then again after the
    // swap so it also stands on the new back buffer.
    EXPECT_EQ(Log(), (Strings{"n1:DrawGDI", "n2:DrawGDI", "r1:DrawGDI", "swap", "n1:DrawGDI", "n2:DrawGDI",
                              "r1:DrawGDI"}));
    // The annotation font in, the previous one back.
    EXPECT_EQ(FontSelections(*scene->GetOgl()), fontsBefore + 2);
    // The matrices the texts project with are the frame's.
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(AuxAnnotate::viewP[2], vp[2]);
    // Texts switched off: one plain swap.
    scene->SetDepend(false);
    ClearLog();
    scene->DrawGDI();
    EXPECT_EQ(Log(), (Strings{"swap"}));
}

TEST_F(FrameTest, ObjectWithId85DrawsItsTextAfterTheFrame)
{
    // It is appended behind a1 and a2, so it sits third in the first-stage chain.
    auto* follower = new RecordingAux("g85", 85);
    scene->AddAuxContents(follower, AUX_STAGE_FIRST);
    ClearLog();
    scene->DrawGDI();
    // Only the head of the first-stage chain is checked for id 85. At third place it draws no
    // text.
    EXPECT_EQ(Log(), (Strings{"swap"}));  // only the head of the first list counts
    // Put it at the head, the rest of the list behind it.
    follower->pNextAux = nullptr;
    KytAuxContents* former = scene->GetAuxConts(AUX_STAGE_FIRST);
    KytAuxContents* last = former;
    while (last->pNextAux != follower)
        last = last->pNextAux;
    last->pNextAux = nullptr;
    follower->pNextAux = former;
    // ReplaceAuxContents installs the new head and hands back the head it replaced.
    EXPECT_EQ(scene->ReplaceAuxContents(follower, false, AUX_STAGE_FIRST), former);
    ClearLog();
    scene->DrawGDI();
    // With id 85 at the head, its text is drawn once, after the swap only.
    EXPECT_EQ(Log(), (Strings{"swap", "g85:DrawGDI"}));
}

TEST_F(FrameTest, NothingWithoutContentsOrContext)
{
    // This scene never had Create called, so Draw, ReDraw and DrawGDI have neither contents nor
    // context, and nothing reaches the log.
    RecordingScene bare(&root, "bare");
    bare.Draw(true);
    bare.ReDraw();
    bare.DrawGDI();
    EXPECT_TRUE(Log().empty());
}

TEST_F(FrameTest, ReDrawSkipsCameraLightsAndNames)
{
    scene->ReDraw();
    // ReDraw runs the same order as Draw without the light update, so "lit:Update0" does not
    // appear.
    EXPECT_EQ(Log(), (Strings{"a1:Draw", "a2:Draw", "contents:Draw0", "b1:Draw", "swap"}));
}

TEST_F(FrameTest, DestroyReleasesGlResourcesAndKeepsTheObjects)
{
    scene->Destroy();
    // Destroy calls Destroy on the contents and then on each aux object in chain order. The
    // objects stay filed and can still be found by id.
    EXPECT_EQ(Log(), (Strings{"contents:Destroy", "a1:Destroy", "a2:Destroy", "b1:Destroy"}));
    EXPECT_NE(scene->SearchAuxContents(1), nullptr);
}

TEST_F(FrameTest, ChangeAuxStateReportsChangesAndRedrawsWhenAsked)
{
    // The id list ends at 0.
    unsigned int ids[] = {1, 2, 0};
    // Ids 1 and 2 are already drawn, so the call reports no change. The log still shows one swap
    // after it.
    EXPECT_FALSE(scene->ChangeAuxState(ids, true, true));  // already drawn
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "swap"), 1);
    EXPECT_TRUE(scene->ChangeAuxState(ids, false, false));
    EXPECT_FALSE(scene->SearchAuxContents(2)->IsDraw());
    // Id 2 is already off and id 99 is not filed, so both calls report no change.
    EXPECT_FALSE(scene->ChangeAuxState(2u, false, false));
    EXPECT_FALSE(scene->ChangeAuxState(99u, true, false));
}

TEST_F(SceneFixture, DrawTypeSavedAcrossTheTemporaryType)
{
    RecordingScene scene;
    scene.InstallContents();
    // The contents start in shade. Each draw-type change returns true when it is taken.
    EXPECT_EQ(scene.GetDrawType(), DRAWTYPE_SHADE);
    EXPECT_TRUE(scene.ChangeDrawType(DRAWTYPE_WIRE, nullptr, nullptr, false));
    EXPECT_TRUE(scene.ChangeDrawType(DRAWTYPE_CUSTOM_COLOR, nullptr, nullptr, false));
    // Custom colour is a temporary type: going to it saves the type before it, here wire.
    EXPECT_EQ(scene.GetContents()->ePrevDrawType, DRAWTYPE_WIRE);
    // Temporary over temporary keeps the saved type.
    EXPECT_TRUE(scene.ChangeDrawType(DRAWTYPE_CUSTOM_COLOR, nullptr, nullptr, false));
    EXPECT_EQ(scene.GetContents()->ePrevDrawType, DRAWTYPE_WIRE);
    // Restoring goes back to the saved wire.
    scene.RestoreDrawType(false);
    EXPECT_EQ(scene.GetDrawType(), DRAWTYPE_WIRE);
    // From the temporary type to another one, the new type becomes the saved one.
    scene.ChangeDrawType(DRAWTYPE_CUSTOM_COLOR, nullptr, nullptr, false);
    KytLink a, b;
    // Going from the temporary type to edge makes edge the saved type, and the two links are kept
    // as the focus pair.
    scene.ChangeDrawType(DRAWTYPE_EDGE, &a, &b, false);
    EXPECT_EQ(scene.GetContents()->ePrevDrawType, DRAWTYPE_EDGE);
    EXPECT_EQ(scene.GetContents()->pFocusLink1, &a);
    EXPECT_EQ(scene.GetContents()->pFocusLink2, &b);
    // SetDrawType returns the type it replaced.
    EXPECT_EQ(scene.SetDrawType(DRAWTYPE_SHADE, false), DRAWTYPE_EDGE);
    // SetSimplify reports true only when the setting changes. Setting it to true a second time
    // returns false.
    EXPECT_TRUE(scene.SetSimplify(true));
    EXPECT_FALSE(scene.SetSimplify(true));
}

// This fixture is a scene with contents installed and no context, so moving-view calls change
// settings but draw nothing.
class MovingViewTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        scene.InstallContents();
        contents = scene.GetContents();
    }
    RecordingScene scene;
    KytLinkContents* contents = nullptr;
};

TEST_F(MovingViewTest, StartSavesAndEndRestoresEverySetting)
{
    // Each case sets whether contribution is dynamic, whether simple view is on globally, whether
    // the contents are already wire-box only, and whether the move is for this scene only.
    struct Case {
        bool dynamic;
        bool simpleView;
        bool alreadySimple;
        bool thisOnly;
    } cases[] = {
        {true, false, false, false}, {true, true, false, false}, {false, true, true, false},
        {true, false, false, true},  {false, false, false, true},
    };
    for (const Case& c : cases) {
        // These are class-wide settings that start and end overwrite, so each case sets them
        // again.
        KytLinkContents::bContributionDynamic = c.dynamic;
        KytLinkContents::eContributionBoxMode = BOXMODE_SOLID;
        KytLinkContents::eContributionBoxDynamicMode = BOXMODE_NONE;
        KytLinkContents::lfContributionRate = 0.018;
        KytLinkContents::lfContributionRateDynamic = 0.1;
        KytScene::bSimpleView = c.simpleView;
        contents->bWireBoxOnly = c.alreadySimple;
        contents->bSectionLine = true;
        contents->bContributionOn = false;

        scene.StartMovingView(c.thisOnly);
        EXPECT_TRUE(scene.IsMoving());
        EXPECT_EQ(KytScene::bMoving, !c.thisOnly);
        EXPECT_EQ(KytLinkContents::eContributionBoxMode, BOXMODE_NONE);
        EXPECT_TRUE(contents->bViewMoving);
        EXPECT_FALSE(contents->bSectionLine);
        EXPECT_EQ(contents->bContributionOn, c.dynamic);
        // The dynamic contribution rate (0.1) replaces 0.018 only for a dynamic move of all
        // scenes. A this-only move keeps 0.018. So case 1 reads 0.1 and case 4 reads 0.018.
        EXPECT_DOUBLE_EQ(KytLinkContents::lfContributionRate, c.dynamic && !c.thisOnly ? 0.1 : 0.018);
        EXPECT_EQ(contents->bWireBoxOnly, c.simpleView || c.alreadySimple);
        // A second start saves nothing over the first.
        scene.StartMovingView(c.thisOnly);
        // The saved box mode is still SOLID, though the current mode is NONE, so a second start
        // did not save over the first.
        EXPECT_EQ(scene.MoveSavedBoxMode(), BOXMODE_SOLID);

        scene.EndMovingView(false, c.thisOnly);
        EXPECT_FALSE(scene.IsMoving());
        EXPECT_FALSE(KytScene::bMoving);
        EXPECT_EQ(KytLinkContents::eContributionBoxMode, BOXMODE_SOLID);
        EXPECT_FALSE(contents->bViewMoving);
        EXPECT_TRUE(contents->bSectionLine);
        EXPECT_FALSE(contents->bContributionOn);
        EXPECT_DOUBLE_EQ(KytLinkContents::lfContributionRate, 0.018);
        EXPECT_EQ(contents->bWireBoxOnly, c.alreadySimple);
    }
}

TEST_F(MovingViewTest, EndWithoutStartDoesNothing)
{
    // Every flag is set as though a move were under way. Without a matching start, End must
    // restore none of them and must not redraw.
    KytLinkContents::eContributionBoxMode = BOXMODE_SOLID;
    contents->bSectionLine = false;
    contents->bViewMoving = true;
    KytScene::bMoving = true;
    scene.EndMovingView(true, false);
    EXPECT_EQ(KytLinkContents::eContributionBoxMode, BOXMODE_SOLID);
    EXPECT_FALSE(contents->bSectionLine);
    EXPECT_TRUE(contents->bViewMoving);
    EXPECT_TRUE(KytScene::bMoving);
    EXPECT_TRUE(Log().empty());
}

TEST_F(SceneFixture, EndMovingViewRedrawsOnlyWhenMoving)
{
    KytLink root;
    RecordingScene scene(&root, "m");
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    ClearLog();
    // Before any start, End with a redraw asked does nothing. After a start it draws exactly one
    // frame.
    scene.EndMovingView(true, true);
    EXPECT_TRUE(Log().empty());
    scene.StartMovingView(true);
    scene.EndMovingView(true, true);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "swap"), 1);
}

TEST_F(SceneFixture, CopyDuplicatesAuxObjectsAndSkipsListedIds)
{
    KytLink root;
    RecordingScene src(&root, "src");
    ASSERT_TRUE(src.Create(NewOgl(16, 16), 16, 16));
    // Ids 5 and 6 go in the first stage and id 7 in the second. The annotations and the arrow have
    // chains of their own.
    src.AddAuxContents(new RecordingAux("keep", 5), AUX_STAGE_FIRST);
    src.AddAuxContents(new RecordingAux("skip", 6), AUX_STAGE_FIRST);
    src.AddAuxContents(new RecordingAux("late", 7), AUX_STAGE_SECOND);
    src.AddAnnotation(new AuxAnnotate(12, &root), AUX_STAGE_SECOND);
    src.AddAnnotation(new AuxDRAnnotate(AuxDRAnnotate::ID, &root), AUX_STAGE_SECOND);
    // A review object with a host's own id: copied and filed in its chain as its class is.
    src.AddAuxContents(new AuxDRArrow(77, &root), AUX_STAGE_SECOND);
    src.SetDepend(false);
    src.SetNormal(false);

    RecordingScene dst;
    // Without a context there is nothing to copy into.
    EXPECT_FALSE(dst.Copy(&src, 16, 16, nullptr));
    ASSERT_TRUE(dst.Create(NewOgl(16, 16), 16, 16));
    const int liveBefore = RecordingAux::live;
    // The skip list names id 6 and ends with 0xFFFFFFFFu.
    unsigned int skip[] = {6, 0xFFFFFFFFu};
    ClearLog();
    // The width 24 is taken. The height 0 keeps the source's 16.
    ASSERT_TRUE(dst.Copy(&src, 24, 0, skip));
    EXPECT_EQ(dst.GetWidth(), 24);
    EXPECT_EQ(dst.GetHeight(), 16);
    EXPECT_EQ(dst.GetRootLink(), &root);
    EXPECT_FALSE(dst.IsDepend());
    EXPECT_FALSE(dst.IsNormal());
    // The live count rises by 2: copies of "keep" and "late" are made, but none of "skip".
    EXPECT_EQ(RecordingAux::live, liveBefore + 2);
    ASSERT_NE(dst.SearchAuxContents(5), nullptr);
    EXPECT_NE(dst.SearchAuxContents(5), src.SearchAuxContents(5));
    EXPECT_EQ(dst.SearchAuxContents(6), nullptr);
    EXPECT_NE(dst.SearchAuxContents(7), nullptr);
    ASSERT_NE(dst.SearchAuxContents(77), nullptr);
    EXPECT_NE(dst.SearchAuxContents(77), src.SearchAuxContents(77));
    // The arrow's copy is a new object, and it heads the arrow chain of the new scene.
    EXPECT_EQ(dst.GetDRArrowHead(), dst.SearchAuxContents(77));
    ASSERT_NE(dst.GetAnnotateHead(), nullptr);
    EXPECT_EQ(dst.GetAnnotateHead()->GetID(), 12u);
    ASSERT_NE(dst.GetDRAnnotateHead(), nullptr);
    // Each copy is created once, in the scene it now belongs to.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "keep:Create"), 1);
}

TEST_F(SceneFixture, CopyIntoASceneWhoseContextFails)
{
    RecordingScene src;
    RecordingScene dst;
    ASSERT_TRUE(dst.Create(NewOgl(16, 16), 16, 16));
    FailContextCreation(true);
    // Copy fails when the context made for it fails.
    EXPECT_FALSE(dst.Copy(&src, 16, 16, nullptr));
}

TEST_F(SceneFixture, SwitchFunctionsStoreAndAnswerZeroOrOne)
{
    KYT_SetShowTarget(5);
    // The setter stores 5, and the getter answers 1: any nonzero value reads as one, as 2 does
    // below.
    EXPECT_EQ(KYT_IsShowTarget(), 1);
    KytStack<KytLink> targets;
    KYT_SetShowTarget(0, &targets);
    EXPECT_EQ(KYT_IsShowTarget(), 0);
    EXPECT_EQ(KytScenes::pTargetStack, &targets);
    // The static target stack is cleared so it does not keep pointing at this test's local stack.
    KytScenes::pTargetStack = nullptr;
    KYT_SetEchoActive(false);
    EXPECT_EQ(KYT_IsEchoActive(), 0);
    KYT_SetViewStep(7);
    EXPECT_EQ(KYT_GetViewStep(), 7);
    KYT_SetPickAlpha(0);
    EXPECT_EQ(KYT_IsPickAlpha(), 0);
    KYT_SetEnableCullFaceWhenClipping(2);
    EXPECT_EQ(KYT_IsEnableCullFaceWhenClipping(), 1);
}

} // namespace

namespace {

TEST_F(SceneFixture, ReviewRecordsFollowTheReviewScene)
{
    KytLink root, child, sibling;
    root.AddChild(&child);
    root.AddChild(&sibling);
    KytDRAnnotateData current, older, nested;
    current.ulDRKey = 4;
    older.ulDRKey = 3;
    nested.ulDRKey = 4;
    // current (key 4) is followed by older (key 3) in the child's record chain. The sibling holds
    // nested, also key 4.
    current.pNextDR = &older;
    child.pDRAnnotate = &current;
    sibling.pDRAnnotate = &nested;
    KytScene review(&root, "review");
    KytScene other(&root, "other");
    KytScene::ulID_DRData = 4;
    KytScene::pSceneDR = &review;
    // Drawing the review scene shows the records whose key matches the review id, 4, on every
    // link. older, key 3, stays hidden.
    review.Draw(true);  // no context: only the records change
    EXPECT_EQ(current.bShow, 1);
    EXPECT_EQ(older.bShow, 0);
    EXPECT_EQ(nested.bShow, 1);
    // Drawing any other scene hides the key-4 records again.
    other.Draw(true);
    EXPECT_EQ(current.bShow, 0);
    EXPECT_EQ(nested.bShow, 0);
}

} // namespace

namespace {

TEST_F(SceneFixture, CamerasNeedAContextAndFollowTheResetViewFlag)
{
    KytLink root;
    RecordingScene scene(&root, "cams");
    auto* early = new KytCamera("early", 10.0f, 20.0f);
    // A camera is refused before Create, and the test keeps ownership and deletes it.
    EXPECT_FALSE(scene.AddCamera(early));
    delete early;
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    auto* second = new KytCamera("second", 30.0f, 40.0f);
    EXPECT_TRUE(scene.AddCamera(second));
    EXPECT_EQ(scene.SearchCamera("second"), second);
    EXPECT_TRUE(scene.ChangeActive(second));
    EXPECT_EQ(scene.GetActiveCamera(), second);
    EXPECT_FALSE(scene.IsResetView());
    float direct = 0, zenith = 0;
    // The view point read back is the new active camera's angles, 30 and 40.
    EXPECT_TRUE(scene.GetViewPoint(&direct, &zenith));
    EXPECT_FLOAT_EQ(direct, 30.0f);
    EXPECT_FLOAT_EQ(zenith, 40.0f);
}

TEST_F(SceneFixture, BackupStateTakesTheViewAndTheDrawType)
{
    KytLink root;
    RecordingScene scene(&root, "backup");
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    scene.ChangeDrawType(DRAWTYPE_WIRE, nullptr, nullptr, false);
    // Slot 1 takes the viewport's angles, radius and far clip, and the current draw type, wire.
    scene.BackupState(1);
    const KytBackupSceneData& data = scene.GetBackup(1);
    const KytViewPort& vp = *scene.GetViewPort();
    EXPECT_FLOAT_EQ(data.fDirectAngle, vp.GetDirectAngle());
    EXPECT_FLOAT_EQ(data.fZenithAngle, vp.GetZenithAngle());
    EXPECT_DOUBLE_EQ(data.lfViewRadius, vp.GetViewRadius());
    EXPECT_DOUBLE_EQ(data.lfFarClip, vp.GetFarClip());
    EXPECT_EQ(data.eDrawType, DRAWTYPE_WIRE);
    EXPECT_FALSE(data.bSubDraw);  // the camera glyph is off until the host shows it
    // Slot 0 was never backed up and still holds shade.
    EXPECT_EQ(scene.GetBackup(0).eDrawType, DRAWTYPE_SHADE);  // untouched record
}

TEST_F(SceneFixture, ChangeViewTypeOnlyOnAChange)
{
    RecordingScene scene;
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    // A new scene is parallel (type 1), so asking for parallel is not a change and returns false.
    EXPECT_EQ(scene.GetProjType(), 1);
    EXPECT_FALSE(scene.ChangeViewType(PROJECT_PARALLEL));
    scene.GetViewPort()->GetRealScale().Flag = 1;
    EXPECT_TRUE(scene.ChangeViewType(PROJECT_PERSPECTIVE));
    EXPECT_EQ(scene.GetProjType(), 0);
    // Changing the projection clears the real-scale flag that was set just before.
    EXPECT_EQ(scene.GetViewPort()->GetRealScale().Flag, 0);
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // In OpenGL's column-major projection matrix, element 11 is -1 for a perspective projection
    // and 0 for a parallel one.
    EXPECT_DOUBLE_EQ(projection[11], -1.0);  // a perspective projection
}

TEST_F(FrameTest, DependPartDrawsTheTextsWithoutSwapping)
{
    scene->AddAnnotation(new RecordingAnnotate("n1", &root), AUX_STAGE_SECOND);
    scene->AddAnnotation(new RecordingDRAnnotate("r1", &root), AUX_STAGE_SECOND);
    ClearLog();
    // DrawDependPart draws each text once and does not swap. With depend off it draws nothing.
    scene->DrawDependPart();
    EXPECT_EQ(Log(), (Strings{"n1:DrawGDI", "r1:DrawGDI"}));
    scene->SetDepend(false);
    ClearLog();
    scene->DrawDependPart();
    EXPECT_TRUE(Log().empty());
}

TEST_F(FrameTest, FitViewRefitsEveryObjectWithoutDrawing)
{
    scene->FitView(false);
    // FitView(false) refits each aux object in chain order and draws none of them. The contents
    // log no fit.
    EXPECT_EQ(Log(), (Strings{"a1:FitView", "a2:FitView", "b1:FitView"}));
    ClearLog();
    // ResetView(true) fits and draws each aux object in turn, then the contents, then swaps once.
    scene->ResetView(true);
    EXPECT_EQ(Log(), (Strings{"a1:FitView", "a1:Draw", "a2:FitView", "a2:Draw", "contents:Draw0", "b1:FitView",
                              "b1:Draw", "swap"}));
}

// A 10-unit box whose corners all lie near (1000, 1000, 1000): every fit must take its own
// box, not one that reaches back to the world origin.
class FarPart : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        KytBuild::AddBox(model, "far", root, WqVector3D(1000, 1000, 1000), 10, 10, 10);
        model.UpdatePlacements();
    }
    // Moves the view away from the part, so that each entry has to fit it again.
    static void Unfit(KytScene& scene)
    {
        KytViewPort* vp = scene.GetViewPort();
        vp->ResetViewRadius(1.0, false);
        vp->GetActiveCamera()->Change(45.0f, 54.0f, WqVector3D(0, 0, 0));
    }
    static void ExpectFitted(const KytScene& scene, const char* entry)
    {
        const KytViewPort* vp = scene.GetViewPort();
        // A 10-unit cube has a diagonal of sqrt(300), about 17.32. The fitted radius is half that,
        // about 8.66, and the eye stands 2.5 radii away, about 21.65. The look-at point is (1000,
        // 1000, 1000).
        EXPECT_NEAR(vp->GetViewRadius(), std::sqrt(300.0) / 2, 1e-9) << entry;
        EXPECT_NEAR(vp->GetEyeDistance(), std::sqrt(300.0) / 2 * 2.5, 1e-9) << entry;
        const WqVector3D& at = vp->GetActiveCamera()->GetLookAtPosition();
        EXPECT_NEAR(at.x, 1000.0, 1e-9) << entry;
        EXPECT_NEAR(at.y, 1000.0, 1e-9) << entry;
        EXPECT_NEAR(at.z, 1000.0, 1e-9) << entry;
    }
    KytModel model;
    KytLink* root = nullptr;
};

TEST_F(FarPart, EveryFitTakesThePartsOwnBox)
{
    auto* scene = new RecordingScene(root, "far");
    // The scene is handed to the list, and the test never deletes it.
    KytScenes scenes(root, scene);
    ASSERT_TRUE(scene->Create(NewOgl(32, 32), 32, 32));
    ExpectFitted(*scene, "Create(ogl)");
    struct Entry {
        const char* name;
        std::function<void()> run;
    };
    const Entry entries[] = {
        {"FitView", [&] { scene->FitView(false); }},
        {"Create(false)", [&] { scene->Create(false); }},
        {"FitViews", [&] { scenes.FitViews(false); }},
        {"Initialize", [&] { scenes.Initialize(root, true); }},
    };
    for (const Entry& e : entries) {
        Unfit(*scene);
        e.run();
        ExpectFitted(*scene, e.name);
    }
}

// An annotation that fills a 3 x 3 block at (x, 4) of the frame with red in its text pass.
class PaintingAnnotate : public AuxAnnotate {
public:
    explicit PaintingAnnotate(KytLink* link) : AuxAnnotate(1, link) {}
    using AuxAnnotate::DrawGDI;
    // This paints a 3 x 3 red block with its left edge at x and its top at y = 4.
    void DrawGDI(KytOgl* ogl) override
    {
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                quor::wgl::SetPixel(ogl->GetHdc(), x + dx, 4 + dy, RGB(255, 0, 0));
    }
    int x = 0;
};

TEST_F(SceneFixture, CapturedFramesShowOnlyTheirOwnTexts)
{
    using namespace quor::wgl;
    constexpr int w = 32, h = 12;
    HWND wnd = CreateStandInWindow(w, h);
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    // 40 is the size of BITMAPINFOHEADER. A positive height makes the DIB bottom-up, with row 0 at
    // the bottom.
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bits, nullptr);
    SelectObject(mem, bmp);
    KytLink root;
    RecordingScene scene(&root, "capture");
    // The context draws into the memory DC, so each frame lands in the DIB's bits where the test
    // can read it.
    ASSERT_TRUE(scene.Create(new KytOglMem(wnd, mem, 24, 24), w, h));
    auto* text = new PaintingAnnotate(&root);
    scene.AddAnnotation(text, AUX_STAGE_SECOND);
    // Red of the captured pixel (x, y), y from the top.
    auto red = [&](int x, int y) {
        // Rows of a 24-bit DIB are padded to 4 bytes: 32 * 3 = 96, already a multiple of 4. Pixels
        // are stored blue, green, red, so red is at byte offset 2, and row h - 1 - y turns a
        // top-down y into a DIB row.
        const int stride = (w * 3 + 3) / 4 * 4;
        return static_cast<const uint8_t*>(bits)[(h - 1 - y) * stride + x * 3 + 2];
    };

    text->x = 2;
    scene.Draw(true);  // frame 1: the text is drawn before and after the output
    EXPECT_EQ(red(3, 5), 255);
    text->x = 20;
    scene.Draw(true);  // frame 2: the view moved, the text with it
    EXPECT_EQ(red(21, 5), 255);
    // A zero red at (3, 5) shows that frame 2's capture holds none of frame 1's text.
    EXPECT_EQ(red(3, 5), 0) << "frame 1's text stands in frame 2";
}

TEST_F(SceneFixture, FilingAnObjectTwiceIsRefused)
{
    KytLink root;
    RecordingScene scene(&root, "chains");
    ASSERT_TRUE(scene.Create(NewOgl(16, 16), 16, 16));
    auto* n1 = new RecordingAnnotate("n1", &root);
    auto* n2 = new RecordingAnnotate("n2", &root);
    auto* n3 = new RecordingAnnotate("n3", &root);
    auto* r1 = new AuxDRAnnotate(AuxDRAnnotate::ID, &root);
    auto* r2 = new AuxDRAnnotate(AuxDRAnnotate::ID, &root);
    auto* c1 = new AuxDRPartsConnect(AuxDRPartsConnect::ID, &root);
    auto* c2 = new AuxDRPartsConnect(AuxDRPartsConnect::ID, &root);
    auto* a1 = new AuxDRArrow(AuxDRArrow::ID, &root);
    auto* a2 = new AuxDRArrow(AuxDRArrow::ID, &root);
    // Every object is filed once first, to set up chains of n1, n2, n3; r1, r2; c1, c2 and a1, a2.
    for (AuxAnnotate* n : {n1, n2, n3})
        scene.AddAnnotation(n, AUX_STAGE_SECOND);
    scene.AddAnnotation(r1, AUX_STAGE_SECOND);
    scene.AddAnnotation(r2, AUX_STAGE_SECOND);
    scene.AddPartsConnect(c1);
    scene.AddPartsConnect(c2);
    scene.AddDRArrow(a1);
    scene.AddDRArrow(a2);
    // Each again, in an order that keeps even a broken chain walkable: the last of its chain,
    // one in the middle, the head, and once in the other stage.
    for (AuxAnnotate* n : {n3, n2, n1})
        scene.AddAnnotation(n, AUX_STAGE_SECOND);
    scene.AddAnnotation(r2, AUX_STAGE_SECOND);
    // r1 is filed again into the first stage. Being filed already still refuses it.
    scene.AddAnnotation(r1, AUX_STAGE_FIRST);
    scene.AddPartsConnect(c2);
    scene.AddPartsConnect(c1);
    scene.AddDRArrow(a2);
    scene.AddDRArrow(a1);

    // (A cycle here would never let the text pass below end.)
    ASSERT_EQ(scene.GetAnnotateHead(), n1);
    ASSERT_EQ(n1->pNextAnnotation, n2);
    ASSERT_EQ(n2->pNextAnnotation, n3);
    ASSERT_EQ(n3->pNextAnnotation, nullptr);
    EXPECT_EQ(scene.GetDRAnnotateHead(), r1);
    EXPECT_EQ(r1->pNextDRAnnotation, r2);
    EXPECT_EQ(r2->pNextDRAnnotation, nullptr);
    EXPECT_EQ(scene.GetDRPartsConnectHead(), c1);
    EXPECT_EQ(c1->pNextDRPartsConnect, c2);
    EXPECT_EQ(c2->pNextDRPartsConnect, nullptr);
    EXPECT_EQ(scene.GetDRArrowHead(), a1);
    EXPECT_EQ(a1->pNextDRArrow, a2);
    EXPECT_EQ(a2->pNextDRArrow, nullptr);
    // The text pass ends, each annotation once per buffer.
    ClearLog();
    scene.DrawGDI();
    // r1 and r2 are plain AuxDRAnnotate objects and log nothing, so only the three recorded
    // annotations show, once before the swap and once after.
    EXPECT_EQ(Log(), (Strings{"n1:DrawGDI", "n2:DrawGDI", "n3:DrawGDI", "swap", "n1:DrawGDI",
                              "n2:DrawGDI", "n3:DrawGDI"}));
}

} // namespace
