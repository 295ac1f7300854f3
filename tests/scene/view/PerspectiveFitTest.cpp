// A view fitted to its parts shows every corner of every part it keeps, in either projection:
// random trees of rotated boxes, fitted by a preview and by a plain view, their corners
// projected through the matrices the fit leaves loaded.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytPreViewScene.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/SceneFixture.h"

namespace {

using scene_test::SceneFixture;

class PerspectiveFitTest : public SceneFixture {};

// A tree of 1 to 8 boxes of random size, place and turn; some of another kind (a preview does
// not keep them), some marked as targets.
KytLink* RandomTree(KytModel& model, std::mt19937& rng)
{
    std::uniform_real_distribution<double> pos(-6.0, 6.0), size(0.05, 4.0), unit(-1.0, 1.0),
        angle(0.0, 6.283185307179586);
    const int count = 1 + static_cast<int>(rng() % 8);
    std::vector<KytLink*> links;
    for (int i = 0; i < count; ++i) {
        KytLink* parent = links.empty() ? nullptr : links[rng() % links.size()];
        KytLink* link = KytBuild::AddBox(model, ("p" + std::to_string(i)).c_str(), parent,
                                         {pos(rng), pos(rng), pos(rng)}, size(rng), size(rng), size(rng));
        WqVector3D axis(unit(rng), unit(rng), unit(rng));
        if (axis.Normarize()) {
            const double a = angle(rng);
            link->referMech.mRot.MakeRotMatrix(std::cos(a), std::sin(a), axis);
        }
        if (i > 0 && rng() % 5 == 0)
            link->nType = KYT_LINK_SOLIDPART;
        link->bTarget = rng() % 3 == 0;
        links.push_back(link);
    }
    model.UpdatePlacements();
    return links.front();
}

// The links a walk from `link` keeps: visible, with a shape of a kind in the mask, and (when
// only targets count) a target or below one; the first link of the walk always counts.
void Kept(KytLink* link, bool targetOnly, int mask, bool first, std::vector<KytLink*>& out)
{
    for (; link; link = first ? nullptr : link->GetNext()) {
        bool below = targetOnly;
        if (first || !targetOnly || link->bTarget) {
            if (!link->IsVisible())
                continue;
            if (link->bTarget)
                below = false;
            if ((link->nType & mask) && link->pShape)
                out.push_back(link);
        }
        Kept(link->GetChild(), below, mask, false, out);
    }
}

struct Reach {
    // How far the farthest corner lies outside the window, in pixels (negative: how near the
    // nearest edge the corners come).
    double outside = -1e300;
    // Corners at or behind the near plane (or beyond the far plane).
    int clipped = 0;
};

// Every box corner of the kept links through the matrices now loaded, against a window of
// width x height.
Reach Project(const std::vector<KytLink*>& links, int width, int height)
{
    double p[16], m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    Reach reach;
    for (const KytLink* link : links) {
        const KytShapeRep& rep = *link->pShape->pRep;
        for (int c = 0; c < 8; ++c) {
            const WqVector3D local((c & 1) ? rep.boxMax.x : rep.boxMin.x, (c & 2) ? rep.boxMax.y : rep.boxMin.y,
                                   (c & 4) ? rep.boxMax.z : rep.boxMin.z);
            const WqVector3D w = link->mech.GetAbsPos(local);
            double eye[4], clip[4];
            for (int i = 0; i < 4; ++i)
                eye[i] = m[i] * w.x + m[4 + i] * w.y + m[8 + i] * w.z + m[12 + i];
            for (int i = 0; i < 4; ++i)
                clip[i] = p[i] * eye[0] + p[4 + i] * eye[1] + p[8 + i] * eye[2] + p[12 + i] * eye[3];
            if (!(clip[3] > 0.0) || std::fabs(clip[2]) > clip[3]) {
                ++reach.clipped;
                continue;
            }
            const double x = (clip[0] / clip[3] + 1.0) * 0.5 * width;
            const double y = (clip[1] / clip[3] + 1.0) * 0.5 * height;
            reach.outside = std::max({reach.outside, -x, x - width, -y, y - height});
        }
    }
    return reach;
}

struct Fitted {
    Reach reach;
    double radius = 0.0, eye = 0.0, far = 0.0;
    WqVector3D lookAt;
};

Fitted Fit(KytScene& scene, const std::vector<KytLink*>& kept, int width, int height)
{
    scene.FitView(false);
    Fitted f;
    f.reach = Project(kept, width, height);
    const KytViewPort* vp = scene.GetViewPort();
    f.radius = vp->GetViewRadius();
    f.eye = vp->GetEyeDistance();
    f.far = vp->GetFarClip();
    f.lookAt = vp->GetActiveCamera()->GetLookAtPosition();
    return f;
}

// In perspective every kept corner projects inside the window and in front of the near plane,
// previews and plain views alike, square windows and windows wider or taller than high, and
// after the preview fits its depth range again, and when a view fitted in parallel is switched
// to perspective. In
// parallel the fit is as it always was: the half diagonal of the kept box as radius, the eye
// that many times the distance rate off, the far plane at the far rate beyond it, the box
// centre looked at; nothing outside there either; and a view switched to perspective and back
// is that fit again.
TEST_F(PerspectiveFitTest, FittedViewsHoldEveryKeptCornerInTheWindow)
{
    std::mt19937 rng(20261215);
    struct Window {
        int width, height;
    };
    const Window windows[] = {{200, 200}, {240, 120}, {120, 240}};
    // One preview and one plain view a window shape, shown each tree in turn (the trees stay
    // while the views do).
    std::vector<std::unique_ptr<KytModel>> models;
    std::unique_ptr<KytScene> views[3][2];
    int trees = 0;
    for (int round = 0; round < 54; ++round) {
        const Window win = windows[round % 3];
        models.push_back(std::make_unique<KytModel>());
        KytLink* root = RandomTree(*models.back(), rng);
        const bool targetOnly = rng() % 2 == 0;
        const float direct = static_cast<float>(rng() % 360), zenith = static_cast<float>(5 + rng() % 170);
        for (int kind = 0; kind < 2; ++kind) {
            std::unique_ptr<KytScene>& scene = views[round % 3][kind];
            std::vector<KytLink*> kept;
            if (kind == 0)
                Kept(root, targetOnly, 2, true, kept);
            else
                Kept(root, false, -1, true, kept);
            if (kept.empty())
                continue;
            if (!scene) {
                if (kind == 0)
                    scene = std::make_unique<KytPreViewScene>(root, "Preview");
                else
                    scene = std::make_unique<KytScene>(root, "View");
                ASSERT_TRUE(scene->Create(NewOgl(win.width, win.height), win.width, win.height));
            }
            if (auto* preview = dynamic_cast<KytPreViewScene*>(scene.get())) {
                preview->ChangePart(root);
                preview->SetTargetOnly(targetOnly);
            } else {
                scene->SetRootLink(root);
            }
            scene->ChangeViewType(PROJECT_PARALLEL);
            scene->ChangeViewPoint(direct, zenith, false);
            WqVector3D min(1e300, 1e300, 1e300), max(-1e300, -1e300, -1e300);
            for (KytLink* link : kept)
                link->GetSingleBoundingBox(&min, &max);
            const std::string what = std::string(kind == 0 ? "preview" : "view") + " round " +
                                     std::to_string(round) + " " + std::to_string(win.width) + "x" +
                                     std::to_string(win.height);

            const Fitted parallel = Fit(*scene, kept, win.width, win.height);
            const double r = (max - min).Length() / 2;
            const double rate = scene->GetViewPort()->GetDistanceRate();
            EXPECT_DOUBLE_EQ(parallel.radius, r) << what;
            EXPECT_DOUBLE_EQ(parallel.eye, r * rate) << what;
            EXPECT_DOUBLE_EQ(parallel.far, r * rate * KytViewPort::lfFarRate) << what;
            EXPECT_NEAR((parallel.lookAt - (min + max) * 0.5).Length(), 0.0, 1e-9 * (1.0 + r)) << what;
            EXPECT_EQ(parallel.reach.clipped, 0) << what;
            EXPECT_LE(parallel.reach.outside, 1e-6) << what;

            // Switched to perspective without fitting again: the view holds what it showed.
            ASSERT_TRUE(scene->ChangeViewType(PROJECT_PERSPECTIVE));
            const Reach switched = Project(kept, win.width, win.height);
            EXPECT_EQ(switched.clipped, 0) << what;
            EXPECT_LE(switched.outside, 1e-6) << what;
            const Fitted perspective = Fit(*scene, kept, win.width, win.height);
            EXPECT_EQ(perspective.reach.clipped, 0) << what;
            EXPECT_LE(perspective.reach.outside, 1e-6) << what;
            EXPECT_NEAR((perspective.lookAt - parallel.lookAt).Length(), 0.0, 1e-9 * (1.0 + r)) << what;
            // The depth range fitted again round the same box keeps the eye where the fit put it.
            scene->CheckZClip();
            const Reach again = Project(kept, win.width, win.height);
            EXPECT_EQ(again.clipped, 0) << what;
            EXPECT_LE(again.outside, 1e-6) << what;
            // And back in parallel the view is the parallel fit's again.
            ASSERT_TRUE(scene->ChangeViewType(PROJECT_PARALLEL));
            const KytViewPort* vp = scene->GetViewPort();
            EXPECT_NEAR(vp->GetViewRadius(), parallel.radius, 1e-12 * parallel.radius) << what;
            EXPECT_NEAR(vp->GetEyeDistance(), parallel.eye, 1e-12 * parallel.eye) << what;
            EXPECT_NEAR(vp->GetFarClip(), parallel.far, 1e-12 * parallel.far) << what;
            ++trees;
        }
    }
    EXPECT_GT(trees, 80);
}

// The unit cube a preview shows, in perspective: within the window, none of it cut by the near
// plane, and the whole window used (it fills the narrower side, as in parallel).
TEST_F(PerspectiveFitTest, APreviewOfOneCubeInPerspectiveShowsItWhole)
{
    KytModel model;
    KytLink* cube = KytBuild::AddBox(model, "cube", nullptr, {0, 0, 0}, 1, 1, 1);
    model.UpdatePlacements();
    KytPreViewScene scene(cube, "Preview");
    ASSERT_TRUE(scene.Create(NewOgl(200, 200), 200, 200));
    ASSERT_TRUE(scene.ChangeViewType(PROJECT_PERSPECTIVE));
    const Fitted fitted = Fit(scene, {cube}, 200, 200);
    EXPECT_EQ(fitted.reach.clipped, 0);
    EXPECT_LE(fitted.reach.outside, 1e-6);
    EXPECT_GT(fitted.reach.outside, -60.0);
}

} // namespace
