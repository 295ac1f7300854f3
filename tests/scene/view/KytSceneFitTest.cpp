/*
 * Exercises how the scene fits, flies and zooms its view and how it maps window pixels back to
 * model points. Each test builds a small link tree from boxes, opens a GL window on it and
 * compares camera, viewport and rendered pixels with worked values. SceneFit adds helpers to
 * PartTreeFixture: a link's absolute centre and the centroid of lit pixels. SceneWindow adds
 * lit-pixel distances from the window centre. Buffer swaps in the fixture's log count presented
 * frames, and tests that set the static KytScene::nViewMoveStep set it back to 1 when they finish.
 */
#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace scene_test {
namespace {

// Starting extents: min starts at +max and max at -max so any real point narrows them, and both
// bounding-box paths get identical starting values so their outputs can be compared with exact
// equality.
constexpr double kHuge = std::numeric_limits<double>::max();

// Counts the "swap" entries in the fixture's log; each one is a presented frame, so callers clear
// the log just before the action they measure.
int Swaps()
{
    return static_cast<int>(std::count(Log().begin(), Log().end(), "swap"));
}

class SceneFit : public PartTreeFixture {
protected:
    KytCamera* Camera() { return scene->GetActiveCamera(); }
    KytViewPort& Vp() { return *scene->GetViewPort(); }

    // Refreshes the cached geometric centre only when it is flagged stale, then turns that
    // link-local centre into absolute coordinates through the link's placement.
    static WqVector3D Centre(KytLink* l)
    {
        if (l->bGeomCenStale)
            l->SetGeomCEN();
        return l->mech.GetAbsPos(l->vGeomCen);
    }

    // Renders one frame, reads the whole colour buffer and averages the pixel centres of every
    // pixel whose channel sum exceeds 0.05. Rows count from the bottom, as glReadPixels returns
    // them. A single lit pixel at (31, 31) gives (31.5, 31.5). The result is empty when nothing is
    // lit, so callers can assert that something was drawn.
    std::optional<std::pair<double, double>> Centroid()
    {
        Frame();
        std::vector<float> rgb(static_cast<size_t>(width) * height * 3);
        glReadPixels(0, 0, width, height, GL_RGB, GL_FLOAT, rgb.data());
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                if (p[0] + p[1] + p[2] > 0.05f) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++n;
                }
            }
        if (n == 0)
            return std::nullopt;
        return std::make_pair(sx / n, sy / n);
    }
};

// ---------------------------------------------------------------------------------------------
// CalcMinMax

TEST_F(SceneFit, CalcMinMaxAgreesWithTheKernelWalk)
{
    // The tree mixes nested boxes, a hidden branch (b), an assembly marked as a target (c) and a
    // link retyped as a datum (d), so the cases reach the visibility, target, type-mask and
    // single-box paths.
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* a = Box("a", root, {0, 0, 0}, 1.0);
    Box("a1", a, {2, 0, 0}, 0.5);
    KytLink* b = Box("b", root, {5, 0, 0}, 1.0);
    Box("b1", b, {5, 3, 0}, 1.0);
    KytLink* c = model.AddLink("c", root, KYT_LINK_ASSEMBLY);
    KytLink* c1 = Box("c1", c, {-4, 1, 2}, 2.0);
    KytLink* d = Box("d", root, {0, -6, 0}, 1.0);
    d->nType = KYT_LINK_DATUM;
    Box("d1", d, {0, -6, 4}, 1.0);
    model.UpdatePlacements();
    b->visual.uVisible = 0;  // hides b1 too
    c->bTarget = true;
    Open(root, 64, 64);
    // Fields after the link are passed unchanged as the last three arguments of both calls:
    // target-only, a type mask where -1 takes every type, and the single-box switch.
    struct Case {
        KytLink* link;
        bool targetOnly;
        int mask;
        bool single;
    } cases[] = {
        {root, false, -1, true},          {root, true, -1, true},
        {a, false, -1, false},            {a, false, -1, true},
        {a, true, -1, false},             {a, true, -1, true},
        {root, false, KYT_LINK_PART, true}, {root, false, KYT_LINK_DATUM, true},
        {b, false, -1, true},             {c1, true, -1, false},
        {d, false, KYT_LINK_ASSEMBLY, false}, {nullptr, false, -1, true},
    };
    int i = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(i++);
        WqVector3D min(kHuge, kHuge, kHuge), max(-kHuge, -kHuge, -kHuge);
        WqVector3D omin = min, omax = max;
        const bool got = scene->CalcMinMax(k.link, min, max, k.targetOnly, k.mask, k.single);
        // For the null link the short circuit makes want false, so CalcMinMax must return false
        // and leave both extents exactly at their starting values.
        const bool want =
            k.link && k.link->GetBoundingBox(&omin, &omax, k.targetOnly, k.mask, k.single);
        EXPECT_EQ(got, want);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(min[j], omin[j]);
            EXPECT_EQ(max[j], omax[j]);
        }
    }
    // A target below non-targets counts alone.
    WqVector3D min(kHuge, kHuge, kHuge), max(-kHuge, -kHuge, -kHuge);
    // The expected extents are c1's own box taken alone, although the walk starts at a and c1 does
    // not hang below a.
    ASSERT_TRUE(scene->CalcMinMax(a, min, max, true, -1, false));
    WqVector3D cmin(kHuge, kHuge, kHuge), cmax(-kHuge, -kHuge, -kHuge);
    c1->GetSingleBoundingBox(&cmin, &cmax);
    EXPECT_EQ(min, cmin);
    EXPECT_EQ(max, cmax);
}

TEST_F(SceneFit, ClipPlanesShapeTheFittedBox)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    // Two cubes of side 2, one at the origin and one at z = 10, so a plane at z = 0.5 cuts the
    // first and removes the second entirely.
    KytLink* near = Box("near", root, {0, 0, 0}, 2.0);
    Box("far", root, {0, 0, 10}, 2.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    KytLink* clip = model.AddLink("clip", nullptr, KYT_LINK_DATUM);
    clip->mech.vPos = WqVector3D(0, 0, 0.5);  // keeps z <= 0.5: far goes, near is cut
    ASSERT_TRUE(scene->AddClipPlane(clip, false));
    WqVector3D min(kHuge, kHuge, kHuge), max(-kHuge, -kHuge, -kHuge);
    ASSERT_TRUE(scene->CalcMinMax(root, min, max, false, -1, true));
    // What the plane keeps of near: its lower part up to the plane.
    EXPECT_EQ(min, WqVector3D(-1, -1, -1));
    EXPECT_EQ(max, WqVector3D(1, 1, 0.5));
    // The fit follows the clipped box.
    scene->FitView(false);
    // The clipped box spans (-1,-1,-1) to (1,1,0.5): its diagonal is sqrt(4 + 4 + 2.25) =
    // sqrt(10.25), about 3.20, and the fitted radius is half that, about 1.60.
    EXPECT_NEAR(Vp().GetViewRadius(), std::sqrt(10.25) / 2, 1e-12);
    // The look-at point is the clipped box's centre: z = (-1 + 0.5) / 2 = -0.25.
    EXPECT_EQ(Camera()->GetLookAtPosition(), WqVector3D(0, 0, -0.25));
    // A part wholly cut away does not count; a no-clip part counts whole.
    clip->mech.vPos = WqVector3D(0, 0, -5);
    ASSERT_TRUE(scene->RemoveClipPlane(clip, false));
    ASSERT_TRUE(scene->AddClipPlane(clip, false));
    WqVector3D min2(kHuge, kHuge, kHuge), max2(-kHuge, -kHuge, -kHuge);
    EXPECT_FALSE(scene->CalcMinMax(root, min2, max2, false, -1, true));
    near->bNoClip = true;
    EXPECT_TRUE(scene->CalcMinMax(root, min2, max2, false, -1, true));
    EXPECT_EQ(min2, WqVector3D(-1, -1, -1));
    // Without the switch the fit takes the plain boxes.
    Contents().bClipAllowed = false;
    scene->FitView(false);
    EXPECT_EQ(Camera()->GetLookAtPosition(), WqVector3D(0, 0, 5));
}

TEST_F(SceneFit, ABoxWithoutExtentKeepsTheRadius)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    // A box of size 0 has a bounding box with no extent; hiding big below leaves it as the only
    // visible part.
    Box("dot", root, {3, 4, 5}, 0.0);
    KytLink* big = Box("big", root, {0, 0, 0}, 2.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    big->visual.uVisible = 0;
    const double fitted = Vp().GetViewRadius();
    scene->FitView(false);
    // FitView re-centres on the dot but keeps the radius it had, the one fitted when the window
    // opened.
    EXPECT_EQ(Vp().GetViewRadius(), fitted);
    EXPECT_EQ(Camera()->GetLookAtPosition(), WqVector3D(3, 4, 5));
    const double r = Vp().GetViewRadius();
    EXPECT_TRUE(scene->Zoom(1.0f, true));
    // Zoom(1.0, true) grows the radius by a tenth: r becomes r * 1.1.
    EXPECT_DOUBLE_EQ(Vp().GetViewRadius(), r * 1.1);
}

// ---------------------------------------------------------------------------------------------
// Flights

TEST_F(SceneFit, FlightFramesAndEndState)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* target = Box("target", root, {6, 1, -2}, 1.0);
    // A far-off second box makes the model-fitted radius much larger than the target's, so the 3 *
    // r cap below is what sets the final radius.
    Box("other", root, {-20, 0, 0}, 1.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    const WqVector3D w = Centre(target);
    const double r = target->GetRadius();
    for (short steps : {0, 1, 4, 24}) {
        for (bool redraw : {true, false}) {
            SCOPED_TRACE(testing::Message() << steps << " " << redraw);
            scene->ChangeViewPoint(45.0f, 54.0f, false);
            scene->FitView(false);
            const WqVector3D l0 = Camera()->GetLookAtPosition();
            const double model = Vp().GetViewRadius();
            KytScene::nViewMoveStep = steps;
            ClearLog();
            scene->FlyTo(target, redraw);
            const int n = std::max<int>(steps, 1);
            // Expected frames: with redraw, 2 extra when steps is non-zero plus 2 per step;
            // without redraw, 2 per step except one. Steps 4 with redraw gives 2 + 8 = 10, steps 0
            // with redraw gives 2, steps 4 without redraw gives 6, and steps 0 or 1 without redraw
            // give 0.
            const int frames = redraw ? (steps != 0 ? 2 : 0) + 2 * n : 2 * (n - 1);
            EXPECT_EQ(Swaps(), frames);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(Camera()->GetLookAtPosition()[i], w[i], 1e-9);
            // The flight ends at three times the target's radius, but never wider than the radius
            // fitted to the whole model.
            EXPECT_NEAR(Vp().GetViewRadius(), std::min(3.0 * r, model), 1e-9);
            // The near clip plane ends one target radius closer to the eye than the eye distance.
            EXPECT_NEAR(Vp().GetNearClip(), Vp().GetEyeDistance() - r, 1e-9);
            const WqVector3D u = (w - l0) * (1.0 / (w - l0).Length());
            // u is the unit direction of the flight from the old look-at point; acos(u.x) is its
            // angle to the x axis, and the constant converts radians to degrees.
            const double a = std::acos(u.x) * 57.29577951308239;
            EXPECT_NEAR(Camera()->GetDirectAngle(), 45.0 + (a - 45.0), 1e-3);
            // After the flight the target is drawn at the centre of the 64 by 64 window, within 2
            // pixels on each axis.
            const auto c = Centroid();
            ASSERT_TRUE(c);
            EXPECT_NEAR(c->first, 32, 2.0);
            EXPECT_NEAR(c->second, 32, 2.0);
        }
    }
    KytScene::nViewMoveStep = 1;
}

TEST_F(SceneFit, FlightToTheCentreMakesNoTurn)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* target = Box("target", root, {0, 0, 0}, 1.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    KytScene::nViewMoveStep = 4;
    ClearLog();
    scene->FlyTo(target, true);
    // Four steps with redraw give 2 + 2 * 4 frames by the rule of the previous test.
    EXPECT_EQ(Swaps(), 2 + 4);
    // The look-at point already sits at the target's centre, so there is no flight direction and
    // the direct angle stays at 45 degrees.
    EXPECT_EQ(Camera()->GetDirectAngle(), 45.0f);
    // The link's radius is more than a third of the model's: the model radius stays.
    EXPECT_NEAR(Vp().GetViewRadius(), target->GetRadius(), 1e-6);
}

TEST_F(SceneFit, FlightToALinkWithoutRadiusKeepsTheRadius)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    Box("big", root, {0, 0, 0}, 4.0);
    KytLink* dot = Box("dot", root, {1, 1, 1}, 0.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    for (short steps : {1, 4}) {
        KytScene::nViewMoveStep = steps;
        scene->FitView(false);
        const double radius = Vp().GetViewRadius();
        // A zero-size target has no radius, so the flight only moves the look-at point to (1, 1,
        // 1) and leaves the radius as fitted.
        scene->FlyTo(dot, false);
        EXPECT_NEAR(Vp().GetViewRadius(), radius, 1e-9);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Camera()->GetLookAtPosition()[i], 1.0, 1e-9);
    }
    // Null link or a scene without a root: nothing.
    ClearLog();
    // A null target must not draw a single frame.
    scene->FlyTo(nullptr, true);
    EXPECT_EQ(Swaps(), 0);
}

TEST_F(SceneFit, JumpPoint)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    Box("box", root, {0, 0, 0}, 2.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    WqVector3D p(0.5, -0.25, 0.75);
    KytScene::nViewMoveStep = 4;
    const double radius = Vp().GetViewRadius();
    ClearLog();
    // With the refit argument 0 the scale is not used: four steps give four frames, the movement
    // flags are cleared afterwards, the look-at reaches p and the radius is unchanged.
    EXPECT_TRUE(scene->JumpPoint(p, 0, 1.0));
    EXPECT_EQ(Swaps(), 4);
    EXPECT_FALSE(scene->IsMoving());
    EXPECT_FALSE(KytScene::bMoving);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Camera()->GetLookAtPosition()[i], p[i], 1e-12);
    EXPECT_EQ(Vp().GetViewRadius(), radius);
    // With a refit the radius ends at scale times the home radius.
    WqVector3D q(0, 0, 0);
    // With the refit argument 1 the radius becomes scale times the base radius, and the
    // radius-back value is set to the same number.
    EXPECT_TRUE(scene->JumpPoint(q, 1, 0.5));
    EXPECT_NEAR(Vp().GetViewRadius(), 0.5 * Vp().GetBaseRadius(), 1e-9);
    EXPECT_EQ(Vp().GetRadiusBack(), Vp().GetViewRadius());

    KytScene::nViewMoveStep = 1;
    const double before = Vp().GetViewRadius();
    ClearLog();
    // One step gives one frame, and the scale of 3.0 is ignored because refit is 0.
    EXPECT_TRUE(scene->JumpPoint(p, 0, 3.0));
    EXPECT_EQ(Swaps(), 1);
    EXPECT_EQ(Vp().GetViewRadius(), before);
    EXPECT_EQ(Camera()->GetLookAtPosition(), p);
    EXPECT_TRUE(scene->JumpPoint(q, 1, 2.0));
    EXPECT_DOUBLE_EQ(Vp().GetViewRadius(), 2.0 * Vp().GetBaseRadius());
    // A scale of 0 or less keeps the radius; the point is still reached.
    for (short steps : {1, 4}) {
        KytScene::nViewMoveStep = steps;
        // Non-positive scales are tried for both step counts, with refit on each time.
        for (double s : {0.0, -1.0}) {
            const double kept = Vp().GetViewRadius();
            EXPECT_TRUE(scene->JumpPoint(p, 1, s));
            EXPECT_EQ(Vp().GetViewRadius(), kept);
            EXPECT_NEAR(Camera()->GetLookAtPosition().x, p.x, 1e-12);
        }
    }
    KytScene::nViewMoveStep = 1;
}

// ---------------------------------------------------------------------------------------------
// Area zoom and eye shift

TEST_F(SceneFit, AreaZoomFactors)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    Box("box", root, {0, 0, 0}, 0.2);
    model.UpdatePlacements();
    // A 200 by 100 window: the width ratio of a rectangle is its width over 200 and the height
    // ratio is its height over 100.
    Open(root, 200, 100);
    const WqVector3D home = Camera()->GetLookAtPosition();
    struct Case {
        int x1, y1, x2, y2;
        double f;
    } cases[] = {{10, 10, 110, 60, 0.5}, {0, 0, 100, 100, 1.0}, {110, 60, 10, 10, 0.5},
                 {0, 0, 20, 50, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x1);
        scene->FitView(false);
        const double r = Vp().GetViewRadius();
        ClearLog();
        scene->AreaZoom(c.x1, c.y1, c.x2, c.y2);
        EXPECT_NEAR(Vp().GetViewRadius(), r * c.f, 1e-12);
        EXPECT_EQ(Vp().GetRadiusBack(), Vp().GetViewRadius());
        // Each accepted area zoom presents exactly one frame.
        EXPECT_EQ(Swaps(), 1);
    }
    // The centre rounds towards zero.
    scene->FitView(false);
    scene->Panning(-1, 0, false);
    const WqVector3D expected = Camera()->GetLookAtPosition();
    scene->FitView(false);
    // The rectangle's centre is ((-3 + 0) / 2, 0) = (-1.5, 0), truncated to (-1, 0), the pixel
    // offset that Panning(-1, 0) used above.
    scene->AreaZoom(-3, 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Camera()->GetLookAtPosition()[i], expected[i], 1e-12);
    // An empty rectangle is refused.
    scene->FitView(false);
    const double r = Vp().GetViewRadius();
    ClearLog();
    // A rectangle with no width and no height changes neither radius nor look-at point and
    // presents no frame.
    scene->AreaZoom(5, 5, 5, 5);
    EXPECT_EQ(Vp().GetViewRadius(), r);
    EXPECT_EQ(Camera()->GetLookAtPosition(), home);
    EXPECT_EQ(Swaps(), 0);
}

TEST_F(SceneFit, AreaZoomAimsAtThePartDepth)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* box = Box("box", root, {0, 0, 0}, 2.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    const WqVector3D e = Camera()->GetEyeOrientation();
    // Look-at off the part's depth, the part still under the centre.
    scene->Panning(Camera()->GetLookAtPosition() + e * 3.0, false);
    scene->AreaZoom(22, 22, 42, 42);
    const WqVector3D l = Camera()->GetLookAtPosition();
    // The new look-at point lies in the plane through the box's centre perpendicular to the eye
    // orientation.
    EXPECT_NEAR((l - Centre(box)).Dot(e), 0.0, 1e-9);
    // A 20 pixel rectangle in a 64 pixel window scales the base radius, not the current one, by 20
    // / 64.
    EXPECT_NEAR(Vp().GetViewRadius(), scene->GetViewPort()->GetBaseRadius() * 20.0 / 64.0, 1e-9);
}

// The zoomed view's centre is the point that lay under the rectangle's centre pixel: the new
// look-at point lies on the line from the eye through that pixel, in either projection, at
// the depth of the part found there. Checked against the matrices from before the zoom.
TEST_F(SceneFit, AreaZoomCentresThePointUnderTheRectanglesCentre)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* box = Box("box", root, {0, 0, 0}, 6.0);
    // Far corners widen the fitted view, so the eye stands well beyond the near plane.
    Box("low", root, {-20, -20, -20}, 1.0);
    Box("high", root, {20, 20, 20}, 1.0);
    model.UpdatePlacements();
    // A fixed seed keeps the random views the same from run to run.
    std::mt19937 rng(34);
    std::uniform_real_distribution<float> dir(0.0f, 360.0f), zen(10.0f, 170.0f);
    std::uniform_real_distribution<double> shift(-10.0, 10.0);
    std::uniform_int_distribution<int> offset(-15, 15), half(2, 20);
    struct Window {
        int w, h;
    };
    for (const Window s : {Window{96, 64}, Window{64, 96}}) {
        Open(root, s.w, s.h);
        for (const bool parallel : {true, false}) {
            scene->ChangeViewType(parallel ? PROJECT_PARALLEL : PROJECT_PERSPECTIVE);
            int onPart = 0;
            for (int k = 0; k < 20; ++k) {
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " " << parallel << " " << k);
                scene->FitView(false);
                WqVector3D at = Centre(box);
                const float direct = dir(rng), zenith = zen(rng);
                scene->ChangeViewPoint(direct, zenith, at, false);
                // The radius is set after the view point changes, so every random view starts at
                // the same scale.
                Vp().SetViewRadius(8.0);
                // The look-at point off the part's depth, so the two answers differ.
                const WqVector3D e = Camera()->GetEyeOrientation();
                scene->Panning(Camera()->GetLookAtPosition() + e * shift(rng), false);
                // The matrices are read before the zoom, so the projection below measures where
                // the new look-at point was shown in the old view.
                double mv[16], pj[16];
                int vp[4];
                glGetDoublev(GL_MODELVIEW_MATRIX, mv);
                glGetDoublev(GL_PROJECTION_MATRIX, pj);
                glGetIntegerv(GL_VIEWPORT, vp);
                // Rectangle centres fall within 15 pixels of the window centre and half-sizes run
                // from 2 to 20, so a rectangle may reach past the window edge.
                const int cx = s.w / 2 + offset(rng), cy = s.h / 2 + offset(rng), d = half(rng);
                scene->AreaZoom(cx - d, cy - d, cx + d, cy + d);
                const WqVector3D l = Camera()->GetLookAtPosition();
                double wx, wy, wz;
                gluProject(l.x, l.y, l.z, mv, pj, vp, &wx, &wy, &wz);
                EXPECT_NEAR(wx, cx, 1e-4);
                // AreaZoom takes y counting down from the top, while gluProject counts up from the
                // bottom, hence s.h - cy.
                EXPECT_NEAR(wy, s.h - cy, 1e-4);
                // Counts views whose look-at point landed at the box's depth; views where the
                // centre pixel misses the box are not counted.
                onPart += std::fabs((l - Centre(box)).Dot(e)) < 1e-9 ? 1 : 0;
            }
            EXPECT_GT(onPart, 10) << "the part found under the centre in most views";
        }
        // The scene is dropped before the window is reopened at the next size.
        scene.reset();
    }
}

TEST_F(SceneFit, ShiftCamera)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    Box("box", root, {0, 0, 0}, 2.0);
    model.UpdatePlacements();
    Open(root, 64, 64);
    // Direct 0 and zenith 90 put the eye orientation on +z, as asserted, so a shift's z part lies
    // along the view axis.
    scene->ChangeViewPoint(0.0f, 90.0f, false);
    ASSERT_NEAR(Camera()->GetEyeOrientation().z, 1.0, 1e-12);
    const double eye = Vp().GetEyeDistance(), far = Vp().GetFarClip();
    const WqVector3D eyePos = Camera()->GetEyePosition(), at = Camera()->GetLookAtPosition();
    WqVector3D side(1, 0, 0);
    ClearLog();
    // A shift with no part along the view axis is refused: false, the same eye distance and no
    // frame.
    EXPECT_FALSE(scene->ShiftCamera(side, true));
    EXPECT_EQ(Vp().GetEyeDistance(), eye);
    EXPECT_EQ(Swaps(), 0);
    WqVector3D towards(0.5, 0, -5);
    // The x part of this shift is dropped: the eye moves 5 along z only, eye distance and far clip
    // each grow by 5 and the look-at point stays.
    EXPECT_TRUE(scene->ShiftCamera(towards, true));
    EXPECT_EQ(Swaps(), 1);
    EXPECT_DOUBLE_EQ(Vp().GetEyeDistance(), eye + 5);
    EXPECT_DOUBLE_EQ(Vp().GetFarClip(), far + 5);
    EXPECT_NEAR(Camera()->GetEyePosition().z, eyePos.z - 5, 1e-12);
    EXPECT_NEAR(Camera()->GetEyePosition().x, eyePos.x, 1e-12);
    EXPECT_EQ(Camera()->GetLookAtPosition(), at);
}

TEST_F(SceneFit, WithoutAContextNothingMoves)
{
    // A scene with a root but no GL context and no camera, so every view change below has nothing
    // to act on.
    KytScene bare;
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    bare.SetRootLink(root);
    WqVector3D p(1, 2, 3);
    bare.FlyTo(root, true);
    EXPECT_FALSE(bare.JumpPoint(p, 1, 1.0));
    EXPECT_FALSE(bare.ShiftCamera(p, true));
    bare.AreaZoom(0, 0, 10, 10);
    // The radius is still 1000, the value the fresh viewport holds.
    EXPECT_EQ(bare.GetViewPort()->GetViewRadius(), 1000.0);
    // No camera: no view plane.
    EXPECT_EQ(bare.Point2Vector(3, 4), WqVector3D(0, 0, 0));
    // A camera but no context: a perspective view has no matrices to read.
    WqVector3D at(5, 6, 7);
    bare.GetViewPort()->AddCamera(new KytCamera("c", at, 45.0f, 54.0f));
    bare.GetViewPort()->SetProjectionMode(PROJECT_PERSPECTIVE);
    // Without matrices, Point2Vector returns the camera's look-at point, or the given base point
    // when one is passed.
    EXPECT_EQ(bare.Point2Vector(3, 4), at);
    EXPECT_EQ(bare.Point2Vector(3, 4, p), p);
    bare.FlyTo(root, true);
    EXPECT_FALSE(bare.JumpPoint(p, 0, 1.0));
    EXPECT_FALSE(bare.ShiftCamera(p, false));
    EXPECT_EQ(bare.GetActiveCamera()->GetLookAtPosition(), at);
}

}  // namespace
}  // namespace scene_test

namespace scene_test {
namespace {

// ---------------------------------------------------------------------------------------------
// Window points and fitting on pixels

struct Shot {
    int w, h;
};

class SceneWindow : public SceneFit {
protected:
    // Lit pixels as distances from the window centre.
    std::vector<double> LitRadii()
    {
        Frame();
        std::vector<float> rgb(static_cast<size_t>(width) * height * 3);
        glReadPixels(0, 0, width, height, GL_RGB, GL_FLOAT, rgb.data());
        std::vector<double> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                // Distance from the window centre to the pixel's centre: in a 64 by 64 window
                // pixel (0, 0) gives hypot(-31.5, -31.5), about 44.5. The threshold is lower than
                // Centroid's 0.05, so dimly lit edges count too.
                if (p[0] + p[1] + p[2] > 0.02f)
                    out.push_back(std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0));
            }
        return out;
    }
};

TEST_F(SceneWindow, WindowPointsRoundTripThroughTheScenesMatrices)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* box = Box("box", root, {0, 0, 0}, 2.0);
    model.UpdatePlacements();
    std::mt19937 rng(28);
    std::uniform_real_distribution<double> pos(-20, 20), dir(0, 360), zen(10, 170), rad(0.5, 30);
    const Shot shots[] = {{32, 64}, {64, 64}, {128, 64}};
    for (const Shot& s : shots) {
        Open(root, s.w, s.h);
        for (bool parallel : {true, false}) {
            scene->ChangeViewType(parallel ? PROJECT_PARALLEL : PROJECT_PERSPECTIVE);
            for (int k = 0; k < 12; ++k) {
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " " << parallel << " " << k);
                Vp().SetViewRadius(rad(rng));
                WqVector3D at{pos(rng), pos(rng), pos(rng)};
                const auto direction = static_cast<float>(dir(rng));
                const auto zenith = static_cast<float>(zen(rng));
                scene->ChangeViewPoint(direction, zenith, at, false);
                double mv[16], pj[16];
                int vp[4];
                glGetDoublev(GL_MODELVIEW_MATRIX, mv);
                glGetDoublev(GL_PROJECTION_MATRIX, pj);
                glGetIntegerv(GL_VIEWPORT, vp);
                // A random pixel in window coordinates, with y counting down from the top as
                // Point2Vector takes it.
                const int x = static_cast<int>(rng() % s.w), y = static_cast<int>(rng() % s.h);
                // The driver keeps its matrices in single precision: the orthographic
                // point, computed in double from the camera, meets them within a few
                // millionths of a pixel.
                const double tol = parallel ? 5e-5 : 1e-6;
                double wx, wy, wz, dz;
                // dz is the window depth of the look-at point; Point2Vector(x, y) must land on the
                // pixel at that same depth.
                gluProject(at.x, at.y, at.z, mv, pj, vp, &wx, &wy, &dz);
                const WqVector3D p = scene->Point2Vector(x, y);
                gluProject(p.x, p.y, p.z, mv, pj, vp, &wx, &wy, &wz);
                EXPECT_NEAR(wx, x, tol);
                EXPECT_NEAR(wy, s.h - y, tol);
                EXPECT_NEAR(wz, dz, tol);
                WqVector3D base{pos(rng), pos(rng), pos(rng)};
                // With a base point, the result must instead land on the pixel at the base point's
                // depth.
                gluProject(base.x, base.y, base.z, mv, pj, vp, &wx, &wy, &dz);
                const WqVector3D q = scene->Point2Vector(x, y, base);
                gluProject(q.x, q.y, q.z, mv, pj, vp, &wx, &wy, &wz);
                EXPECT_NEAR(wx, x, tol);
                EXPECT_NEAR(wy, s.h - y, tol);
                EXPECT_NEAR(wz, dz, tol);
                if (parallel) {
                    // Takes one triangle of the box's mesh per view, chosen by k so successive
                    // views use different faces.
                    const KytShapeRep* rep = box->pShape->GetRep();
                    const KytTriangle& t = rep->GetTriangles()[k % rep->GetTriangleCount()];
                    const WqVector3D f = scene->Point2FacePoint(x, y, box, &t);
                    const WqVector3D v0(t.pVertex[0]->x, t.pVertex[0]->y, t.pVertex[0]->z);
                    const WqVector3D n(t.pFaceNormal->x, t.pFaceNormal->y, t.pFaceNormal->z);
                    // Faces seen nearly edge-on are skipped, since the pixel's ray then runs
                    // almost inside their plane; otherwise the returned point must lie on the
                    // plane of the triangle, whose first vertex is moved to absolute coordinates.
                    if (std::fabs(n.Dot(Camera()->GetEyeOrientation())) > 1e-3) {
                        EXPECT_NEAR(n.Dot(f - box->mech.GetAbsPos(v0)), 0.0, 1e-6);
                    }
                }
            }
        }
        scene.reset();
    }
}

TEST_F(SceneWindow, FittedPartsStayInsideTheInscribedCircle)
{
    KytBuild::SampleMachine(model);
    // Linear search of the sample model by name; an absent name gives null, which the assertion
    // turns into a failure naming the link.
    auto find = [&](const char* name) -> KytLink* {
        for (const auto& l : model.Links())
            if (l->name == name)
                return l.get();
        return nullptr;
    };
    struct Angle {
        float direct, zenith;
    };
    const Angle angles[] = {{45, 54}, {0, 90}, {120, 30}, {200, 70}};
    const Shot shots[] = {{64, 64}, {96, 48}, {48, 96}};
    for (const char* name : {"plate", "shaftA", "panel", "lamp", "solid64"}) {
        KytLink* root = find(name);
        ASSERT_NE(root, nullptr) << name;
        for (const Shot& s : shots) {
            Open(root, s.w, s.h);
            for (const Angle& a : angles) {
                SCOPED_TRACE(testing::Message() << name << " " << s.w << "x" << s.h << " "
                                                << a.direct << "/" << a.zenith);
                scene->ChangeViewPoint(a.direct, a.zenith, false);
                scene->FitView(true);
                const std::vector<double> radii = LitRadii();
                ASSERT_FALSE(radii.empty());
                // Every lit pixel must lie within half the shorter side plus one pixel of the
                // centre, and the farthest at least 15% of that half, so the fit neither clips nor
                // shrinks the part. In 96 by 48 the limit is 24: nothing past 25, something past
                // 3.6.
                const double limit = std::min(s.w, s.h) / 2.0;
                EXPECT_LE(*std::max_element(radii.begin(), radii.end()), limit + 1.0);
                EXPECT_GE(*std::max_element(radii.begin(), radii.end()), 0.15 * limit);
            }
            scene.reset();
        }
    }
    // In perspective the field of view is narrower than the bounding sphere seen from the eye,
    // so deep parts may overhang a little: the plate faces the eye.
    for (const Shot& s : shots) {
        SCOPED_TRACE(testing::Message() << "perspective " << s.w << "x" << s.h);
        Open(find("plate"), s.w, s.h);
        scene->ChangeViewType(PROJECT_PERSPECTIVE);
        scene->ChangeViewPoint(0.0f, 90.0f, false);
        scene->FitView(true);
        const std::vector<double> radii = LitRadii();
        ASSERT_FALSE(radii.empty());
        const double limit = std::min(s.w, s.h) / 2.0;
        EXPECT_LE(*std::max_element(radii.begin(), radii.end()), limit + 1.0);
        EXPECT_GE(*std::max_element(radii.begin(), radii.end()), 0.15 * limit);
        scene.reset();
    }
}

// A fitted view shows every part whatever the model's size: in perspective the near plane
// must lie in front of the fitted model, which for a model of a few units is nearer the eye
// than a fixed distance. Each part is drawn alone, on the view fitted to all four.
TEST_F(SceneWindow, FittedPerspectiveViewDrawsEveryPartAtAnySize)
{
    struct Angle {
        float direct, zenith;
    };
    // Sizes from 0.01 to 10000 units, each with its own model, so every fit starts from a fresh
    // tree and window.
    for (const double size : {0.01, 0.1, 1.0, 3.0, 10.0, 100.0, 1000.0, 10000.0}) {
        KytModel tree;
        KytLink* root = tree.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        auto box = [&](const char* name, WqVector3D at, uint16_t colour) {
            return KytBuild::AddBox(tree, name, root, at, size, size, size, colour);
        };
        // Four cubes of the given size, one at the origin and one three sizes along each axis,
        // each in its own colour.
        const std::vector<KytLink*> parts = {box("a", {0, 0, 0}, 0), box("b", {3 * size, 0, 0}, 1),
                                             box("c", {0, 3 * size, 0}, 2),
                                             box("d", {0, 0, 3 * size}, 3)};
        tree.UpdatePlacements();
        Open(root, 64, 48);
        scene->ChangeViewType(PROJECT_PERSPECTIVE);
        for (const Angle a : {Angle{45, 54}, Angle{200, 70}}) {
            scene->ChangeViewPoint(a.direct, a.zenith, false);
            scene->FitView(false);
            for (KytLink* shown : parts) {
                SCOPED_TRACE(testing::Message() << "size " << size << " view " << a.direct
                                                << " part " << shown->name);
                for (KytLink* part : parts)
                    part->visual.uVisible = part == shown ? 1 : 0;
                EXPECT_GT(LitRadii().size(), 4u);
            }
            for (KytLink* part : parts)
                part->visual.uVisible = 1;
        }
        scene.reset();
    }
}

}  // namespace
}  // namespace scene_test
