/*
 * Tests the section view, which shows where a plane cuts the model's parts. The free functions
 * CutTriangle and PrintScale are checked against tables of cases. SectionViewTest builds boxes in
 * a KytModel and sets the plane on the fixture's own link `cut`. It opens a KytSectionScene on a
 * GL window, then checks the scene's answers (crossings, line ends, rolling, bank, zoom, printing,
 * stage contents, culling and picking) against brute-force results computed here. The tests draw
 * with a section link set before they read the plane the contents hold. CullSwitchSection supplies
 * contents whose culling can be switched off, so pictures drawn with and without culling can be
 * compared.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytShape.h"
#include "platform/wgl/Wgl.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytSectionCut.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytViewPort.h"
#include "tests/support/scene/SceneFixture.h"

namespace {

using scene_test::SceneFixture;

// Half a turn, used to roll the view upside down and back.
constexpr double kPi = 3.14159265358979323846;

// A per-axis box test, not a Euclidean distance: each coordinate may differ by up to tol on its
// own.
bool Near(const WqVector3D& a, const WqVector3D& b, double tol = 1e-9)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol &&
           std::fabs(a.z - b.z) <= tol;
}

// Cuts each triangle with the plane z = 0 (normal n, offset 0.0). The expected segment may come
// back with its ends in either order.
TEST(SectionCut, TriangleCutTable)
{
    const WqVector3D n(0, 0, 1);
    struct Case {
        const char* what;
        WqVector3D p[3];
        bool found;
        WqVector3D a, b;
    };
    // Worked case "odd vertex below": the signed heights are -1, 1, 1, so both edges from (0,0,-1)
    // cross halfway, at (1,0,0) and (0,1,0). In "odd vertex above, off centre" the heights 3 and
    // -1 put the crossing 3/4 of the way along, at (3,0,0). Heights of ±1e-8 count as on the
    // plane. So an edge inside that band is returned whole, and a single vertex inside it gives
    // nothing.
    const Case cases[] = {
        {"one vertex on the plane, others above", {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}, false, {}, {}},
        {"edge in the plane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, true, {0, 0, 0}, {1, 0, 0}},
        {"edge within the tolerance", {{0, 0, 1e-8}, {1, 0, -1e-8}, {0, 1, -1}}, true,
         {0, 0, 1e-8}, {1, 0, -1e-8}},
        {"one vertex on, others opposite", {{0, 0, 0}, {2, 0, 1}, {2, 2, -1}}, true, {0, 0, 0},
         {2, 1, 0}},
        {"all above", {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}, false, {}, {}},
        {"all below", {{0, 0, -1}, {1, 0, -2}, {0, 1, -3}}, false, {}, {}},
        {"odd vertex below", {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}}, true, {1, 0, 0}, {0, 1, 0}},
        {"odd vertex above, off centre", {{0, 0, 3}, {4, 0, -1}, {0, 4, -1}}, true, {3, 0, 0},
         {0, 3, 0}},
        {"wholly in the plane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false, {}, {}},
        {"touching within the tolerance", {{0, 0, 1e-8}, {1, 0, 1}, {0, 1, 2}}, false, {}, {}},
    };
    for (const Case& c : cases) {
        WqVector3D seg[2];
        const bool found = CutTriangle(n, 0.0, c.p, seg);
        EXPECT_EQ(found, c.found) << c.what;
        // Ends are compared only when both the code and the table report a segment; a mismatch in
        // found is already reported above.
        if (found && c.found) {
            const bool same = (Near(seg[0], c.a) && Near(seg[1], c.b)) ||
                              (Near(seg[0], c.b) && Near(seg[1], c.a));
            EXPECT_TRUE(same) << c.what << ": (" << seg[0].x << "," << seg[0].y << ","
                              << seg[0].z << ")-(" << seg[1].x << "," << seg[1].y << ","
                              << seg[1].z << ")";
        }
    }
}

// Each case gives the print and view sizes, whether a scale exists, and the expected scale.
// 250/100 yields 2, not 2.5, and 200/100 yields 2, while 50/100 yields the plain ratio 0.5. A view
// size of zero has no scale.
TEST(SectionCut, PrintScaleTable)
{
    struct Case {
        int print, view;
        bool ok;
        double scale;
    };
    const Case cases[] = {
        {250, 100, true, 2.0}, {50, 100, true, 0.5}, {100, 100, true, 1.0},
        {200, 100, true, 2.0}, {100, 0, false, 0.0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a scale left unwritten would not match; k is only checked when a
        // scale is expected.
        double k = -1.0;
        EXPECT_EQ(PrintScale(c.print, c.view, k), c.ok) << c.print << "/" << c.view;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(k, c.scale) << c.print << "/" << c.view;
        }
    }
}

// Section contents whose walk can be told to draw every shown link, culled or not: the
// picture the culling must leave unchanged.
class CullSwitchConts : public KytSectionConts {
public:
    // With cull set, the base class walk runs unchanged. Otherwise every visible link is drawn and
    // its children walked, with no culling test. The siblings reached through GetNext are drawn
    // too, unless single asks for this link alone. An invisible link is skipped together with its
    // whole subtree, because the continue comes before the recursion.
    void DrawLink(KytLink* link, bool flag, bool single) override
    {
        if (cull) {
            KytSectionConts::DrawLink(link, flag, single);
            return;
        }
        for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
            if (!l->IsVisible())
                continue;
            DrawSingleLink(l);
            if (KytLink* child = l->GetChild())
                DrawLink(child, flag, false);
        }
    }
    using KytSectionConts::CheckCulling;
    // True by default, so the contents behave as the base class until a test turns culling off.
    bool cull = true;
};

class CullSwitchSection : public KytSectionScene {
public:
    using KytSectionScene::KytSectionScene;
    // Relies on CreateConts below having made the contents, so the cast finds a CullSwitchConts.
    CullSwitchConts& Conts() { return *dynamic_cast<CullSwitchConts*>(GetContents()); }

protected:
    // The scene builds its contents through this hook, which swaps in the switchable walk.
    KytLinkContents* CreateConts() override { return new CullSwitchConts(); }
};

// Fixture owning the model, the section link whose placement defines the plane, and the scene
// under test.
class SectionViewTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The tests read what the views write through the window system.
        quor::wgl::LogCalls(true);
        // Several tests change the global up axis, so its value is saved here and put back in
        // TearDown.
        savedUpAxis = KytEnv::nUpAxis;
    }
    void TearDown() override
    {
        // The scene goes first, before the fixture's own teardown runs.
        scene.reset();
        KytEnv::nUpAxis = savedUpAxis;
        SceneFixture::TearDown();
    }

    // A root assembly with boxes of several sizes, some nested.
    void BuildTree()
    {
        // Assembly links have no shape; only the boxes are parts that Segments will cut.
        KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
        KytBuild::AddBox(model, "a", root, {0, 0, 0}, 2, 2, 2);
        KytLink* sub = model.AddLink("sub", root, KYT_LINK_ASSEMBLY);
        KytBuild::AddBox(model, "b", sub, {1.5, 0.5, 0.2}, 1, 3, 1);
        KytBuild::AddBox(model, "c", sub, {-1.2, -0.8, 0.3}, 0.5, 0.5, 4);
        // Run after every link is added, so the world placements that Segments reads through
        // GetAbsPos take in the whole tree.
        model.UpdatePlacements();
    }

    // The plane through `at` with normal `normal` (the section link's z axis).
    void SetPlane(const WqVector3D& at, const WqVector3D& normal)
    {
        // Builds the rotation that turns (0,0,1) onto the normal. z.z is the cosine of the angle
        // between them, and the cross product's length is its sine.
        WqVector3D z = normal;
        z.Normarize();
        const WqVector3D axis = WqVector3D(0, 0, 1).Cross(z);
        WqMatrix33D rot;
        // When the cross product vanishes there is no axis to turn about, so a turn with cosine 1
        // and sine 0 is built instead.
        if (axis.Length() > 1e-12)
            rot.MakeRotMatrix(z.z, axis.Length(), axis);
        else
            rot.MakeRotMatrix(1.0, 0.0, WqVector3D(1, 0, 0));
        // Only the rotation and position of `cut` are set; the scene takes the plane from this
        // link.
        cut.mech.mRot = rot;
        cut.mech.vPos = at;
    }

    // A 96 by 80 window; the pixel ranges in the tests below follow from these sizes. A failed
    // ASSERT here returns only from Open.
    void Open()
    {
        scene = std::make_unique<KytSectionScene>(model.Root(), "Section");
        ASSERT_TRUE(scene->Create(NewOgl(96, 80), 96, 80));
    }

    // The cast holds for the plain KytSectionScene that Open makes.
    KytSectionConts& Contents() { return *dynamic_cast<KytSectionConts*>(scene->GetContents()); }

    // Every section segment of the tree, cut with a plain loop over world triangles.
    std::vector<std::pair<WqVector3D, WqVector3D>> Segments(const WqVector3D& n, double d)
    {
        // Each triangle's corners are taken to world space and given signed heights s = n·p - d.
        // An edge is crossed when exactly one end is below (s < 0), at the fraction s_i/(s_i -
        // s_j) along it. For example, heights -1 and 3 give a crossing a quarter of the way along.
        // A corner exactly on the plane counts as above. Only triangles with exactly two crossings
        // yield a segment.
        std::vector<std::pair<WqVector3D, WqVector3D>> out;
        for (const auto& link : model.Links()) {
            // Only parts that have a shape are cut; assemblies are skipped.
            if (!link->pShape || link->nType != KYT_LINK_PART)
                continue;
            for (const KytTriangle& t : link->pShape->pRep->aTriangle) {
                WqVector3D p[3];
                double s[3];
                for (int i = 0; i < 3; ++i) {
                    p[i] = link->mech.GetAbsPos(
                        WqVector3D(t.pVertex[i]->x, t.pVertex[i]->y, t.pVertex[i]->z));
                    s[i] = n.Dot(p[i]) - d;
                }
                std::vector<WqVector3D> hits;
                for (int i = 0; i < 3; ++i) {
                    const int j = (i + 1) % 3;
                    if ((s[i] < 0) != (s[j] < 0))
                        hits.push_back(p[i] + (p[j] - p[i]) * (s[i] / (s[i] - s[j])));
                }
                if (hits.size() == 2)
                    out.emplace_back(hits[0], hits[1]);
            }
        }
        return out;
    }

    // Links and shapes for all tests, built per test by BuildTree or by hand.
    KytModel model;
    // Never added to the model: it only carries the plane's placement, and its z axis is the
    // normal.
    KytLink cut;
    std::unique_ptr<KytSectionScene> scene;
    int savedUpAxis = 0;
};

TEST_F(SectionViewTest, DefaultsAndCreation)
{
    // A fresh scene has no section link. So clipping cannot be enabled, and MakeDisp with null
    // arguments produces nothing.
    BuildTree();
    Open();
    EXPECT_FALSE(scene->IsNormal());
    EXPECT_FALSE(scene->IsAddLight());
    EXPECT_TRUE(scene->bKeepSectMeasure);
    EXPECT_EQ(scene->GetSectionLink(), nullptr);
    EXPECT_EQ(scene->GetLinkContents(), scene->GetContents());
    EXPECT_NE(dynamic_cast<KytSectCamera*>(scene->GetViewPort()->GetActiveCamera()), nullptr);
    EXPECT_NE(scene->GetOgl()->GetFont(), nullptr);
    // Creating the scene makes its own window the current one in KytOgl.
    EXPECT_EQ(KytOgl::hWndNow, scene->GetOgl()->GetHwnd());
    EXPECT_FALSE(Contents().EnableClipPlanes()) << "no plane without a section link";
    EXPECT_EQ(Contents().MakeDisp(nullptr, nullptr), 0u);
}

TEST_F(SectionViewTest, BoxTestCountsOnlyStrictlyOppositeCorners)
{
    // Under the plane z = 0, only "across" has corners strictly on both sides. "touching" has
    // corners on the plane, and "above" lies wholly above.
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    KytLink* across = KytBuild::AddBox(model, "across", root, {0, 0, 0}, 1, 1, 1);
    KytLink* touching = KytBuild::AddBox(model, "touching", root, {3, 0, 0.5}, 1, 1, 1);
    KytLink* above = KytBuild::AddBox(model, "above", root, {-3, 0, 2}, 1, 1, 1);
    model.UpdatePlacements();
    Open();
    SetPlane({0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(Contents().SetSectionLink(&cut));
    // Setting the same link twice reports no change.
    EXPECT_FALSE(Contents().SetSectionLink(&cut)) << "the same link again";
    ASSERT_TRUE(Contents().EnableClipPlanes());
    EXPECT_TRUE(Contents().IsCut(across));
    EXPECT_FALSE(Contents().IsCut(touching));
    EXPECT_FALSE(Contents().IsCut(above));
    // Not cut: no output, yet answered true.
    EXPECT_TRUE(Contents().DrawSingleLink(above));
    EXPECT_FALSE(Contents().DrawSingleLink(root)) << "an assembly has no shape";
}

TEST_F(SectionViewTest, SetLookWithoutALinkLooksAtTheOriginWithRadius1000)
{
    BuildTree();
    Open();
    scene->GetViewPort()->GetActiveCamera()->SetLookAtPosition(WqVector3D(3, 4, 5));
    // Without a link the camera is moved to the origin, whatever it looked at before, and the
    // radius becomes 1000.
    scene->SetLook(nullptr);
    const WqVector3D at = scene->GetViewPort()->GetActiveCamera()->GetLookAtPosition();
    EXPECT_EQ(at.x, 0.0);
    EXPECT_EQ(at.y, 0.0);
    EXPECT_EQ(at.z, 0.0);
    EXPECT_DOUBLE_EQ(scene->GetViewPort()->GetViewRadius(), 1000.0);
}

TEST_F(SectionViewTest, CrossPointsAgreeWithABruteForceCutOverRandomPlanesAndLines)
{
    BuildTree();
    Open();
    // A fixed seed keeps the planes and lines the same on every run.
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> px(0, 95), py(0, 79);
    int found = 0, compared = 0;
    for (int plane = 0; plane < 12; ++plane) {
        // Drawn one by one, last coordinate first: the order in which a constructor's
        // arguments are evaluated differs between compilers, and with it the planes.
        const double nz = unit(rng), ny = unit(rng), nx = unit(rng);
        WqVector3D normal(nx, ny, nz);
        // A zero-length normal cannot be normalised, so that draw is skipped.
        if (!normal.Normarize())
            continue;
        SetPlane({unit(rng) * 0.5, unit(rng) * 0.5, unit(rng) * 0.5}, normal);
        // A fresh link object each time: the view keeps the one it has otherwise.
        scene->SetSectionLink(nullptr, false);
        scene->SetSectionLink(&cut, false);
        scene->Draw(true);
        // The plane is read back from the contents after drawing, so the brute-force cut uses
        // exactly the plane the scene used.
        const WqVector3D n = Contents().vSectNormal;
        const double d = Contents().lfSectD;
        const auto segments = Segments(n, d);
        for (int line = 0; line < 25; ++line) {
            const int x1 = px(rng), y1 = py(rng), x2 = px(rng), y2 = py(rng);
            _SECT_CROSS cross;
            const bool got = scene->GetCrossPoint(x1, y1, x2, y2, cross);
            // Both window points are taken into world space, so the screen line and the section
            // segments are measured in the same units.
            const WqVector3D s = scene->Point2Vector(x1, y1);
            const WqVector3D e = scene->Point2Vector(x2, y2);
            const double length = (e - s).Length();
            if (length <= 1e-9)
                continue;
            const WqVector3D dir = (e - s) * (1.0 / length);
            // Crossings of the screen segment with each section segment, in the plane.
            double tMin = 1e300, tMax = -1e300;
            for (const auto& [a, b] : segments) {
                const WqVector3D ab = b - a;
                // w lies in the plane, at right angles to the segment. The line s + dir·t meets
                // the segment's line where (q - a)·w = 0, which gives t below; u is the position
                // along ab, from 0 at a to 1 at b.
                const WqVector3D w = n.Cross(ab);
                const double den = dir.Dot(w);
                // A screen line parallel to the segment has no single crossing.
                if (std::fabs(den) < 1e-12)
                    continue;
                const double t = (a - s).Dot(w) / den;
                const WqVector3D q = s + dir * t;
                const double u = (q - a).Dot(ab) / ab.Length2();
                if (t < 0 || t > length || u < 0 || u > 1)
                    continue;
                tMin = std::min(tMin, t);
                tMax = std::max(tMax, t);
            }
            // A crossing is expected only when there are two distinct extreme crossings; a single
            // crossing gives tMin equal to tMax, so none is expected.
            const bool expected = tMin <= tMax && tMax - tMin > 1e-6;
            if (std::fabs(tMax - tMin) < 1e-5 && tMin <= tMax)
                continue; // too close to call either way
            ++compared;
            EXPECT_EQ(got, expected) << "plane " << plane << " line " << line;
            // Worked case: a screen line of length 10 crossing section lines at t = 2 and t = 7.
            // vCross1 lies at t = 2 and vCross2 at t = 7. lfDist2 is 7, measured from the start,
            // and lfDist1 is 8, measured back from the end.
            if (got && expected) {
                ++found;
                EXPECT_TRUE(Near(cross.vCross1, s + dir * tMin, 1e-6));
                EXPECT_TRUE(Near(cross.vCross2, s + dir * tMax, 1e-6));
                EXPECT_NEAR(cross.lfDist2, tMax, 1e-6);
                EXPECT_NEAR(cross.lfDist1, length - tMin, 1e-6);
            }
        }
    }
    // Guards against the skips leaving too few cases for the comparison to mean anything.
    EXPECT_GT(compared, 200);
    EXPECT_GT(found, 30);
}

TEST_F(SectionViewTest, EndPointIsTheNearestSectionLineEnd)
{
    BuildTree();
    Open();
    SetPlane({0, 0, 0.1}, {0, 0, 1});
    scene->SetSectionLink(&cut, false);
    scene->Draw(true);
    const auto segments = Segments(Contents().vSectNormal, Contents().lfSectD);
    ASSERT_FALSE(segments.empty());
    int found = 0;
    // Samples every seventh pixel of the 96 by 80 window.
    for (int x = 0; x < 96; x += 7) {
        for (int y = 0; y < 80; y += 7) {
            _SECT_ENDP endp;
            const bool got = scene->GetEndPoint(x, y, &endp);
            double best = 1e300;
            for (const auto& [a, b] : segments)
                best = std::min({best, (a - endp.vPickPos).Length(), (b - endp.vPickPos).Length()});
            // The pick position and range are read back from endp even when the call fails. The
            // nearest segment end, found by brute force, must lie within that range exactly when
            // the scene reports an end point.
            const bool expected = best <= endp.lfRange;
            // Ties within 1e-9 of the range could go either way, so they are not compared.
            if (std::fabs(best - endp.lfRange) < 1e-9)
                continue;
            EXPECT_EQ(got, expected) << x << "," << y;
            if (got) {
                ++found;
                EXPECT_NEAR(endp.lfDist, best, 1e-9);
            }
        }
    }
    // With no result to fill, the call fails.
    EXPECT_FALSE(scene->GetEndPoint(0, 0, nullptr));
    EXPECT_GT(found, 0);
}

TEST_F(SectionViewTest, RollingByPiAndBetweenPointsOnOneRay)
{
    BuildTree();
    Open();
    SetPlane({0, 0, 0}, {0, 0, 1});
    scene->SetSectionLink(&cut, true);
    KytCamera* camera = scene->GetViewPort()->GetActiveCamera();
    const WqVector3D up = camera->GetViewUpVector();
    // Half a turn reverses the up vector, and turning back restores it to 1e-15.
    scene->Rolling(kPi, false);
    EXPECT_TRUE(Near(camera->GetViewUpVector(), up * -1.0, 1e-15));
    scene->Rolling(-kPi, false);
    EXPECT_TRUE(Near(camera->GetViewUpVector(), up, 1e-15));

    int wx = 0, wy = 0;
    scene->Vector2WinPos(camera->GetLookAtPosition(), wx, wy);
    // Both mouse points lie on one ray from the look-at point's window position, so the angle
    // between them is zero. Neither NaN nor a turn may result.
    scene->Rolling(wx + 10, wy, wx + 30, wy, false);
    const WqVector3D after = camera->GetViewUpVector();
    EXPECT_FALSE(std::isnan(after.x) || std::isnan(after.y) || std::isnan(after.z));
    EXPECT_TRUE(Near(after, up, 1e-6));
    // A quarter turn by the mouse turns the up vector by a quarter.
    scene->Rolling(wx + 20, wy, wx, wy + 20, false);
    EXPECT_NEAR(camera->GetViewUpVector().Dot(up), 0.0, 0.05);
}

TEST_F(SectionViewTest, InitBankForEachUpAxisAndItsFallback)
{
    BuildTree();
    Open();
    struct Case {
        int axis;
        WqVector3D normal; // eye orientation is the opposite
        WqVector3D up;
    };
    // h makes (h,0,h) a unit normal tilted 45 degrees between x and z.
    const double h = std::sqrt(0.5);
    // The first four cases take the up axis itself as the view's up. The last three have the
    // normal along the up axis, and the table expects the listed fallback. For example, up axis 1
    // with normal (0,1,0) gives (-1,0,0).
    const Case cases[] = {
        {1, {0, 0, 1}, {0, 1, 0}},
        {2, {0, 1, 0}, {0, 0, 1}},
        {0, {0, 1, 0}, {1, 0, 0}},
        {1, {h, 0, h}, {0, 1, 0}},
        {1, {0, 1, 0}, {-1, 0, 0}},
        {2, {0, 0, 1}, {0, -1, 0}},
        {0, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        KytEnv::nUpAxis = c.axis;
        SetPlane({0, 0, 0}, c.normal);
        // Clearing the link first makes the scene take up `cut` again, with its new plane.
        scene->SetSectionLink(nullptr, false);
        scene->SetSectionLink(&cut, false);
        scene->InitBank(false);
        const WqVector3D got = scene->GetViewPort()->GetActiveCamera()->GetViewUpVector();
        EXPECT_TRUE(Near(got, c.up, 1e-12))
            << "axis " << c.axis << ": " << got.x << "," << got.y << "," << got.z;
    }
}

TEST_F(SectionViewTest, AreaZoomOfNoSizeDoesNothing)
{
    BuildTree();
    Open();
    SetPlane({0, 0, 0}, {0, 0, 1});
    scene->SetSectionLink(&cut, false);
    const double radius = scene->GetViewPort()->GetViewRadius();
    // A rectangle of no size leaves the radius untouched.
    scene->AreaZoom(40, 40, 40, 40);
    EXPECT_DOUBLE_EQ(scene->GetViewPort()->GetViewRadius(), radius);
    // 48 is half the 96-pixel width, and 10 of 80 is smaller still. The expected radius is half
    // the old one, so the wider ratio decides. The back radius is expected to follow the new
    // radius.
    scene->AreaZoom(0, 0, 48, 10);
    EXPECT_NEAR(scene->GetViewPort()->GetViewRadius(), radius * 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(scene->GetViewPort()->GetRadiusBack(), scene->GetViewPort()->GetViewRadius());
}

TEST_F(SectionViewTest, PrintPutsTheSectionLinesOnTheDevice)
{
    BuildTree();
    Open();
    SetPlane({0, 0, 0.1}, {0, 0, 1});
    scene->SetSectionLink(&cut, true);
    HWND page = quor::wgl::CreateStandInWindow(400, 300);
    HDC pageDc = quor::wgl::GetDC(page);
    auto lines = [&] {
        const auto& log = quor::wgl::CallLog(pageDc);
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
            return l.rfind("LineTo(", 0) == 0;
        }));
    };
    CDC dc(pageDc);
    // 240/96 is 2.5, cut to 2 device pixels per view pixel, so lines span at most 192 by 160. The
    // y values are measured up from the page's bottom edge at 200.
    scene->Print(&dc, CRect(0, 0, 240, 200), CRect(0, 0, 96, 80));
    const int printed = lines();
    EXPECT_GT(printed, 4);
    // Every line lies on the page: twice the view's pixels.
    for (const std::string& l : quor::wgl::CallLog(pageDc)) {
        int x = -1, y = -1;
        if (std::sscanf(l.c_str(), "LineTo(%d,%d)", &x, &y) == 2) {
            EXPECT_GE(x, 0);
            EXPECT_LE(x, 2 * 96);
            EXPECT_LE(y, 200);
            EXPECT_GE(y, 200 - 2 * 80);
        }
    }
    // A view of no width prints nothing.
    scene->Print(&dc, CRect(0, 0, 240, 200), CRect(0, 0, 0, 80));
    EXPECT_EQ(lines(), printed);
    quor::wgl::ReleaseDC(page, pageDc);
}

TEST_F(SectionViewTest, PrintedSegmentsAreTheDrawnOnesScaled)
{
    BuildTree();
    Open();
    SetPlane({0.1, 0, 0.1}, {0.3, 0.2, 1});
    scene->SetSectionLink(&cut, true);
    // The drawn lines in window coordinates, through feedback.
    std::vector<GLfloat> buffer(1 << 16);
    // Feedback mode records the lines GL would draw, in window coordinates, instead of rasterising
    // them.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    scene->GetContents()->Draw(scene->GetRootLink(), 0);
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<std::array<double, 4>> drawn;
    // Each line record is one token followed by two 2D vertices, five floats in all. The walk
    // stops at the first token that is not a line.
    for (GLint i = 0; i < n;) {
        const auto token = static_cast<GLint>(buffer[i]);
        if (token != GL_LINE_TOKEN && token != GL_LINE_RESET_TOKEN)
            break;
        drawn.push_back({buffer[i + 1], buffer[i + 2], buffer[i + 3], buffer[i + 4]});
        i += 5;
    }
    ASSERT_GT(drawn.size(), 8u);

    HWND page = quor::wgl::CreateStandInWindow(400, 300);
    HDC pageDc = quor::wgl::GetDC(page);
    CDC dc(pageDc);
    // 2.5 times the view's width: whole device pixels per view pixel, 2.
    scene->Print(&dc, CRect(10, 0, 10 + 240, 200), CRect(0, 0, 96, 80));
    int printed = 0, x0 = 0, y0 = 0;
    for (const std::string& l : quor::wgl::CallLog(pageDc)) {
        int x = 0, y = 0;
        if (std::sscanf(l.c_str(), "MoveToEx(%d,%d)", &x, &y) == 2) {
            x0 = x;
            y0 = y;
        } else if (std::sscanf(l.c_str(), "LineTo(%d,%d)", &x, &y) == 2) {
            ++printed;
            // Allows one device pixel for the truncation in px and py, and either direction of the
            // segment.
            auto match = [&](double ax, double ay, double bx, double by) {
                auto px = [](double w) { return 10 + static_cast<int>(2.0 * w); };
                auto py = [](double w) { return 200 - static_cast<int>(2.0 * w); };
                return std::abs(px(ax) - x0) <= 1 && std::abs(py(ay) - y0) <= 1 &&
                       std::abs(px(bx) - x) <= 1 && std::abs(py(by) - y) <= 1;
            };
            bool found = false;
            for (const auto& d : drawn)
                found = found || match(d[0], d[1], d[2], d[3]) || match(d[2], d[3], d[0], d[1]);
            EXPECT_TRUE(found) << "printed (" << x0 << "," << y0 << ")-(" << x << "," << y << ")";
        }
    }
    // Only lines that fall on one device point are left out.
    EXPECT_GE(printed, static_cast<int>(drawn.size() * 9 / 10));
    EXPECT_LE(printed, static_cast<int>(drawn.size()));
    quor::wgl::ReleaseDC(page, pageDc);
}

TEST_F(SectionViewTest, ANewSectionLinkEmptiesTheSecondStageAndItsChains)
{
    BuildTree();
    Open();
    SetPlane({0, 0, 0}, {0, 0, 1});
    scene->SetSectionLink(&cut, false);
    // Measurements on the second stage are asked to be kept, so drawing with the same link leaves
    // them in place.
    scene->bKeepSectMeasure = true;
    auto* note = new scene_test::RecordingAnnotate("note", model.Root());
    scene->AddAnnotation(note, AUX_STAGE_SECOND);
    scene->AddAuxContents(new scene_test::RecordingAux("measure", 7), AUX_STAGE_SECOND);
    ASSERT_EQ(scene->GetAnnotateHead(), note);
    scene->Draw(true);
    EXPECT_NE(scene->GetAuxConts(AUX_STAGE_SECOND), nullptr) << "kept while asked";

    KytLink other;
    other.mech.vPos = WqVector3D(0, 0, 0.2);
    // A different link clears the keep flag. The next draw empties the second stage, and the
    // annotation chain is emptied too.
    scene->SetSectionLink(&other, false);
    EXPECT_FALSE(scene->bKeepSectMeasure);
    scene->Draw(true);
    EXPECT_EQ(scene->GetAuxConts(AUX_STAGE_SECOND), nullptr);
    EXPECT_EQ(scene->GetAnnotateHead(), nullptr) << "no chain points at a deleted object";
    // Runs after the chains are emptied; the test passes only if it completes.
    scene->DrawDependPart();
}

// In perspective the section lines of a part well off the window's middle may lie where the
// frustum is wider than at the look-at point, when the view is turned off the plane's normal:
// culling must not take a line that would be drawn. The picture with culling is compared with
// the one without, for a unit cube cut by the plane at random places.
TEST_F(SectionViewTest, PerspectiveCullingLeavesEveryDrawnLine)
{
    struct Shape {
        int w, h, up;
    };
    // Fixed seed, so the places, radii and view turns repeat on every run.
    std::mt19937 rng(33);
    std::uniform_real_distribution<double> across(-40.0, 40.0), off(-0.4, 0.4), radius(6.0, 30.0),
        unit(-1.0, 1.0);
    // The squared length of (0.3,-0.2,1) is 0.09 + 0.04 + 1 = 1.13, so n is a unit normal.
    const WqVector3D n = WqVector3D(0.3, -0.2, 1.0) * (1.0 / std::sqrt(1.13));
    WqVector3D a = n.Cross(WqVector3D(1, 0, 0));
    a.Normarize();
    // a is a unit vector at right angles to n, so b = n × a is also unit length. Together a and b
    // span the plane.
    const WqVector3D b = n.Cross(a);
    KytLink* root = model.AddLink("root", nullptr, KYT_LINK_ASSEMBLY);
    // Two far parts on the plane set the fitted size, so the eye stands beyond the near plane.
    KytBuild::AddBox(model, "low", root, (a + b) * -14.0, 1, 1, 1);
    KytBuild::AddBox(model, "high", root, (a + b) * 14.0, 1, 1, 1);
    KytLink* cube = KytBuild::AddBox(model, "cube", root, {0, 0, 0}, 1, 1, 1);
    model.UpdatePlacements();
    SetPlane({0, 0, 0}, n);
    for (const Shape shape : {Shape{80, 60, 2}, Shape{60, 90, 1}, Shape{64, 64, 0}}) {
        SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h << " up " << shape.up);
        KytEnv::nUpAxis = shape.up;
        auto view = std::make_unique<CullSwitchSection>(model.Root(), "Section");
        ASSERT_TRUE(view->Create(NewOgl(shape.w, shape.h), shape.w, shape.h));
        view->ChangeViewType(PROJECT_PERSPECTIVE);
        view->SetSectionLink(&cut, false);
        KytViewPort* vp = view->GetViewPort();
        // Counts the non-black pixels of one frame, drawn with culling switched on or off.
        auto lit = [&](bool cull) {
            view->Conts().cull = cull;
            view->Draw(true);
            std::vector<unsigned char> rgb(static_cast<size_t>(shape.w * shape.h * 3));
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, shape.w, shape.h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            int count = 0;
            for (size_t i = 0; i < rgb.size(); i += 3)
                count += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0 ? 1 : 0;
            return count;
        };
        int seen = 0, lost = 0, culled = 0;
        for (int place = 0; place < 300; ++place) {
            if (place % 20 == 0) {
                // Square to the plane as the view sets itself, or turned off it by the host.
                dynamic_cast<KytSectCamera*>(vp->GetActiveCamera())->ChangeLink(&cut);
                view->FitView(false);
                if (place % 40 == 20) {
                    // Drawn one by one: the order of a call's arguments differs between
                    // compilers.
                    const double dx = unit(rng), dy = unit(rng), dz = unit(rng);
                    WqVector3D direction = n * -1.0 + WqVector3D(dx, dy, dz);
                    direction.Normarize();
                    view->ChangeViewPoint(direction, false);
                }
                vp->SetViewRadius(radius(rng));
            }
            const double s = across(rng), t = across(rng), o = off(rng);
            // The cube's centre stays within 0.4 of the plane along n, placed anywhere within ±40
            // along a and b.
            cube->mech.vPos = a * s + b * t + n * o;
            cube->visual.uVisible = 0;
            const int without = lit(false);
            cube->visual.uVisible = 1;
            const int all = lit(false);
            // If showing the cube changes no pixel, the cube is out of sight. It then counts
            // toward the culled total when CheckCulling answers 0.
            if (all == without) {
                culled += view->Conts().CheckCulling(cube) == 0 ? 1 : 0;
                continue;
            }
            ++seen;
            // Where the cube can be seen, the culled frame must light at least as many pixels as
            // the unculled one.
            if (lit(true) < all)
                ++lost;
        }
        EXPECT_GT(seen, 50);
        EXPECT_EQ(lost, 0) << "of " << seen;
        EXPECT_GT(culled, 50) << "a cube out of sight is still culled";
        view.reset();
    }
}

// A section view shows cuts, not parts: a pick on it finds no part, on a section line or off
// one (its crossings and ends are what GetCrossPoint and GetEndPoint answer). Every point of
// the sample machine's view is picked, the points on a drawn line among them; and a frame
// leaves GL without an error.
TEST_F(SectionViewTest, PickFindsNoPartAnywhereOnTheSampleMachine)
{
    constexpr int kWidth = 96, kHeight = 72;
    KytLink* root = KytBuild::SampleMachine(model);
    scene = std::make_unique<KytSectionScene>(root, "Section");
    ASSERT_TRUE(scene->Create(NewOgl(kWidth, kHeight), kWidth, kHeight));
    // Across the gearbox's housing and both shafts.
    SetPlane({0, 0, 35}, {0, 0, 1});
    scene->SetSectionLink(&cut, false);
    scene->FitView(false);
    // Pending GL errors are drained first, so the check after Draw sees only errors from this
    // frame.
    while (glGetError() != GL_NO_ERROR) {
    }
    scene->Draw(true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth * kHeight * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    int onLine = 0, hits = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Rows are bottom-up; window points count from the top.
            const unsigned char* p = &rgb[static_cast<size_t>(((kHeight - 1 - y) * kWidth + x) * 3)];
            onLine += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
            KytPickData pick;
            scene->Pick(x, y, &pick, false, true);
            // Only the first unwanted hit is reported by position; the total is checked after the
            // loop.
            if (pick.Link && hits++ == 0)
                ADD_FAILURE() << "a part picked at " << x << "," << y;
        }
    }
    EXPECT_GT(onLine, 50) << "the plane cuts the machine";
    EXPECT_EQ(hits, 0);
}

} // namespace
