/*
 * Exercises a preview scene drawn into a 64 by 64 context. It checks which links of a small box
 * tree the scene shows under the target-only flag and the link-type mask, and how SetLook, FitView
 * and CheckZClip place the camera and clip planes. It also checks that alpha drawing hands back
 * the GL state it found, and how Create switches, frees and fails to make contexts. Each test
 * builds the tree, then calls Open, which creates and fits the scene. Drawn picks the whole window
 * and turns the hits into link names, so it only works after Open.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytPreViewContents.h"
#include "scene/view/KytPreViewScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/SceneFixture.h"

namespace {

using scene_test::SceneFixture;

class PreViewTest : public SceneFixture {
protected:
    void TearDown() override
    {
        // The scene is destroyed first, so it lets go of its context while everything
        // SceneFixture::TearDown releases is still in place.
        scene.reset();
        SceneFixture::TearDown();
    }

    // Placements are relative to the parent.
    // root (shape)
    //  +- t  (target)  +- t1
    //  +- n            +- n1 (target)
    //  +- s  (solid part kind)
    void BuildTree()
    {
        // With placements resolved from parent to child, the world centres are root (0,0,0), t
        // (2,0,0), t1 (4,2,0), n (-2,0,0), n1 (-4,2,0) and s (0,-2,0), each a unit box; the fit
        // and depth tests rely on these.
        root = KytBuild::AddBox(model, "root", nullptr, {0, 0, 0}, 1, 1, 1);
        t = KytBuild::AddBox(model, "t", root, {2, 0, 0}, 1, 1, 1);
        t1 = KytBuild::AddBox(model, "t1", t, {2, 2, 0}, 1, 1, 1);
        n = KytBuild::AddBox(model, "n", root, {-2, 0, 0}, 1, 1, 1);
        n1 = KytBuild::AddBox(model, "n1", n, {-2, 2, 0}, 1, 1, 1);
        s = KytBuild::AddBox(model, "s", root, {0, -2, 0}, 1, 1, 1);
        // Giving s the solid-part kind keeps it out of the default mask 2, so it shows only once
        // that kind is added to the mask.
        s->nType = KYT_LINK_SOLIDPART;
        t->bTarget = true;
        n1->bTarget = true;
        // Runs after the placement and target changes and before Open, so the scene fits and draws
        // resolved positions.
        model.UpdatePlacements();
    }

    void Open(KytLink* r)
    {
        scene = std::make_unique<KytPreViewScene>(r, "Preview");
        // The size matches the 0..64 window that Drawn picks over.
        ASSERT_TRUE(scene->Create(NewOgl(64, 64), 64, 64));
        // Fitting here frames the whole tree, so every link lies inside the pick window.
        scene->FitView(false);
    }

    KytPreViewContents& Contents()
    {
        // The settings the tests read and write, bTargetOnly and nLinkTypeMask, live on these
        // contents rather than on the scene.
        return *dynamic_cast<KytPreViewContents*>(scene->GetContents());
    }

    // Names of the links that leave a selection hit anywhere in the window.
    std::set<std::string> Drawn()
    {
        std::vector<unsigned> buffer(4096);
        const int hits = scene->PickArea(0, 0, 64, 64, buffer.data(),
                                         static_cast<int>(buffer.size()));
        // A negative count fails the test; the loop below then runs zero times and the set comes
        // back empty.
        EXPECT_GE(hits, 0);
        std::set<std::string> names;
        size_t at = 0;
        // Records follow the GL selection layout: name count, minimum depth, maximum depth, then
        // the names. The loop also stops at the buffer's end.
        for (int h = 0; h < hits && at < buffer.size(); ++h) {
            const unsigned count = buffer[at];
            // Only records with at least two names count. The second name, at at + 4, is the one
            // KytPickNames maps back to a link; a null lookup adds nothing.
            if (count >= 2) {
                if (const auto* link =
                        static_cast<const KytLink*>(KytPickNames::Lookup(buffer[at + 4])))
                    names.insert(link->name);
            }
            // Skips the three header words and the names. A record with two names takes five
            // words, so the next record starts five on.
            at += 3 + count;
        }
        return names;
    }

    KytModel model;
    KytLink *root = nullptr, *t = nullptr, *t1 = nullptr, *n = nullptr, *n1 = nullptr,
            *s = nullptr;
    std::unique_ptr<KytPreViewScene> scene;
};

TEST_F(PreViewTest, DefaultsOfSceneAndContents)
{
    BuildTree();
    Open(root);
    EXPECT_FALSE(scene->IsNormal());
    EXPECT_FALSE(scene->IsTargetOnly());
    // 1.1 is the margin that CheckZClipFitsTheDepthAndAnswersFalse multiplies the half diagonal
    // by.
    EXPECT_DOUBLE_EQ(scene->GetViewPort()->GetDistanceRate(), 1.1);
    EXPECT_FALSE(Contents().bTargetOnly);
    EXPECT_EQ(Contents().nLinkTypeMask, 2);
    // These fail the build, not the run, if a copy constructor or a copy assignment is ever
    // declared.
    static_assert(!std::is_copy_constructible_v<KytPreViewScene>);
    static_assert(!std::is_copy_assignable_v<KytPreViewScene>);
}

TEST_F(PreViewTest, TargetOnlyAndTypeMaskChooseTheLinksDrawn)
{
    BuildTree();
    Open(root);
    struct Case {
        bool targetOnly;
        int mask;
        std::set<std::string> drawn;
    };
    // With target-only on, n carries no mark and drops out, while n1 below it, marked itself,
    // stays. In the last case even the root is masked out and s has no mark, so nothing is drawn.
    const Case cases[] = {
        {false, 2, {"root", "t", "t1", "n", "n1"}},
        // The root always; below a target its subtree without marks of its own.
        {true, 2, {"root", "t", "t1", "n1"}},
        {false, 2 | KYT_LINK_SOLIDPART, {"root", "t", "t1", "n", "n1", "s"}},
        {true, KYT_LINK_SOLIDPART, {}},
    };
    for (const Case& c : cases) {
        scene->SetTargetOnly(c.targetOnly);
        // The mask is written straight onto the contents; only the target flag goes through the
        // scene, which mirrors it into the contents.
        Contents().nLinkTypeMask = c.mask;
        EXPECT_EQ(Contents().bTargetOnly, c.targetOnly);
        EXPECT_EQ(Drawn(), c.drawn) << "targetOnly " << c.targetOnly << " mask " << c.mask;
        // Drawn must leave the flag as it was set, whatever the pick walk does with it on the way.
        EXPECT_EQ(Contents().bTargetOnly, c.targetOnly) << "restored after the walk";
    }
}

TEST_F(PreViewTest, TargetOutOfViewStillShowsItsSubtree)
{
    // A target part with a child part well away from it.
    root = KytBuild::AddBox(model, "root", nullptr, {0, 0, 0}, 1, 1, 1);
    t = KytBuild::AddBox(model, "t", root, {2, 0, 0}, 1, 1, 1);
    // Relative to t, t1 sits at world (6,4,0), well away from t at (2,0,0).
    t1 = KytBuild::AddBox(model, "t1", t, {4, 4, 0}, 1, 1, 1);
    t->bTarget = true;
    model.UpdatePlacements();
    Open(root);
    scene->SetTargetOnly(true);
    EXPECT_EQ(Drawn(), (std::set<std::string>{"root", "t", "t1"}));
    // Close on t1 alone: its target parent t falls outside the view, t1 itself is inside.
    scene->SetLook(t1);
    // The base radius becomes the radius SetLook just fitted to t1, so ResetView rebuilds a view
    // that holds t1's box and little else.
    scene->GetViewPort()->SetBaseRadius(scene->GetViewPort()->GetViewRadius());
    scene->ResetView(false);
    // t1 still shows in target-only mode although t, the target above it, is outside the view.
    EXPECT_EQ(Drawn(), (std::set<std::string>{"t1"}));
    scene->SetTargetOnly(false);
    // With the flag off, the same view shows the same single link.
    EXPECT_EQ(Drawn(), (std::set<std::string>{"t1"}));
}

TEST_F(PreViewTest, ChangePartDrawsTheNewLinkAlone)
{
    BuildTree();
    Open(root);
    // The scene's root becomes t, so n, n1, s and root itself drop out.
    scene->ChangePart(t);
    EXPECT_EQ(scene->GetRootLink(), t);
    // The view is still framed on the old tree, so it is fitted again before picking.
    scene->FitView(false);
    EXPECT_EQ(Drawn(), (std::set<std::string>{"t", "t1"}));
}

TEST_F(PreViewTest, SetLookWithoutABoxLooksAtTheOrigin)
{
    // A fresh link with no children or geometry, so it has no bounding box to look at.
    KytLink* empty = model.AddLink("empty");
    Open(empty);
    KytCamera* camera = scene->GetViewPort()->GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    // The look-at is moved off the origin first, so the move back to (0,0,0) is visible.
    camera->SetLookAtPosition(WqVector3D(5, 6, 7));
    const double radius = scene->GetViewPort()->GetViewRadius();
    scene->SetLook(empty);
    EXPECT_EQ(camera->GetLookAtPosition().x, 0.0);
    EXPECT_EQ(camera->GetLookAtPosition().y, 0.0);
    EXPECT_EQ(camera->GetLookAtPosition().z, 0.0);
    // Only the look-at point moves; the view radius stays as it was.
    EXPECT_EQ(scene->GetViewPort()->GetViewRadius(), radius);
    // A null link changes nothing.
    camera->SetLookAtPosition(WqVector3D(5, 6, 7));
    scene->SetLook(nullptr);
    EXPECT_EQ(camera->GetLookAtPosition().x, 5.0);
}

TEST_F(PreViewTest, SetLookFitsTheTargetBox)
{
    BuildTree();
    Open(root);
    scene->SetTargetOnly(true);
    scene->SetLook(n1);
    // n1 alone: a unit cube at (-4, 2, 0).
    const WqVector3D& at = scene->GetViewPort()->GetActiveCamera()->GetLookAtPosition();
    EXPECT_NEAR(at.x, -4.0, 1e-9);
    EXPECT_NEAR(at.y, 2.0, 1e-9);
    // This is half the diagonal of a unit cube, sqrt(1+1+1)/2 ≈ 0.866; SetLook applies no distance
    // rate here.
    EXPECT_NEAR(scene->GetViewPort()->GetViewRadius(), std::sqrt(3.0) / 2, 1e-9);
}

TEST_F(PreViewTest, CheckZClipFitsTheDepthAndAnswersFalse)
{
    BuildTree();
    Open(root);
    KytViewPort* vp = scene->GetViewPort();
    KytCamera* camera = vp->GetActiveCamera();
    // Looking at the origin makes the eye distance easy to derive from the box centre.
    camera->SetLookAtPosition(WqVector3D(0, 0, 0));
    // CheckZClip answers false but still moves the eye and the clip planes.
    EXPECT_FALSE(scene->CheckZClip());
    // The box of everything of type 2: x -4.5..4.5, y -0.5..2.5, z -0.5..0.5.
    const WqVector3D centre(0, 1, 0);
    // sqrt(9² + 3² + 1²) = sqrt(91) ≈ 9.54 comes from the box's extents; s at y -2 is left out by
    // mask 2.
    const double diagonal = std::sqrt(81.0 + 9.0 + 1.0);
    // The distance from the look-at to the centre, plus half the diagonal widened by the distance
    // rate: 1 + 0.5 × 9.54 × 1.1 ≈ 6.247.
    const double expected = centre.Length() + 0.5 * diagonal * 1.1;
    EXPECT_NEAR(vp->GetEyeDistance(), expected, 1e-9);
    EXPECT_EQ(vp->GetNearClip(), 0.0);
    EXPECT_NEAR(vp->GetFarClip(), KytViewPort::lfFarRate * expected, 1e-9);

    KytLink* empty = model.AddLink("lonely");
    scene->ChangePart(empty);
    EXPECT_FALSE(scene->CheckZClip());
    EXPECT_NEAR(vp->GetEyeDistance(), expected, 1e-9) << "no box: nothing changes";
}

TEST_F(PreViewTest, AllAlphaDrawLeavesDepthAndBlendAsTheyWere)
{
    BuildTree();
    Open(root);
    // Switches to the alpha-edge draw type, the mode whose depth and blend handling is checked
    // below.
    scene->SetDrawType(DRAWTYPE_ALPHA_EDGE, false);
    ASSERT_EQ(Contents().GetDrawType(), DRAWTYPE_ALPHA_EDGE);
    struct Case {
        bool depthTest, depthMask, blend;
    };
    // Three starting states, with depth writes and blending each both on and off, so a draw that
    // reset to one fixed state would fail at least one of them.
    for (const Case c : {Case{true, true, false}, Case{false, false, true},
                         Case{true, false, true}}) {
        c.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glDepthMask(c.depthMask ? GL_TRUE : GL_FALSE);
        c.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        Contents().Draw(root, 0);
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTest);
        EXPECT_EQ(mask == GL_TRUE, c.depthMask);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend);
        EXPECT_FALSE(Contents().bAlphaPass);
    }
}

TEST_F(PreViewTest, BackFaceAlphaIsGivenBackAsItWas)
{
    BuildTree();
    // Transparency 1 with alpha 0.3 makes IsTransparent true for the root.
    root->visual.uTransparent = 1;
    root->fAlpha = 0.3f;
    ASSERT_TRUE(root->IsTransparent());
    Open(root);
    // These are statics of KytLinkContents, shared by every contents object, so the draw must hand
    // 0.8 back for whatever draws next.
    KytLinkContents::bBackFaceColor = true;
    KytLinkContents::afPartBackFaceColor[3] = 0.8f;
    Contents().Draw(root, 0);
    EXPECT_FLOAT_EQ(KytLinkContents::afPartBackFaceColor[3], 0.8f);
    // The contents take the link's alpha 0.3 for drawing without writing it into the shared
    // back-face alpha.
    EXPECT_FLOAT_EQ(Contents().fAlphaValue, 0.3f);
    scene->SetDrawType(DRAWTYPE_ALPHA_EDGE, false);
    Contents().Draw(root, 0);
    EXPECT_FLOAT_EQ(KytLinkContents::afPartBackFaceColor[3], 0.8f);
    float back[4] = {};
    // The back material left in GL also carries the 0.8 alpha.
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
    EXPECT_FLOAT_EQ(back[3], 0.8f);
}

TEST_F(PreViewTest, CreateMakesTheNewContextCurrentEvenOverAStaleWindowRecord)
{
    BuildTree();
    // A separate context is made current, so the scene's Create starts with another context
    // active.
    std::unique_ptr<KytOgl> other(NewOgl(16, 16));
    ASSERT_TRUE(other->Create(16, 16));
    other->MakeCurrentFource();
    // Not created yet; Create receives it together with the size.
    auto* ogl = NewOgl(32, 32);
    // The window record already names the new window: only an unconditional switch helps.
    KytOgl::hWndNow = ogl->GetHwnd();
    scene = std::make_unique<KytPreViewScene>(root, "Preview");
    ASSERT_TRUE(scene->Create(ogl, 32, 32));
    EXPECT_EQ(scene->GetOgl(), ogl);
    EXPECT_EQ(quor::wgl::wglGetCurrentContext(), ogl->GetHglrc());
    EXPECT_EQ(KytOgl::hWndNow, ogl->GetHwnd());
    // 360 degrees spread over the 32-pixel width gives 11.25 per pixel.
    EXPECT_FLOAT_EQ(scene->GetDegPerPixelX(), 360.0f / 32);

    // A replaced context is freed.
    const int live = quor::wgl::LiveContexts();
    ASSERT_TRUE(scene->Create(NewOgl(32, 32), 32, 32));
    EXPECT_EQ(quor::wgl::LiveContexts(), live);
    other->DeleteContext();
}

TEST_F(PreViewTest, FailingCreateKeepsNoContext)
{
    BuildTree();
    Open(root);
    const int live = quor::wgl::LiveContexts();
    // Context creation fails only for this one Create and is switched back at once, so teardown
    // and later tests are unaffected.
    FailContextCreation(true);
    EXPECT_FALSE(scene->Create(NewOgl(32, 32), 32, 32));
    FailContextCreation(false);
    EXPECT_EQ(scene->GetOgl(), nullptr);
    // The failed Create has also freed the context the scene held, so one context fewer is alive
    // and GetOgl is null.
    EXPECT_EQ(quor::wgl::LiveContexts(), live - 1);
    // Without a context every operation does nothing.
    scene->Draw(true);
    scene->FitView(true);
    EXPECT_FALSE(scene->CheckZClip());
}

TEST_F(PreViewTest, FrameDrawsTheTree)
{
    BuildTree();
    Open(root);
    scene->Draw(true);
    // glFinish waits until every queued GL command has run, so the draw is complete before the
    // window record is checked.
    glFinish();
    EXPECT_EQ(KytOgl::hWndNow, scene->GetOgl()->GetHwnd());
}

} // namespace
