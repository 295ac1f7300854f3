// Picking against an independent CPU ray cast through the pick region's centre.

#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "scene/annotation/KytEdge.h"
#include "scene/annotation/AxisRotation.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace scene_test {
namespace {

// One triangle of a captured part: the owning link and the mesh triangle (so picks can be compared
// by pointer), its three vertices in world coordinates, and their gluProject window coordinates
// with y counted from the bottom.
struct WorldTri {
    const KytLink* link;
    const KytTriangle* tri;
    WqVector3D w[3];
    double sx[3], sy[3];
};

// Distance from p to segment ab. The projection parameter t of p onto the line is clamped to [0,
// 1] so the nearest point stays on the segment, and a zero-length segment (l2 == 0) uses t = 0,
// the distance to a. Example with a (0, 0), b (2, 0): p (0, 1) gives t = 0 and distance 1; p (3,
// 1) gives t = 1.5, clamped to 1, and distance hypot(1, 1).
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Distance in pixels from a window point to the triangle's projection (0 inside).
double ScreenDistance(const WorldTri& t, double px, double py)
{
    // Each s[k] is the 2D cross product of edge k to j with the vector from vertex k to the point;
    // its sign tells which side of that edge the point lies on.
    double s[3];
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        s[k] = (t.sx[j] - t.sx[k]) * (py - t.sy[k]) - (t.sy[j] - t.sy[k]) * (px - t.sx[k]);
    }
    // All three signs alike, zeros allowed, means inside or on the border whichever way the
    // projection winds, so front- and back-facing triangles are treated alike.
    if ((s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0))
        return 0.0;
    // Outside: the distance to the nearest of the three edges.
    double d = DBL_MAX;
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        d = std::min(d, SegmentDistance(px, py, t.sx[k], t.sy[k], t.sx[j], t.sy[j]));
    }
    return d;
}

// Distance to the nearest edge of the projection whether the point lies inside or not; Cast calls
// a hit unclear when this is under 2 pixels.
double EdgeDistance(const WorldTri& t, double px, double py)
{
    double d = DBL_MAX;
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        d = std::min(d, SegmentDistance(px, py, t.sx[k], t.sy[k], t.sx[j], t.sy[j]));
    }
    return d;
}

// Ray parameter of the hit with the triangle, or a negative value.
double RayHit(const WorldTri& t, const WqVector3D& o, const WqVector3D& d)
{
    // Möller-Trumbore intersection: u and v are the barycentric coordinates of the hit and the
    // result is t with o + t·d on the triangle. A determinant under 1e-14 in size means the ray
    // runs along the plane and counts as no hit. A triangle behind o yields a negative t, which
    // Cast rejects through h >= 0.
    const WqVector3D e1 = t.w[1] - t.w[0], e2 = t.w[2] - t.w[0];
    const WqVector3D p = d.Cross(e2);
    const double det = e1.Dot(p);
    if (std::fabs(det) < 1e-14)
        return -1;
    const WqVector3D s = o - t.w[0];
    const double u = s.Dot(p) / det;
    if (u < 0 || u > 1)
        return -1;
    const WqVector3D q = s.Cross(e1);
    const double v = d.Dot(q) / det;
    if (v < 0 || u + v > 1)
        return -1;
    return e2.Dot(q) / det;
}

// Depth along the ray of the triangle's plane (its nearest vertex when seen edge-on).
double PlaneDepth(const WorldTri& t, const WqVector3D& o, const WqVector3D& d)
{
    // n is the unnormalised plane normal, so the edge-on threshold is scaled by its length and
    // does not depend on the triangle's size. Otherwise the result is where the ray meets the
    // whole plane, not bounded by the edges, so Cast can weigh triangles near the point that the
    // ray itself misses.
    const WqVector3D n = (t.w[1] - t.w[0]).Cross(t.w[2] - t.w[0]);
    const double nd = n.Dot(d);
    if (std::fabs(nd) < 1e-9 * n.Length())
        return std::min({(t.w[0] - o).Dot(d), (t.w[1] - o).Dot(d), (t.w[2] - o).Dot(d)});
    return n.Dot(t.w[0] - o) / nd;
}

// Fixture that builds a fixed scene, records the GL matrices of a frame and every part's
// triangles, and answers for a window point what a pick should find by casting a ray on the CPU;
// tests compare scene->Pick, Pick2 and GetFacePoint with that answer. Cast and the samplers read
// only what Capture stored, so Capture must run again after any change to the parts or the view.
class PickOracle : public PartTreeFixture {
protected:
    // Parts of about `k` units; a perspective view needs them well past its near plane.
    void Build(double k = 1.0, bool perspective = false)
    {
        // Fixed seeds give the same scene on every run: seven parts cycling box, plate with a hole
        // and cylinder, with sizes and positions scaled by k.
        std::mt19937 rng(2024);
        std::uniform_real_distribution<double> pos(-2.2, 2.2), unit(-1, 1), ang(0, 6.283);
        KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        for (int i = 0; i < 7; ++i) {
            std::unique_ptr<KytShapeRep> rep;
            switch (i % 3) {
            // Box length grows by 0.2·k with i: part 0 is 1.5k long, part 3 is 2.1k and part 6 is
            // 2.7k.
            case 0: rep = KytBuild::BoxRep((1.5 + i * 0.2) * k, 1.8 * k, 1.2 * k); break;
            case 1: rep = KytBuild::PlateWithHoleRep(2.5 * k, 0.4 * k, 0.6 * k, 8); break;
            default: rep = KytBuild::CylinderRep(0.9 * k, 2.0 * k, 8); break;
            }
            KytLink* l = model.AddLink(("part" + std::to_string(i)).c_str(), root, KYT_LINK_PART);
            model.SetShape(l, model.AddShape(std::move(rep)));
            // Drawn one by one, last coordinate first: the order in which a constructor's
            // arguments are evaluated differs between compilers, and with it the scene.
            const double az = unit(rng), ay = unit(rng), ax = unit(rng);
            WqVector3D axis(ax, ay, az);
            axis = axis * (1.0 / axis.Length());
            // The axis is made a unit vector before it is handed to MakeAxisRotMatrix with an
            // angle in [0, 6.283).
            MakeAxisRotMatrix(ang(rng), axis, l->referMech.mRot);
            const double pz = pos(rng), py = pos(rng), px = pos(rng);
            // x and y come from [-2.2, 2.2]·k, z from half that range.
            l->referMech.vPos = WqVector3D(px, py, pz * 0.5) * k;
            // Each part's colour is its index.
            l->uColor = static_cast<uint16_t>(i);
            parts.push_back(l);
        }
        // Part 3 is a box (3 % 3 == 0) drawn at alpha 0.4; the first test picks with and without
        // pick alpha to include or leave out this part.
        parts[3]->visual.uTransparent = 1;
        parts[3]->fAlpha = 0.4f;
        transparent = parts[3];
        // Placements are updated after every referMech change and before the scene is opened and
        // captured.
        model.UpdatePlacements();
        Open(root, 192, 192);
        if (perspective) {
            // The perspective view is fitted again after the projection type changes.
            scene->ChangeViewType(PROJECT_PERSPECTIVE);
            scene->FitView(false);
        }
        Contents().bContributionOn = false;
        Capture();
    }

    // The matrices of a frame and every part's triangles in the world and on the window.
    void Capture()
    {
        // tris is rebuilt from scratch, and the matrices are read right after Frame(), so Cast's
        // gluUnProject works with the same transforms as the drawn picture.
        tris.clear();
        Frame();
        glGetDoublev(GL_MODELVIEW_MATRIX, model_);
        glGetDoublev(GL_PROJECTION_MATRIX, proj_);
        glGetIntegerv(GL_VIEWPORT, vp_);
        for (const KytLink* l : parts) {
            const KytShapeRep* rep = l->pShape->GetRep();
            for (const KytTriangle& t : rep->aTriangle) {
                // The pointer into rep->aTriangle is kept, so the shape must stay as it is while
                // tris is in use.
                WorldTri w{l, &t, {}, {}, {}};
                for (int k = 0; k < 3; ++k) {
                    const KytPoint& v = *t.pVertex[k];
                    // Vertices go to world coordinates through the link's placement before they
                    // are projected.
                    w.w[k] = l->mech.GetAbsPos(WqVector3D(v.x, v.y, v.z));
                    double z;
                    gluProject(w.w[k].x, w.w[k].y, w.w[k].z, model_, proj_, vp_, &w.sx[k],
                               &w.sy[k], &z);
                }
                tris.push_back(w);
                // The extent is kept in window rows from the top (vp_[3] - sy), the convention
                // Pick and the samplers use.
                for (int k = 0; k < 3; ++k) {
                    lo[0] = std::min(lo[0], w.sx[k]);
                    hi[0] = std::max(hi[0], w.sx[k]);
                    lo[1] = std::min(lo[1], vp_[3] - w.sy[k]);
                    hi[1] = std::max(hi[1], vp_[3] - w.sy[k]);
                }
            }
        }
    }

    // Unclear marks points too near an outline or a competing surface for a pick region and a
    // single ray to be sure to agree; every test skips them.
    enum class Verdict { Hit, Miss, Unclear };
    // The oracle's answer at window point (x, y) over the links `use` accepts.
    template <class Use>
    Verdict Cast(int x, int y, Use use, const WorldTri** hit, WqVector3D* point)
    {
        // x and y are rows from the top as given to Pick, while GL's window y counts from the
        // bottom. The ray runs from the near plane (depth 0) to the far plane (depth 1): parallel
        // to the view axis in a parallel view, and through the eye in a perspective one.
        const double px = x, py = vp_[3] - y;
        WqVector3D o, f;
        gluUnProject(px, py, 0.0, model_, proj_, vp_, &o.x, &o.y, &o.z);
        gluUnProject(px, py, 1.0, model_, proj_, vp_, &f.x, &f.y, &f.z);
        WqVector3D d = f - o;
        // A unit d makes ray parameters world distances, comparable between triangles and with the
        // 1e-2 margin below.
        d = d * (1.0 / d.Length());
        double best = DBL_MAX;
        const WorldTri* nearest = nullptr;
        // Nearest hit over the accepted links; of equal hits the first triangle found is kept.
        for (const WorldTri& t : tris) {
            if (!use(t.link))
                continue;
            const double h = RayHit(t, o, d);
            if (h >= 0 && h < best) {
                best = h;
                nearest = &t;
            }
        }
        // No triangle hit: a miss only if no accepted triangle's projection comes within 2 pixels,
        // since a pick region around the point could still catch one.
        if (!nearest) {
            for (const WorldTri& t : tris)
                if (use(t.link) && ScreenDistance(t, px, py) < 2.0)
                    return Verdict::Unclear;
            return Verdict::Miss;
        }
        // A hit within 2 pixels of the hit triangle's own outline may go to its neighbour.
        if (EdgeDistance(*nearest, px, py) < 2.0)
            return Verdict::Unclear;
        // Any other accepted triangle projected within 2 pixels whose plane lies less than 0.01
        // beyond the hit could win the pick, so the answer is unclear; one hit at exactly best is
        // let through. Example: best 5.0 and another plane at 5.005 gives Unclear.
        const double margin = 1e-2;
        for (const WorldTri& t : tris) {
            if (&t == nearest || !use(t.link) || ScreenDistance(t, px, py) >= 2.0)
                continue;
            if (PlaneDepth(t, o, d) < best + margin && RayHit(t, o, d) != best)
                return Verdict::Unclear;
        }
        *hit = nearest;
        *point = o + d * best;
        return Verdict::Hit;
    }

    // Parts in the order Build made them; transparent is part 3; tris holds every triangle of
    // parts from the last Capture.
    std::vector<KytLink*> parts;
    KytLink* transparent = nullptr;
    std::vector<WorldTri> tris;
    // Column-major GL matrices and the viewport as read by Capture.
    double model_[16], proj_[16];
    GLint vp_[4];
    // Window-coordinate extent of the parts (y from the top), where the samples are taken.
    double lo[2] = {DBL_MAX, DBL_MAX}, hi[2] = {-DBL_MAX, -DBL_MAX};
    int SampleX(std::mt19937& rng) const { return Sample(rng, 0); }
    int SampleY(std::mt19937& rng) const { return Sample(rng, 1); }
    // Uniform integer over the parts' extent on one axis (0 for x, 1 for y from the top), widened
    // by 4 pixels and cut to the window. Example: lo 30.7 and hi 150.2 on x in a 192-wide window
    // give [26, 154].
    int Sample(std::mt19937& rng, int axis) const
    {
        std::uniform_int_distribution<int> d(std::max(0, int(lo[axis]) - 4),
                                             std::min(int(vp_[2 + axis]) - 1, int(hi[axis]) + 4));
        return d(rng);
    }
};

// For each pick-alpha setting, 300 random points: where the oracle is sure, Pick in both strict
// modes must agree on link and triangle, and on hits GetFacePoint must return the ray's hit point
// to within 1e-4.
TEST_F(PickOracle, PickAgreesWithTheRayCast)
{
    Build();
    std::mt19937 rng(99);
    int hits = 0, misses = 0;
    for (int alpha : {1, 0}) {
        KYT_SetPickAlpha(alpha);
        // With pick alpha 0 the oracle leaves out the transparent part.
        auto use = [&](const KytLink* l) { return alpha || l != transparent; };
        for (int i = 0; i < 300; ++i) {
            const int x = SampleX(rng);
            const int y = SampleY(rng);
            const WorldTri* hit = nullptr;
            WqVector3D point;
            const Verdict v = Cast(x, y, use, &hit, &point);
            if (v == Verdict::Unclear)
                continue;
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " at " << x << "," << y);
            for (bool strict : {false, true}) {
                // bStrictPick is static; it is set back to false after each point so later points
                // and tests start with it off.
                KytScene::bStrictPick = strict;
                KytPickData out;
                const bool found = scene->Pick(x, y, &out, false, false);
                if (v == Verdict::Miss) {
                    EXPECT_FALSE(found) << strict;
                    continue;
                }
                // ASSERT leaves the test on a failed pick, so out is never compared while empty.
                ASSERT_TRUE(found) << strict;
                EXPECT_EQ(out.Link, hit->link) << strict;
                EXPECT_EQ(out.Triangle(), hit->tri) << strict;
            }
            KytScene::bStrictPick = false;
            if (v == Verdict::Miss) {
                ++misses;
                continue;
            }
            ++hits;
            KytLink* link = nullptr;
            KytTriangle* tri = nullptr;
            WqVector3D own, normal;
            // GetFacePoint gives the point in the link's own coordinates; GetAbsPos takes it to
            // world coordinates as Capture did with the vertices.
            ASSERT_TRUE(scene->GetFacePoint(x, y, &link, &tri, own, normal));
            const WqVector3D world = link->mech.GetAbsPos(own);
            EXPECT_NEAR((world - point).Length(), 0.0, 1e-4);
        }
    }
    // Restores pick alpha 1 for later tests.
    KYT_SetPickAlpha(1);
    // The lower bounds make sure the samples were not nearly all unclear.
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 20);
}

// A long box beside the line of sight, its length along the view: in perspective one of its
// side faces is in sight, and a ray parallel to the view axis would see that face edge-on and
// take the far end's face behind it.
TEST_F(PickOracle, StrictPerspectivePicksTheSideFaceInSight)
{
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* box = model.AddLink("long", root, KYT_LINK_PART);
    // The larger anchor box takes part in fitting the perspective view and is hidden before the
    // frame is captured.
    model.SetShape(box, model.AddShape(KytBuild::BoxRep(100, 100, 400)));
    KytLink* anchor = model.AddLink("anchor", root, KYT_LINK_PART);
    model.SetShape(anchor, model.AddShape(KytBuild::BoxRep(400, 400, 400)));
    model.UpdatePlacements();
    Open(root, 192, 192);
    scene->ChangeViewType(PROJECT_PERSPECTIVE);
    scene->FitView(false);
    KytCamera* camera = scene->GetActiveCamera();
    WqVector3D view = camera->GetLookAtPosition() - camera->GetEyePosition();
    view = view * (1.0 / view.Length());
    const WqVector3D right = view.Cross(camera->GetViewUpVector());
    ASSERT_TRUE(MakeMatrixZ(view, box->referMech.mRot));
    // right is normalised before scaling, so the box sits 150 units beside the look-at point.
    box->referMech.vPos = camera->GetLookAtPosition() + right * (150.0 / right.Length());
    anchor->visual.uVisible = 0;
    model.UpdatePlacements();
    // Only the long box is captured, so Cast never considers the hidden anchor.
    parts = {box};
    Capture();
    int checked = 0;
    KytScene::bStrictPick = true;
    // Every pixel of the middle row; only oracle hits on faces whose world normal is perpendicular
    // to the view are checked.
    for (int x = 0; x < 192; ++x) {
        const WorldTri* hit = nullptr;
        WqVector3D point;
        if (Cast(x, 96, [](const KytLink*) { return true; }, &hit, &point) != Verdict::Hit)
            continue;
        const KytPoint& n = *hit->tri->pFaceNormal;
        // The face normal is turned into world coordinates with the box's rotation only, as a
        // direction needs no position.
        const WqVector3D wn = box->mech.mRot.Multi(WqVector3D(n.x, n.y, n.z));
        if (std::fabs(wn.Dot(view)) > 1e-6)
            continue;  // not a side face
        SCOPED_TRACE(x);
        ++checked;
        KytPickData out;
        ASSERT_TRUE(scene->Pick(x, 96, &out, false, false));
        EXPECT_EQ(out.Triangle(), hit->tri);
    }
    KytScene::bStrictPick = false;
    EXPECT_GT(checked, 3);
}

// In a perspective view the strict ray runs from the eye through the point.
TEST_F(PickOracle, PerspectivePickAgreesWithTheRayCast)
{
    // k = 100 with a perspective view.
    Build(100.0, true);
    // Build must have left projection type 0.
    ASSERT_EQ(scene->GetProjType(), 0);
    std::mt19937 rng(5);
    int hits = 0;
    auto use = [](const KytLink*) { return true; };
    for (int i = 0; i < 300; ++i) {
        const int x = SampleX(rng);
        const int y = SampleY(rng);
        const WorldTri* hit = nullptr;
        WqVector3D point;
        const Verdict v = Cast(x, y, use, &hit, &point);
        if (v == Verdict::Unclear)
            continue;
        SCOPED_TRACE(testing::Message() << x << "," << y);
        // Only hits count towards the bound; misses are still checked.
        hits += v == Verdict::Hit ? 1 : 0;
        for (bool strict : {false, true}) {
            KytScene::bStrictPick = strict;
            KytPickData out;
            const bool found = scene->Pick(x, y, &out, false, false);
            if (v == Verdict::Miss) {
                EXPECT_FALSE(found) << strict;
                continue;
            }
            ASSERT_TRUE(found) << strict;
            EXPECT_EQ(out.Link, hit->link) << strict;
            EXPECT_EQ(out.Triangle(), hit->tri) << strict;
        }
        KytScene::bStrictPick = false;
    }
    EXPECT_GT(hits, 40);
}

// Parts alternate brass (even index) and steel (odd); Pick2 given &steel must agree with a ray
// cast over the steel parts alone.
TEST_F(PickOracle, MaterialPickAgreesWithTheRayCastOverOneMaterial)
{
    Build();
    UmoMaterial steel, brass;
    // visual lives until the end of the test, since each link keeps a pointer into it.
    std::vector<KytVisualData> visual(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        visual[i] = {i % 2 ? &steel : &brass, true};
        parts[i]->pVisualData = &visual[i];
    }
    std::mt19937 rng(7);
    int hits = 0;
    auto use = [&](const KytLink* l) { return l->pVisualData->pMaterial == &steel; };
    for (int i = 0; i < 300; ++i) {
        const int x = SampleX(rng);
            const int y = SampleY(rng);
        const WorldTri* hit = nullptr;
        WqVector3D point;
        const Verdict v = Cast(x, y, use, &hit, &point);
        if (v == Verdict::Unclear)
            continue;
        SCOPED_TRACE(testing::Message() << x << "," << y);
        KytPickData out;
        const bool found = scene->Pick2(x, y, &out, &steel, false, false, false);
        if (v == Verdict::Miss) {
            EXPECT_FALSE(found);
            continue;
        }
        ++hits;
        ASSERT_TRUE(found);
        EXPECT_EQ(out.Link, hit->link);
        EXPECT_EQ(out.Triangle(), hit->tri);
    }
    EXPECT_GT(hits, 20);
}

// Rectangle selection against the parts' own pixels: each part drawn alone and read back.
class PickAreaOracle : public PickOracle {
protected:
    using Links = std::set<const KytLink*>;

    // Per part, the pixels (from the bottom left) that differ from the empty view's.
    void Masks()
    {
        // Draws once with every part hidden, then once per part alone, reading RGB back each time;
        // a pixel belongs to a part when any channel differs from the empty view by more than 6.
        // All parts are shown again and a frame drawn at the end.
        const int w = vp_[2], h = vp_[3];
        auto read = [&] {
            Frame();
            std::vector<unsigned char> px(size_t(w) * h * 3);
            // Pack alignment 1 keeps rows at exactly w·3 bytes, matching the buffer size.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
            return px;
        };
        for (KytLink* l : parts)
            l->visual.uVisible = 0;
        const std::vector<unsigned char> empty = read();
        // One mask per part, indexed y·w + x from the bottom left.
        masks.assign(parts.size(), std::vector<bool>(size_t(w) * h));
        for (size_t i = 0; i < parts.size(); ++i) {
            parts[i]->visual.uVisible = 1;
            const std::vector<unsigned char> alone = read();
            parts[i]->visual.uVisible = 0;
            for (size_t p = 0; p < masks[i].size(); ++p)
                for (int k = 0; k < 3; ++k)
                    if (std::abs(alone[3 * p + k] - empty[3 * p + k]) > 6)
                        masks[i][p] = true;
        }
        for (KytLink* l : parts)
            l->visual.uVisible = 1;
        Frame();
    }

    // Parts drawn with a pixel centre in [x0, x1] x [y0, y1] (window units from the bottom
    // left) grown by `grow` pixels on every side.
    Links Drawn(double x0, double x1, double y0, double y1, double grow) const
    {
        // Pixel centres x + 0.5 in [lo, hi]: x from ceil(lo - 0.5) to floor(hi - 0.5).
        auto first = [](double lo) { return static_cast<int>(std::max(0.0, std::ceil(lo - 0.5))); };
        auto last = [](double hi, int size) {
            return static_cast<int>(std::min(size - 1.0, std::floor(hi - 0.5)));
        };
        // A part counts if any pixel in the range is set in its mask. Example with x0 10, x1 20:
        // grow -0.5 gives pixels 10 to 19, grow 1.5 gives 8 to 21.
        Links out;
        for (size_t i = 0; i < parts.size(); ++i)
            for (int y = first(y0 - grow); y <= last(y1 + grow, vp_[3]); ++y)
                for (int x = first(x0 - grow); x <= last(x1 + grow, vp_[2]); ++x)
                    if (masks[i][size_t(y) * vp_[2] + x])
                        out.insert(parts[i]);
        return out;
    }

    // The parts a rectangle selects.
    Links Area(int x1, int y1, int x2, int y2)
    {
        // The buffer is read as GL selection records: a name count, two depth words, then the
        // names. A record with at least two names whose first is 1 gives a link through
        // KytPickNames::Lookup of the second name.
        std::vector<unsigned> buf(1 << 14);
        const int hits = scene->PickArea(x1, y1, x2, y2, buf.data(), static_cast<int>(buf.size()));
        EXPECT_GE(hits, 0);
        Links out;
        size_t at = 0;
        // at + 3 <= size stops before a record's header would run past the buffer.
        for (int i = 0; i < hits && at + 3 <= buf.size(); ++i) {
            const unsigned count = buf[at];
            if (count >= 2 && buf[at + 3] == 1)
                out.insert(static_cast<const KytLink*>(KytPickNames::Lookup(buf[at + 4])));
            at += 3 + count;
        }
        return out;
    }

    // Link names joined by spaces, "?" for null, for failure messages.
    static std::string Names(const Links& links)
    {
        std::string text;
        for (const KytLink* l : links)
            text += (l ? l->name : std::string("?")) + " ";
        return text;
    }

    // One mask per part, filled by Masks().
    std::vector<std::vector<bool>> masks;
};

// The region is the rectangle dragged, in any corner order: every part drawn well inside it
// is selected and every part selected is drawn in it or on its border. A click (a rectangle
// under one pixel) selects what a one-pixel pick at the point would.
TEST_F(PickAreaOracle, SelectsTheRectangleDragged)
{
    Build();
    Masks();
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> extent(-60, 60);
    const double h = vp_[3];
    int framed = 0, clicks = 0;
    // 90 rectangles: every third has dx 0, and every sixth also dy 0, which makes a click.
    for (int i = 0; i < 90; ++i) {
        const int x1 = SampleX(rng);
        const int y1 = SampleY(rng);
        int dx = extent(rng);
        const int dy = extent(rng);
        if (i % 3 == 0)
            dx = 0;  // a line, or with dy 0 a click
        const int x2 = x1 + dx;
        const int y2 = i % 6 == 0 ? y1 : y1 + dy;
        SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " to " << x2 << "," << y2);
        const Links got = Area(x1, y1, x2, y2);
        // Swapping the corners, or taking the other diagonal, must select the same set.
        EXPECT_EQ(Area(x2, y2, x1, y1), got);
        EXPECT_EQ(Area(x1, y2, x2, y1), got);
        // In window units from the bottom left; under one pixel the region is the pixel
        // around the point that a pick takes.
        double lx = std::min(x1, x2), hx = std::max(x1, x2);
        // Rows from the top become window y from the bottom, so the larger row is the lower edge.
        // Example: h 192, rows 40 and 70 give ly 122 and hy 152.
        double ly = h - std::max(y1, y2), hy = h - std::min(y1, y2);
        if (hx - lx < 1)
            lx -= 0.5, hx += 0.5;
        if (hy - ly < 1)
            ly -= 0.5, hy += 0.5;
        // inside shrinks the region by half a pixel and near grows it by 1.5, so every part in
        // inside must be selected and every selected part must be in near.
        const Links inside = Drawn(lx, hx, ly, hy, -0.5);
        const Links near = Drawn(lx, hx, ly, hy, 1.5);
        for (const KytLink* l : inside)
            EXPECT_TRUE(got.count(l)) << l->name << " is drawn inside but not selected";
        for (const KytLink* l : got)
            EXPECT_TRUE(near.count(l)) << (l ? l->name : "?") << " is selected but not drawn in "
                                       << Names(near);
        // framed counts rectangles with a part drawn well inside, so the bound checks that the
        // inside rule was really tested.
        framed += inside.empty() ? 0 : 1;
        // A click must select whatever a plain pick at that point finds.
        if (x1 == x2 && y1 == y2) {
            KytPickData out;
            if (scene->Pick(x1, y1, &out, false, false)) {
                ++clicks;
                EXPECT_TRUE(got.count(out.Link)) << out.Link->name << " picked, not selected";
            }
        }
    }
    EXPECT_GT(framed, 30);
    EXPECT_GT(clicks, 3);
}

// Corners anywhere in the int range: the centre and size cannot overflow, a rectangle over the
// whole window selects every part drawn, one beside it selects nothing.
TEST_F(PickAreaOracle, CornersAtTheEndsOfTheIntRange)
{
    Build();
    Masks();
    // all is every part with a pixel anywhere in the window; all seven must be drawn for the cases
    // to mean anything.
    const Links all = Drawn(0, vp_[2], 0, vp_[3], 0);
    ASSERT_EQ(all.size(), parts.size());
    struct Case {
        int x1, y1, x2, y2;
        bool everything;
    };
    // The first two span the whole window in both corner orders; the rest lie wholly beside it, to
    // the right, below, above or to the left.
    const Case cases[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX, true},
                          {INT_MAX, INT_MAX, INT_MIN, INT_MIN, true},
                          {INT_MAX - 1, 5, INT_MAX, 9, false},
                          {INT_MAX, INT_MAX, INT_MAX, INT_MAX, false},
                          {-5, INT_MIN, 3, INT_MIN + 2, false},
                          {INT_MIN, 40, -1, 50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        EXPECT_EQ(Area(c.x1, c.y1, c.x2, c.y2), c.everything ? all : Links());
    }
}

}  // namespace
}  // namespace scene_test
