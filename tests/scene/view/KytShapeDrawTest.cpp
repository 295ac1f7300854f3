/*
 * Tests the drawing of a part's shape by the link contents, inside a window opened by the
 * part-tree fixture. Geometry is checked in GL_FEEDBACK mode: Capture runs a draw call and sorts
 * the returned tokens into polygon counts and line segments, and Project maps part-local points to
 * the same window coordinates for comparison. Colours are checked by rendering full frames and
 * reading pixels back. Selection is checked through GL_SELECT names resolved by the pick-name
 * registry. ShapeDrawTest::OneBox builds a one-box scene. Prepare loads the camera matrices that
 * Capture and Project depend on. Tests that change static state (hidden-line flag, alpha stack,
 * pick mode, part properties) reset it before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "scene/annotation/AuxAxis.h"
#include "scene/annotation/AuxCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/PartTreeFixture.h"

namespace {

using scene_test::PartTreeFixture;
using Rgb = std::array<float, 3>;

// True only when `channel` exceeds each other channel by at least `by`. For example, {0.9, 0.6,
// 0.5} passes for channel 0 because 0.9 ≥ 0.6 + 0.2, while {0.7, 0.6, 0.1} fails because 0.7 <
// 0.8.
bool Dominant(const Rgb& c, int channel, float by = 0.2f)
{
    // Returns false at the first rival channel that comes within `by`, so a tie also fails.
    for (int k = 0; k < 3; ++k)
        if (k != channel && c[channel] < c[k] + by)
            return false;
    return true;
}

// Accepts a grey of any brightness above 0.3 whose channels spread by less than 0.08. For example,
// {0.8, 0.78, 0.75} has a spread of 0.05 and passes.
bool Whiteish(const Rgb& c)
{
    const float lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
    return lo > 0.3f && hi - lo < 0.08f;
}

// Both ends are in feedback window coordinates: x and y in pixels from the lower-left corner, and
// z as depth.
struct Segment {
    float a[3], b[3];
};

// `values` is the raw number of floats GL returned, so zero means the draw sent nothing at all. If
// the buffer overflows, glRenderMode returns a negative count, and `values` is negative with
// nothing sorted.
struct Feedback {
    int polygons = 0;
    std::vector<Segment> lines;
    int values = 0;
};

// Runs `draw` in GL_FEEDBACK (3D window coordinates) and sorts what came back.
template <class Draw> Feedback Capture(Draw&& draw)
{
    // Holds 65536 floats, far more than the one-box tests emit.
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int n = glRenderMode(GL_RENDER);
    Feedback f;
    f.values = n;
    // Walks the tokens in order; each case advances `i` past its own payload so that the next read
    // lands on a token.
    for (int i = 0; i < n;) {
        const int token = static_cast<int>(buffer[i++]);
        switch (token) {
        case GL_POLYGON_TOKEN: {
            const int count = static_cast<int>(buffer[i++]);
            // Polygon vertices are three floats each in GL_3D mode. They are skipped here because
            // only the polygon count is kept.
            i += 3 * count;
            ++f.polygons;
            break;
        }
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: {
            Segment s;
            // A line token carries exactly two vertices of three floats each.
            std::copy(&buffer[i], &buffer[i] + 3, s.a);
            std::copy(&buffer[i + 3], &buffer[i + 3] + 3, s.b);
            f.lines.push_back(s);
            i += 6;
            break;
        }
        // A pass-through token carries a single float.
        case GL_PASS_THROUGH_TOKEN: i += 1; break;
        // The remaining tokens (points, bitmaps, pixel operations) each carry one vertex of three
        // floats.
        default: i += 3; break;
        }
    }
    return f;
}

// Maps a point in `link`'s local frame to window coordinates using whatever matrices GL currently
// holds. It first converts the point to world coordinates with the link's placement, so the loaded
// modelview must be the camera's alone, without the part's transform, as after Prepare or Frame.
std::array<double, 3> Project(const KytLink* link, const KytPoint& p)
{
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    const WqVector3D w = link->mech.GetAbsPos(WqVector3D(p.x, p.y, p.z));
    std::array<double, 3> out{};
    gluProject(w.x, w.y, w.z, mv, pr, vp, &out[0], &out[1], &out[2]);
    return out;
}

class ShapeDrawTest : public PartTreeFixture {
protected:
    // One unit box (colour index `color`) filling the view, seen obliquely.
    KytLink* OneBox(uint16_t color = 1, bool oblique = true)
    {
        // The colour table is installed before the box is built, so that the box's colour index
        // resolves against it.
        KytColor::SetTable(KytBuild::SampleMaterials());
        root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        part = Box("part", root, {0, 0, 0}, 1.0, color);
        // Placements are updated before the scene is opened on `root`.
        model.UpdatePlacements();
        Open(root, 64, 64);
        // Strong ambient light: colours read back close to the materials.
        const float ambient[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        // Room around the part, so its outlines stay inside the window.
        scene->GetViewPort()->SetViewRadius(scene->GetViewPort()->GetViewRadius() * 2.0);
        // The oblique view shows three faces of the box. Without it the camera looks straight at
        // one face, which the manikin test needs for an axis-aligned measure.
        if (oblique) {
            scene->GetViewPort()->ChangeViewPoint(30.0f, 40.0f);
            scene->GetViewPort()->SetCamera();
        }
        return part;
    }
    // The walk's frame set-up without drawing: the camera's matrices stay loaded.
    void Prepare()
    {
        // Camera first, then PreDraw. Tests then call single draw routines directly, with no full
        // frame in between.
        scene->GetViewPort()->SetCamera();
        ASSERT_TRUE(Contents().PreDraw());
    }
    std::vector<Rgb> All()
    {
        // glReadPixels fills rows bottom-up, so pixel (x, y) sits at index y * width + x with y
        // counted from the bottom.
        std::vector<float> px(size_t(width) * height * 3);
        glReadPixels(0, 0, width, height, GL_RGB, GL_FLOAT, px.data());
        std::vector<Rgb> out(size_t(width) * height);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {px[i * 3], px[i * 3 + 1], px[i * 3 + 2]};
        return out;
    }
    // Both are set by OneBox or by the test itself; `part` is the box under test.
    KytLink* root = nullptr;
    KytLink* part = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Geometry through GL_FEEDBACK

TEST_F(ShapeDrawTest, ParallelViewSendsExactlyTheTrianglesFacingTheEye)
{
    OneBox();
    // An arbitrary rotation axis keeps every face off edge-on, so each triangle is clearly front-
    // or back-facing.
    part->mech.mRot.MakeRotMatrix(std::cos(0.7), std::sin(0.7), WqVector3D(1, 2, 3));
    Prepare();
    // With GL's own culling off, feedback reports exactly what DrawShape sends rather than what GL
    // would discard.
    glDisable(GL_CULL_FACE);
    ASSERT_FALSE(scene->GetOgl()->IsDrawBackFace());
    float dir[3];
    // LocalViewDir returns the view direction in the part's own frame, the frame in which the
    // triangle normals are stored.
    Contents().LocalViewDir(part, dir);
    int facing = 0;
    for (const KytTriangle& t : part->pShape->pRep->aTriangle)
        facing += Contents().CheckBackFace(t, dir) ? 0 : 1;
    // A box seen from a general direction shows three faces of two triangles each, so 6 triangles
    // face the eye.
    EXPECT_EQ(facing, 6);
    const Feedback f = Capture([&] { Contents().DrawShape(part); });
    EXPECT_EQ(f.polygons, facing);
    // With back faces drawn, every triangle goes.
    scene->GetOgl()->SetBackFaceMode(true, 0);
    const Feedback all = Capture([&] { Contents().DrawShape(part); });
    EXPECT_EQ(all.polygons, 12);
}

TEST_F(ShapeDrawTest, PerspectiveViewAndCutPartsSendEveryTriangle)
{
    // Large enough that the perspective view's near plane leaves it whole.
    KytColor::SetTable(KytBuild::SampleMaterials());
    root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    // A 100-unit box, using colour index 1.
    part = KytBuild::AddBox(model, "big", root, {0, 0, 0}, 100, 100, 100, 1);
    model.UpdatePlacements();
    Open(root, 64, 64);
    Prepare();
    glDisable(GL_CULL_FACE);
    // With the third argument true, DrawTriangles sends all 12 triangles. With false, it rejects
    // back faces itself and sends fewer.
    EXPECT_EQ(Capture([&] { Contents().DrawTriangles(part, part->pShape, true); }).polygons, 12);
    EXPECT_LT(Capture([&] { Contents().DrawTriangles(part, part->pShape, false); }).polygons, 12);
    // In the parallel view, software rejection applies unless it is asked to be suppressed. After
    // switching to perspective it no longer applies.
    EXPECT_TRUE(Contents().RejectBackFaces(false));
    EXPECT_FALSE(Contents().RejectBackFaces(true));
    scene->ChangeViewType(PROJECT_PERSPECTIVE);
    Prepare();
    EXPECT_FALSE(Contents().RejectBackFaces(false));
}

TEST_F(ShapeDrawTest, MovingViewDrawsOnlyTheLinesOfLinePictures)
{
    OneBox();
    for (DRAWTYPE type : {DRAWTYPE_HIDDENLINE, DRAWTYPE_SHADE_EDGE, DRAWTYPE_ALPHA_EDGE}) {
        SetType(type);
        Prepare();
        // While the view is moving, line pictures send only the 12 box edges and no polygons.
        scene->StartMovingView(true);
        const Feedback moving = Capture([&] { Contents().DrawShape(part); });
        EXPECT_EQ(moving.polygons, 0) << type;
        EXPECT_EQ(moving.lines.size(), 12u) << type;
        // This static flag forces the shape's polygons even during a move. It is cleared at once,
        // since it outlives the test.
        KytLinkContents::bDrawHiddenLinesShape = true;
        EXPECT_GT(Capture([&] { Contents().DrawShape(part); }).polygons, 0) << type;
        KytLinkContents::bDrawHiddenLinesShape = false;
        // After EndMovingView, the polygons return for each of the three types.
        scene->EndMovingView(false, true);
        EXPECT_GT(Capture([&] { Contents().DrawShape(part); }).polygons, 0) << type;
    }
}

TEST_F(ShapeDrawTest, ShapesWithoutEdgeDataDrawNothingInTheLineTypes)
{
    OneBox();
    // Clearing KYT_REP_NEIGHBORS leaves the shape without edge data. Each line type must then emit
    // nothing, not even a token, which is why `values` is checked rather than lines.
    part->pShape->pRep->uFlags &= ~KYT_REP_NEIGHBORS;
    for (DRAWTYPE type : {DRAWTYPE_EDGE, DRAWTYPE_HIDDENLINE, DRAWTYPE_SHADE_EDGE,
                          DRAWTYPE_ALPHA_EDGE}) {
        SetType(type);
        Prepare();
        const Feedback f = Capture([&] { Contents().DrawShape(part); });
        EXPECT_EQ(f.values, 0) << type;
    }
    // Restoring the flag brings the output back.
    part->pShape->pRep->uFlags |= KYT_REP_NEIGHBORS;
    SetType(DRAWTYPE_SHADE_EDGE);
    Prepare();
    EXPECT_GT(Capture([&] { Contents().DrawShape(part); }).values, 0);
}

TEST_F(ShapeDrawTest, EdgePictureDrawsEachHardEdgeOnceAndNoSoftOne)
{
    OneBox();
    SetType(DRAWTYPE_EDGE);
    Prepare();
    const KytShapeRep& rep = *part->pShape->pRep;
    // Independent classification: an edge shared by two triangles whose normals differ is a
    // box edge; the diagonals join coplanar triangles.
    struct Edge {
        KytPoint a, b;
    };
    std::vector<Edge> hard;
    auto same = [](const KytPoint& p, const KytPoint& q) {
        return std::fabs(p.x - q.x) < 1e-6 && std::fabs(p.y - q.y) < 1e-6 &&
               std::fabs(p.z - q.z) < 1e-6;
    };
    // Every unordered pair of triangles is compared. Vertices are matched by position within 1e-6,
    // so that equal corners held as separate points still count as shared.
    for (size_t i = 0; i < rep.aTriangle.size(); ++i)
        for (size_t j = i + 1; j < rep.aTriangle.size(); ++j) {
            const KytTriangle &t = rep.aTriangle[i], &u = rep.aTriangle[j];
            std::vector<KytPoint> shared;
            for (auto* p : t.pVertex)
                for (auto* q : u.pVertex)
                    if (same(*p, *q))
                        shared.push_back(*p);
            const float* n = t.pFaceNormal->fv();
            const float* m = u.pFaceNormal->fv();
            // Perpendicular box faces give a normal dot product of 0, while the two triangles of
            // one face give 1. The 0.9 threshold keeps only real box edges.
            if (shared.size() == 2 && n[0] * m[0] + n[1] * m[1] + n[2] * m[2] < 0.9f)
                hard.push_back({shared[0], shared[1]});
        }
    // Each box edge borders two faces, and in each face only one triangle touches it, so exactly
    // one pair reports it. Twelve entries means no edge was found twice or missed.
    ASSERT_EQ(hard.size(), 12u);
    const Feedback f = Capture([&] { Contents().DrawShape(part); });
    ASSERT_EQ(f.lines.size(), 12u);
    std::vector<int> matched(hard.size(), 0);
    for (const Segment& s : f.lines) {
        for (size_t e = 0; e < hard.size(); ++e) {
            // A match ignores depth and direction and allows 0.05 pixels of error at each end.
            const auto a = Project(part, hard[e].a), b = Project(part, hard[e].b);
            auto near = [](const float* p, const std::array<double, 3>& q) {
                return std::fabs(p[0] - q[0]) < 0.05 && std::fabs(p[1] - q[1]) < 0.05;
            };
            if ((near(s.a, a) && near(s.b, b)) || (near(s.a, b) && near(s.b, a)))
                ++matched[e];
        }
    }
    // A count of 0 means an edge was not drawn; a count of 2 means it was drawn twice.
    for (size_t e = 0; e < hard.size(); ++e)
        EXPECT_EQ(matched[e], 1) << e;
}

TEST_F(ShapeDrawTest, SectionOutlineIsTheAnalyticCut)
{
    OneBox();
    KytLink* clip = model.AddLink("clip", root, KYT_LINK_DATUM);
    // The datum sits at z = 0.1 with the default rotation, giving the plane of the expected
    // square.
    clip->mech.vPos = WqVector3D(0, 0, 0.1);
    Contents().apClipLink[0] = clip;
    Contents().nClipCnt = 1;
    Prepare();
    // Clip parameters are computed after Prepare, once the camera is loaded.
    Contents().CalcClipParameter(true);
    bool cut = false;
    // For a part the plane crosses, CheckClipping returns false and reports the cut through `cut`.
    ASSERT_FALSE(Contents().CheckClipping(part, cut));
    ASSERT_TRUE(cut);
    const Feedback f = Capture([&] {
        glPushMatrix();
        // The section line is drawn in the part's local frame. Its matrix is pushed so the lines
        // land where Project puts the local corners.
        KytOgl::MultMatrix(part->mech);
        Contents().DrawSectionLine(part);
        glPopMatrix();
    });
    // The cut is the square z = 0.1, x and y in [-0.5, 0.5]: four sides.
    const KytPoint corners[4] = {{-0.5f, -0.5f, 0.1f}, {0.5f, -0.5f, 0.1f}, {0.5f, 0.5f, 0.1f},
                                 {-0.5f, 0.5f, 0.1f}};
    double covered[4] = {0, 0, 0, 0};
    for (const Segment& s : f.lines) {
        int side = -1;
        // A segment is assigned to the side whose line both of its ends lie on: within 0.05 pixels
        // across, and within the side's length (plus 0.05) along.
        for (int k = 0; k < 4; ++k) {
            const auto p = Project(part, corners[k]), q = Project(part, corners[(k + 1) % 4]);
            auto onSide = [&](const float* v) {
                const double dx = q[0] - p[0], dy = q[1] - p[1];
                const double len = std::hypot(dx, dy);
                const double cross = ((v[0] - p[0]) * dy - (v[1] - p[1]) * dx) / len;
                const double along = ((v[0] - p[0]) * dx + (v[1] - p[1]) * dy) / len;
                return std::fabs(cross) < 0.05 && along > -0.05 && along < len + 0.05;
            };
            if (onSide(s.a) && onSide(s.b))
                side = k;
        }
        ASSERT_GE(side, 0) << "a segment off the cut";
        // Lengths are summed per side. An uncovered gap or a doubled piece then shows up against
        // the side's projected length.
        covered[side] += std::hypot(s.a[0] - s.b[0], s.a[1] - s.b[1]);
    }
    for (int k = 0; k < 4; ++k) {
        const auto p = Project(part, corners[k]), q = Project(part, corners[(k + 1) % 4]);
        EXPECT_NEAR(covered[k], std::hypot(q[0] - p[0], q[1] - p[1]), 0.1) << k;
    }
}

// Two planes meeting inside the part cut a quarter away. Each plane's outline is the part's
// section on that plane less what the other plane removed: every red pixel of the frame lies
// near that reference, taken from the box's faces and clipped here by plain arithmetic.
TEST_F(ShapeDrawTest, EachSectionOutlineIsClippedByTheOtherPlanes)
{
    // Colour index 3 gives a blue box, so the outlines are the only red pixels.
    OneBox(3);  // blue: only the outlines are red
    KytLink* clips[2] = {model.AddLink("clip1", root, KYT_LINK_DATUM),
                         model.AddLink("clip2", root, KYT_LINK_DATUM)};
    for (KytLink* clip : clips)
        ASSERT_TRUE(scene->AddClipPlane(clip, false));
    // The box's corners in world units, indexed by bits x, y, z.
    WqVector3D lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    // The corners are local. The `corner` helper moves them to world coordinates with the part's
    // placement.
    for (const WqVector3D& c : part->aBoxCorner) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    // Bit 0 picks x, bit 1 picks y and bit 2 picks z from lo or hi. For example, bits 5 gives
    // (hi.x, lo.y, hi.z).
    auto corner = [&](int bits) {
        return part->mech.GetAbsPos(WqVector3D(bits & 1 ? hi.x : lo.x, bits & 2 ? hi.y : lo.y,
                                               bits & 4 ? hi.z : lo.z));
    };
    // Signed distance to plane i, positive on its kept side.
    auto kept = [&](int i, const WqVector3D& p) {
        // The plane's normal is the z column of its rotation. bSectionSide chooses which sign
        // counts as kept.
        const double s = clips[i]->mech.mRot.Column(2).Dot(p - clips[i]->mech.vPos);
        return clips[i]->bSectionSide ? s : -s;
    };
    // A fixed seed makes the 40 plane pairs and views the same on every run.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    int views = 0;
    while (views < 40) {
        for (KytLink* clip : clips) {
            // Each plane passes within 0.15 of the part's origin on every axis, and has a random
            // normal and kept side.
            clip->mech.vPos = part->mech.vPos + WqVector3D(u(rng), u(rng), u(rng)) * 0.15;
            ASSERT_TRUE(MakeMatrixZ(WqVector3D(u(rng), u(rng), u(rng)), clip->mech.mRot));
            clip->bSectionSide = u(rng) > 0.0;
        }
        const WqVector3D n0 = clips[0]->mech.mRot.Column(2), n1 = clips[1]->mech.mRot.Column(2);
        // Pairs closer than about 37° to parallel (|cos| > 0.8) are redrawn, since their cuts
        // barely differ.
        if (std::fabs(n0.Dot(n1)) > 0.8 * n0.Length() * n1.Length())
            continue;
        // A quarter cut: corners on each of the four sides of the two planes.
        int quadrants = 0;
        // Each corner sets the bit numbered kept-by-0 + 2 × kept-by-1. For example, a corner kept
        // only by plane 0 sets bit 1. A value of 15 means the eight corners fill all four
        // quadrants, so a true quarter is removed.
        for (int b = 0; b < 8; ++b)
            quadrants |= 1 << ((kept(0, corner(b)) > 0 ? 1 : 0) + (kept(1, corner(b)) > 0 ? 2 : 0));
        if (quadrants != 15)
            continue;
        ++views;
        SCOPED_TRACE(views);
        // Azimuth is drawn over ±180° and elevation over ±90°.
        scene->GetViewPort()->ChangeViewPoint(angle(rng), angle(rng) / 2);
        scene->GetViewPort()->SetCamera();
        // The matrices are read after the frame, so the reference is projected with the same
        // camera as the pixels.
        Frame();
        GLdouble mv[16], pr[16];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        // Reference: per plane, its crossing of each box face, clipped to the other's kept side.
        std::vector<std::array<double, 4>> reference;
        for (int i = 0; i < 2; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                for (int high = 0; high < 2; ++high) {
                    // The face is perpendicular to `axis` at its low or high end. `a` and `b` are
                    // the bits of the other two axes, and `ring` walks the face's corners in
                    // order. For example, axis 2 with high 1 gives a = 1, b = 2 and ring {4, 5, 7,
                    // 6}.
                    const int a = 1 << ((axis + 1) % 3), b = 1 << ((axis + 2) % 3);
                    const int base = high << axis;
                    const int ring[4] = {base, base | a, base | a | b, base | b};
                    std::vector<WqVector3D> cross;
                    for (int e = 0; e < 4; ++e) {
                        const WqVector3D p = corner(ring[e]), q = corner(ring[(e + 1) % 4]);
                        const double sp = kept(i, p), sq = kept(i, q);
                        // The plane crosses an edge when its end signs differ, at fraction sp /
                        // (sp - sq). For example, sp = 0.2 and sq = -0.6 give 0.25 from p.
                        if ((sp > 0) != (sq > 0))
                            cross.push_back(p + (q - p) * (sp / (sp - sq)));
                    }
                    // A plane crossing a convex face meets exactly two of its edges. Any other
                    // count is skipped.
                    if (cross.size() != 2)
                        continue;
                    double t0 = 0.0, t1 = 1.0;
                    const double k0 = kept(1 - i, cross[0]), k1 = kept(1 - i, cross[1]);
                    // If both ends fall outside the other plane's kept side, the whole chord was
                    // removed. Otherwise the outside end is moved to where the chord meets the
                    // other plane, at t = k0 / (k0 - k1).
                    if (k0 < 0 && k1 < 0)
                        continue;
                    if (k0 < 0)
                        t0 = k0 / (k0 - k1);
                    if (k1 < 0)
                        t1 = k0 / (k0 - k1);
                    const WqVector3D p = cross[0] + (cross[1] - cross[0]) * t0;
                    const WqVector3D q = cross[0] + (cross[1] - cross[0]) * t1;
                    std::array<double, 4> s{};
                    double z = 0;
                    // Depth is discarded. Each reference stores screen x0, y0, x1, y1.
                    gluProject(p.x, p.y, p.z, mv, pr, vp, &s[0], &s[1], &z);
                    gluProject(q.x, q.y, q.z, mv, pr, vp, &s[2], &s[3], &z);
                    reference.push_back(s);
                }
            }
        }
        // Returns the distance from a pixel centre to the nearest reference segment, with the
        // projection clamped to the segment's ends.
        auto distance = [&](double x, double y) {
            double best = 1e9;
            for (const auto& s : reference) {
                const double dx = s[2] - s[0], dy = s[3] - s[1];
                const double l2 = dx * dx + dy * dy;
                // A segment of zero length is measured from its start point.
                const double t =
                    l2 > 0 ? std::clamp(((x - s[0]) * dx + (y - s[1]) * dy) / l2, 0.0, 1.0) : 0.0;
                best = std::min(best, std::hypot(x - s[0] - t * dx, y - s[1] - t * dy));
            }
            return best;
        };
        const std::vector<Rgb> px = All();
        int red = 0, astray = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb& c = px[size_t(y) * width + x];
                // Red means r > 0.6 with g and b both below 0.35; the blue box and the background
                // both fail this test.
                if (!(c[0] > 0.6f && c[1] < 0.35f && c[2] < 0.35f))
                    continue;
                ++red;
                // More than 3 pixels from every reference segment counts as astray.
                astray += distance(x + 0.5, y + 0.5) > 3.0 ? 1 : 0;
            }
        EXPECT_GT(red, 0);
        EXPECT_EQ(astray, 0) << "of " << red << " red pixels";
    }
}

TEST_F(ShapeDrawTest, SimplifiedManikinScalesByName)
{
    struct Case {
        const char* name;
        float sx;
    };
    // Each name is paired with the expected x scale of the drawn box.
    const Case cases[] = {{"h_head", 1.0f}, {"wrist", 1.0f},  {"arms_pL", 0.7f}, {"chest_p", 0.8f},
                          {"upRleg", 0.6f}, {"torso", 1.0f},  {"ab", 1.0f},      {"", 1.0f},
                          {"abcs", 1.0f},   {"abcs_", 1.0f},  {"upR", 1.0f}};
    // The straight view keeps the box axis-aligned for the measurement.
    OneBox(1, false);
    part->nType = KYT_LINK_HUMAN;
    SetType(DRAWTYPE_BOX);
    Prepare();
    // Identity modelview with glOrtho(-1, 1) on 64 pixels gives 32 pixels per unit. The unit box's
    // width in pixels divided by 32 is therefore its x scale; for example, 0.7 gives 22.4 pixels.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_MODELVIEW);
    for (const Case& c : cases) {
        part->name = c.name;
        const Feedback f = Capture([&] { Contents().DrawSimpleHuman(part); });
        // Widest x among the box's corners, from the quads' vertices in window units.
        std::vector<GLfloat> buffer(4096);
        glFeedbackBuffer(4096, GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        Contents().DrawSimpleHuman(part);
        const int n = glRenderMode(GL_RENDER);
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < n;) {
            const int token = static_cast<int>(buffer[i++]);
            // Scanning stops at the first token that is not a polygon.
            if (token != GL_POLYGON_TOKEN)
                break;
            const int count = static_cast<int>(buffer[i++]);
            for (int k = 0; k < count; ++k, i += 3) {
                lo = std::min(lo, buffer[i]);
                hi = std::max(hi, buffer[i]);
            }
        }
        EXPECT_GT(f.polygons, 0) << c.name;
        EXPECT_NEAR((hi - lo) / 32.0f, c.sx, 0.01) << "'" << c.name << "'";
    }
}

// ---------------------------------------------------------------------------------------------
// Pixels

struct RecycleCase {
    double rate;  // negative: no record
    int colour;   // 0 red, 1 white, 2 blue, 3 green
};

// Runs ShapeDrawTest once for each RecycleCase.
class RecycleTable : public ShapeDrawTest, public ::testing::WithParamInterface<RecycleCase> {};

TEST_P(RecycleTable, ColourFollowsTheRecycleRate)
{
    const RecycleCase& c = GetParam();
    OneBox();
    KytLinkProperty property;
    property.dRecycleRate = c.rate;
    // The property lives on the stack, so the pointer is cleared before the test returns.
    part->pProperty = &property;
    SetType(DRAWTYPE_RECYCLE);
    Frame();
    // Reads the middle pixel of the window, which the box covers.
    const Rgb px = Centre();
    switch (c.colour) {
    case 0: EXPECT_TRUE(Dominant(px, 0)) << px[0] << " " << px[1] << " " << px[2]; break;
    case 1: EXPECT_TRUE(Whiteish(px)) << px[0] << " " << px[1] << " " << px[2]; break;
    case 2: EXPECT_TRUE(Dominant(px, 2)) << px[0] << " " << px[1] << " " << px[2]; break;
    default: EXPECT_TRUE(Dominant(px, 1)) << px[0] << " " << px[1] << " " << px[2]; break;
    }
    part->pProperty = nullptr;
}

// 0.6 and 0.61 sit on either side of the change from blue to green.
INSTANTIATE_TEST_SUITE_P(Rates, RecycleTable,
                         ::testing::Values(RecycleCase{0.0, 0}, RecycleCase{0.3, 1},
                                           RecycleCase{0.6, 2}, RecycleCase{0.61, 3}));

TEST_F(ShapeDrawTest, MaterialComparisonPaintsTheSameMaterialRed)
{
    OneBox();
    // Both properties point at the same static object. The second frame swaps in a different
    // object for this part only.
    static const int steel = 1, resin = 2;
    KytLinkProperty mine, focus;
    mine.pMaterial = &steel;
    focus.pMaterial = &steel;
    // A second box, set at (5, 5, 5), holds the property compared against.
    KytLink* other = Box("other", root, {5, 5, 5});
    model.UpdatePlacements();
    other->pProperty = &focus;
    part->pProperty = &mine;
    // Material mode compares each part with `other`.
    SetType(DRAWTYPE_MATERIAL, other);
    Frame();
    EXPECT_TRUE(Dominant(Centre(), 0));
    mine.pMaterial = &resin;
    Frame();
    const Rgb glass = Centre();  // pale white glass over black
    // Accepts either a pale grey or a dark tone with red close to blue.
    EXPECT_TRUE(Whiteish(glass) || (glass[0] < 0.45f && std::fabs(glass[0] - glass[2]) < 0.1f))
        << glass[0] << " " << glass[1] << " " << glass[2];
    part->pProperty = nullptr;
    other->pProperty = nullptr;
}

TEST_F(ShapeDrawTest, HiddenLinesContrastWithTheBackground)
{
    OneBox();
    SetType(DRAWTYPE_HIDDENLINE);
    for (float back : {0.0f, 1.0f}) {
        float colour[3] = {back, back, back};
        KYT_SetBackGroundColor(colour);
        // InitialOgl applies the new background colour before the frame.
        scene->InitialOgl();
        Frame();
        const Rgb centre = Centre();
        // Faces are filled in the background colour, so the centre matches the background.
        EXPECT_NEAR(centre[0], back, 0.02f);  // faces in the background colour
        int lines = 0;
        for (const Rgb& p : All())
            lines += std::fabs(p[0] - back) > 0.4f && std::fabs(p[2] - back) > 0.4f;
        EXPECT_GT(lines, 20) << back;
    }
}

TEST_F(ShapeDrawTest, CustomColourKinds)
{
    OneBox();
    // Installs the sample custom colour table that the indices below select from.
    KytScenes::ColorTable = KytBuild::SampleColorTable();
    SetType(DRAWTYPE_CUSTOM_COLOR);
    struct Case {
        int index;
        std::function<bool(const Rgb&)> holds;
    };
    // One check per index. Index 6 lies beyond the table and -1 means none; both give black.
    const Case cases[] = {
        {0, [](const Rgb& c) { return Dominant(c, 2, 0.1f); }},
        {1, [](const Rgb& c) {
             return std::fabs(c[0] - 1.0f) < 0.02f && std::fabs(c[1] - 0.5f) < 0.02f && c[2] < 0.02f;
         }},
        {2, [](const Rgb& c) { return Dominant(c, 1, 0.1f); }},  // alpha pass
        {3, [](const Rgb& c) { return c[0] > 0.2f && c[1] > 0.2f && c[2] < 0.1f; }},
        {4, [](const Rgb& c) { return c[0] > 0.9f && c[1] < 0.6f; }},
        {5, [](const Rgb& c) { return Dominant(c, 0, 0.1f); }},  // part colour: red
        {6, [](const Rgb& c) { return c[0] + c[1] + c[2] < 0.01f; }},  // beyond the table
        {-1, [](const Rgb& c) { return c[0] + c[1] + c[2] < 0.01f; }},
    };
    for (const Case& c : cases) {
        part->nCustomColor = c.index;
        // The alpha stack is cleared and rebuilt for each index, since index 2 is drawn in the
        // alpha pass.
        KytScenes::AlphaStack.RemoveAll();
        KytScenes list;
        list.SetCustomAlphaStack(root, true);
        Frame();
        const Rgb px = Centre();
        EXPECT_TRUE(c.holds(px)) << c.index << ": " << px[0] << " " << px[1] << " " << px[2];
    }
    KytScenes::AlphaStack.RemoveAll();
    // The outline draws black lines.
    part->nCustomColor = 3;
    Frame();
    SetType(DRAWTYPE_CUSTOM_COLOR);
    float white[3] = {1, 1, 1};
    // A white background lets the black outline lines be counted.
    KYT_SetBackGroundColor(white);
    scene->InitialOgl();
    Frame();
    int black = 0;
    for (const Rgb& p : All())
        black += p[0] + p[1] + p[2] < 0.3f ? 1 : 0;
    EXPECT_GT(black, 20);
    part->nCustomColor = -1;
    // With no custom colour index, DrawCustomColor reports false.
    EXPECT_FALSE(Contents().DrawCustomColor(part, part->pShape, false));
}

TEST_F(ShapeDrawTest, CutPartShowsTheBackFaceColourInside)
{
    OneBox();
    float green[3] = {0, 1, 0};
    // Back faces take pure green.
    KYT_SetBackFaceParam(1, green);
    scene->SetBackFaceMode(true);
    KytLink* clip = model.AddLink("clip", root, KYT_LINK_DATUM);
    // The clip plane's normal follows the eye, cutting the box through the part's middle so that
    // the inside faces the camera.
    MakeMatrixZ(scene->GetViewPort()->GetActiveCamera()->GetEyeOrientation(), clip->mech.mRot);
    Contents().AddClipPlane(clip);
    Frame();
    const Rgb inside = Centre();
    EXPECT_TRUE(Dominant(inside, 1)) << inside[0] << " " << inside[1] << " " << inside[2];
    Contents().RemoveClipPlane(clip);
    Frame();
    // Without the cut, the centre shows the outside faces and is not green.
    EXPECT_FALSE(Dominant(Centre(), 1));
}

TEST_F(ShapeDrawTest, TextureShowsItsChecker)
{
    // Colour index 8 is the box's base material.
    OneBox(8);
    KytShapeRep& rep = *part->pShape->pRep;
    rep.pTexture = std::make_unique<KytTexture>();
    KytTexture& tex = *rep.pTexture;
    // Rows of 30 bytes are not a multiple of four, which is why the unpack alignment matters for
    // this texture.
    tex.nWidth = tex.nHeight = 10;  // rows of 30 bytes
    tex.rgb.resize(300);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // A checker of 5-texel squares: red where x / 5 + y / 5 is even. For example, texel
            // (7, 2) gives 1 + 0, which is blue.
            const bool red = (x / 5 + y / 5) % 2 == 0;
            tex.rgb[(y * 10 + x) * 3] = red ? 255 : 0;
            tex.rgb[(y * 10 + x) * 3 + 2] = red ? 0 : 255;
        }
    for (KytTriangle& t : rep.aTriangle)
        for (int k = 0; k < 3; ++k) {
            // Adding 0.5 maps the unit box's x and y range [-0.5, 0.5] onto texture coordinates
            // [0, 1].
            t.afTexCoord[k][0] = t.pVertex[k]->x + 0.5f;
            t.afTexCoord[k][1] = t.pVertex[k]->y + 0.5f;
        }
    // The +z face towards the eye.
    MakeMatrixZ(scene->GetViewPort()->GetActiveCamera()->GetEyeOrientation(), part->mech.mRot);
    // GL's own defaults: packed rows of four bytes and a mipmapping filter.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Sets GL's default values and, after the frame, checks they are the same, so drawing must
    // leave them unchanged.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    Frame();
    Prepare();
    Rgb q[4];
    // Points at ±0.25 on the z = 0.5 face map to texels such as (2, 2), which is red, and (7, 2),
    // which is blue. The expected colours therefore alternate around the four quadrants.
    const float at[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {0.25f, 0.25f}, {-0.25f, 0.25f}};
    for (int k = 0; k < 4; ++k) {
        const auto w = Project(part, KytPoint{at[k][0], at[k][1], 0.5f});
        // Px reads the pixel at the projected window position.
        q[k] = Px(int(w[0]), int(w[1]));
    }
    EXPECT_TRUE(Dominant(q[0], 0)) << q[0][0] << " " << q[0][2];
    EXPECT_TRUE(Dominant(q[1], 2)) << q[1][0] << " " << q[1][2];
    EXPECT_TRUE(Dominant(q[2], 0)) << q[2][0] << " " << q[2][2];
    EXPECT_TRUE(Dominant(q[3], 2)) << q[3][0] << " " << q[3][2];
    GLint alignment = 0, filter = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(filter, GL_NEAREST_MIPMAP_LINEAR);
}

TEST_F(ShapeDrawTest, TransparentPartIsBlendedOverTheOneBehind)
{
    OneBox(1);  // red
    const WqVector3D eye = scene->GetViewPort()->GetActiveCamera()->GetEyeOrientation();
    // Placed 1.5 units along the eye direction, the blue box lies between the eye and the red one.
    KytLink* glass = Box("glass", root, eye * 1.5, 1.0, 3);  // blue, nearer the eye
    glass->visual.uTransparent = 1;
    glass->fAlpha = 0.5f;
    model.UpdatePlacements();
    // Transparent parts are drawn from the alpha stack.
    KytScenes::AlphaStack.Append(glass);
    Frame();
    const Rgb px = Centre();
    // Both red and blue show through, so the glass was blended rather than drawn opaque.
    EXPECT_GT(px[0], 0.15f);
    EXPECT_GT(px[2], 0.15f);
    KytScenes::AlphaStack.RemoveAll();
    // With the glass hidden and the stack emptied, only the red box remains.
    glass->visual.uVisible = 0;
    Frame();
    EXPECT_LT(Centre()[2], 0.12f);  // only the red part
}

// ---------------------------------------------------------------------------------------------
// Faults

TEST_F(ShapeDrawTest, AllTransparentTypeRestoresTheOpaqueBackColour)
{
    OneBox();
    float grey[3] = {0.5f, 0.5f, 0.5f};
    // Grey back faces with mode 1.
    KYT_SetBackFaceParam(1, grey);
    SetType(DRAWTYPE_ALPHA_EDGE);
    Frame();
    // After an all-transparent frame, both the stored back colour and GL's back diffuse material
    // have their alpha restored to 1.
    EXPECT_FLOAT_EQ(KytLinkContents::afPartBackFaceColor[3], 1.0f);
    GLfloat back[4];
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
    EXPECT_FLOAT_EQ(back[3], 1.0f);
}

TEST_F(ShapeDrawTest, BoxesKeepTheCurrentColourWithoutAReadableFirstTriangle)
{
    // Index 99 lies beyond the colour table.
    OneBox(99);  // beyond the table
    Prepare();
    // A representation with bounds but no triangles, so there is no first triangle to read a
    // colour from.
    KytShapeRep empty;
    empty.boxMin = {-1, -1, -1};
    empty.boxMax = {1, 1, 1};
    KytShape emptyShape;
    emptyShape.pRep = &empty;
    KytLink* bare = Box("bare", root, {0, 0, 0});
    model.SetShape(bare, &emptyShape);
    auto current = [] {
        GLfloat c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        return Rgb{c[0], c[1], c[2]};
    };
    // Round 0 uses the sample table; round 1 uses an empty table.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            KytColor::SetTable({});  // no table at all
        for (const KytLink* l : {part, bare}) {
            // A known colour is set before each draw. All three box and edge routines must leave
            // it current.
            glColor4f(0.1f, 0.2f, 0.3f, 1.0f);
            Contents().DrawSingleWireBox(l);
            Contents().DrawBoxWire(l->pShape->pRep);
            Contents().DrawEdge(l, l->pShape);
            EXPECT_EQ(current(), (Rgb{0.1f, 0.2f, 0.3f})) << l->name << round;
        }
    }
}

// Unlit frames colour each run of triangles with its table colour, the first run included,
// and leave the last run's colour current.
TEST_F(ShapeDrawTest, UnlitRunsTakeTheirTableColours)
{
    OneBox();
    std::vector<KytTriangle>& triangles = part->pShape->pRep->aTriangle;
    ASSERT_EQ(triangles.size(), 12u);
    for (size_t i = 0; i < triangles.size(); ++i)
        triangles[i].uColor = i < 4 ? 2 : 3;
    const float* first = KytLinkContents::TableColor(2);
    const float* second = KytLinkContents::TableColor(3);
    ASSERT_TRUE(first && second);
    for (DRAWTYPE type : {DRAWTYPE_WIRE, DRAWTYPE_SHADE_EDGE}) {
        SetType(type);
        Prepare();
        scene->GetOgl()->SetBackFaceMode(true, 0);
        glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
        std::vector<GLfloat> buffer(1 << 14);
        // In GL_3D_COLOR mode, each RGBA vertex carries 7 floats.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        Contents().DrawTriangles(part, part->pShape, false);
        const int n = glRenderMode(GL_RENDER);
        ASSERT_GT(n, 0) << type;
        // Every vertex GL sent carries the colour of its run: lines of a wire frame, polygons
        // of the shaded one; 7 values a vertex (x, y, z, r, g, b, a).
        std::map<int, int> perRun;
        for (int i = 0; i < n;) {
            const int token = static_cast<int>(buffer[i++]);
            int count = 0;
            if (token == GL_POLYGON_TOKEN)
                count = static_cast<int>(buffer[i++]);
            else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
                count = 2;
            else if (token == GL_PASS_THROUGH_TOKEN) {
                ++i;
                continue;
            } else {
                ADD_FAILURE() << "token " << token;
                break;
            }
            for (int v = 0; v < count; ++v, i += 7) {
                const Rgb c{buffer[i + 3], buffer[i + 4], buffer[i + 5]};
                const bool isFirst = c == Rgb{first[0], first[1], first[2]};
                const bool isSecond = c == Rgb{second[0], second[1], second[2]};
                EXPECT_TRUE(isFirst || isSecond) << type << ": " << c[0] << " " << c[1] << " " << c[2];
                ++perRun[isFirst ? 0 : 1];
            }
        }
        // With 4 triangles against 8, the vertex counts of the two runs stand in a ratio of 1 to
        // 2.
        EXPECT_EQ(perRun[0] * 2, perRun[1]) << type;
        GLfloat current[4];
        glGetFloatv(GL_CURRENT_COLOR, current);
        // The last run's colour stays current after the draw.
        EXPECT_EQ((Rgb{current[0], current[1], current[2]}), (Rgb{second[0], second[1], second[2]}))
            << type;
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

TEST_F(ShapeDrawTest, PickDrawNamesLinkTrianglesAndVerticesThroughTheRegistry)
{
    OneBox();
    part->bHighlight = true;
    // Point mode adds the vertices to the pick output.
    Contents().bPointMode = true;
    Prepare();
    GLuint buffer[8192];
    // The registry is opened, and pick mode set, before selection starts. Both are closed after it
    // ends.
    KytPickNames::Begin();
    KytContents::bPickMode = true;
    glSelectBuffer(8192, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    Contents().PickDraw(part);
    const int hits = glRenderMode(GL_RENDER);
    KytContents::bPickMode = false;
    KytPickNames::End();
    ASSERT_GT(hits, 0);
    const KytShapeRep& rep = *part->pShape->pRep;
    int triangles = 0, vertices = 0;
    for (int h = 0, i = 0; h < hits; ++h) {
        // Each hit record holds its name count, min and max depth, then the names. Every hit here
        // has four names.
        const GLuint count = buffer[i];
        ASSERT_EQ(count, 4u);
        const GLuint* names = &buffer[i + 3];
        // The second and fourth names are registry keys for the part and the item. The third is 5
        // for a triangle and 6 for a vertex, matching the casts below.
        EXPECT_EQ(names[0], 1u);
        EXPECT_EQ(KytPickNames::Lookup(names[1]), part);
        const void* item = KytPickNames::Lookup(names[3]);
        if (names[2] == 5) {
            const auto* t = static_cast<const KytTriangle*>(item);
            EXPECT_TRUE(t >= rep.aTriangle.data() && t < rep.aTriangle.data() + rep.aTriangle.size());
            ++triangles;
        } else {
            ASSERT_EQ(names[2], 6u);
            const auto* v = static_cast<const KytPoint*>(item);
            EXPECT_TRUE(v >= rep.aVertex.data() && v < rep.aVertex.data() + rep.aVertex.size());
            ++vertices;
        }
        // Skips the three header words and the names to reach the next hit record.
        i += 3 + count;
    }
    EXPECT_EQ(triangles, 6);  // the ones facing the eye
    // Each vertex of the representation is picked exactly once.
    EXPECT_EQ(vertices, static_cast<int>(rep.aVertex.size()));
}

// ---------------------------------------------------------------------------------------------
// Glyphs

TEST_F(ShapeDrawTest, GlyphSizesFollowTheView)
{
    OneBox();
    const double radius = scene->GetViewPort()->GetViewRadius();
    KytLinkContents& c = Contents();
    // FitView sizes the glyphs from the view radius. For example, the axis end is 0.15 times the
    // radius and the cone radius is 0.03 times it.
    c.FitView(scene->GetViewPort());
    EXPECT_NEAR(c.pAxis->AxisEnds[0][0], 1.5 * radius * 0.1, 1e-4);
    EXPECT_NEAR(c.pAxis->ConeRadius, radius * 0.03, 1e-4);
    EXPECT_NEAR(c.pWorkAxis->WorkLength, 1.3 * 2 * radius * 0.1, 1e-4);
    EXPECT_NEAR(c.fPointMarkSize, radius * 0.007, 1e-5);
    // The camera glyph size set here is applied on the next FitView, giving 0.05 times the radius.
    AuxCamera::SetSize(4);
    c.FitView(scene->GetViewPort());
    EXPECT_NEAR(c.pCameraGlyph->GetGlyphSize(), radius * 0.05, 1e-4);
    // Sub-content 3 switches the work axis on; 4 is rejected.
    EXPECT_TRUE(c.SetSubContsState(3, true));
    EXPECT_TRUE(c.pWorkAxis->IsDraw());
    EXPECT_FALSE(c.SetSubContsState(4, true));
}

TEST_F(ShapeDrawTest, CameraTargetFollowsTheSubtree)
{
    OneBox();
    KytLink* camera = model.AddLink("camera", root, KYT_LINK_CAMERA);
    KytLink* view = model.AddLink("view", camera, KYT_LINK_CAMERA);
    // On root, the first call returns false and leaves `view` as the target camera. A second call
    // on root returns true.
    EXPECT_FALSE(AuxCamera::CheckTargetPart(root));
    EXPECT_EQ(AuxCamera::GetTargetCamera(), view);
    EXPECT_TRUE(AuxCamera::CheckTargetPart(root));
    // On a subtree without cameras, the call returns false and clears the target.
    EXPECT_FALSE(AuxCamera::CheckTargetPart(part));
    EXPECT_EQ(AuxCamera::GetTargetCamera(), nullptr);
    // Drawn in pick mode without its view cone, under the registry's name.
    Contents().pCameraGlyph->SetDraw(true);
    AuxCamera::SetTargetCamera(view);
    Prepare();
    KytContents::bPickMode = true;
    // In pick mode the glyph still sends more than 12 polygons, but fewer than a normal draw,
    // which adds the view cone.
    const Feedback picking = Capture([&] { Contents().pCameraGlyph->Draw(view); });
    KytContents::bPickMode = false;
    const Feedback normal = Capture([&] { Contents().pCameraGlyph->Draw(view); });
    EXPECT_GT(picking.polygons, 12);
    EXPECT_GT(normal.polygons, picking.polygons);
}

}  // namespace
