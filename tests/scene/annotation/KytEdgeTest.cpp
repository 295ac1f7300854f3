/*
 * Tests for KytEdge, the query that finds the circular edge around a picked triangle, using small
 * meshes from KytBuild attached to a KytModel link. One group picks the top face of a plate beside
 * a hole and checks the centre, radius, rim point and normal that CalcCircle and GetNormal return,
 * including refusal when the link's bounding radius is too small. Another group checks the
 * geometric helpers CalcCircleParameter and MakeAxisRotMatrix against independent closed-form
 * results. The rest check IsFlatPair, neighbour collection on a non-manifold fan, SetData
 * resetting the per-query state, and the chaining and sorting of edge segments into polylines.
 */
#include "scene/annotation/KytEdge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/kernel/KytModel.h"
#include "scene/annotation/AxisRotation.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// The model takes ownership of the rep and attaches the new shape to a fresh link named "part", so
// the returned link has a searchable mesh.
KytLink* LinkWith(KytModel& model, std::unique_ptr<KytShapeRep> rep)
{
    KytLink* link = model.AddLink("part");
    model.SetShape(link, model.AddShape(std::move(rep)));
    return link;
}

// The upward-facing triangle whose xy projection holds (x, y).
const KytTriangle* TopTriangleAt(const KytLink* link, double x, double y)
{
    const KytShapeRep* rep = link->pShape->GetRep();
    for (unsigned i = 0; i < rep->GetTriangleCount(); ++i) {
        const KytTriangle& t = rep->GetTriangles()[i];
        // Faces whose normal z is under 0.99 are skipped, so side walls and the bottom face are
        // never returned.
        if (t.pFaceNormal->z < 0.99f)
            continue;
        double s[3];
        for (int k = 0; k < 3; ++k) {
            const KytPoint& a = *t.pVertex[k];
            const KytPoint& b = *t.pVertex[(k + 1) % 3];
            // This is the z of the cross product of edge a->b with a->(x, y); it is non-negative
            // when the point is left of the edge.
            s[k] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        }
        // All three signs are non-negative only for a counter-clockwise triangle seen from +z; a
        // point exactly on a shared edge goes to the earlier triangle in the array.
        if (s[0] >= 0 && s[1] >= 0 && s[2] >= 0)
            return &t;
    }
    return nullptr;
}

// Plates with two holes of other radii, indexed and with a vertex set per face: a pick on the
// top face just outside either rim finds that hole.
TEST(KytEdge, PickNearEitherRimFindsThatHole)
{
    const double thick = 10.0;
    const std::vector<double> radii = {30.0, 15.0};
    for (int segments : {16, 32, 48}) {
        KytModel model;
        KytLink* link = LinkWith(model, KytBuild::IndexedPlateRep(100, thick, radii, segments));
        for (int hole = 0; hole < 2; ++hole) {
            // Hole 0 is centred at x = -50 and hole 1 at x = 50, both at y = 0.
            const double ox = -50.0 + 100.0 * hole;
            for (int step = 0; step < 7; ++step) {
                // The seven angles run from 0.3 to 5.52 rad, which spreads the picks around the
                // whole rim.
                const double angle = 0.3 + step * 0.87;
                // This puts the pick just outside the hole, on solid top face: 33.4 for radius 30
                // and 17.2 for radius 15.
                const double rr = radii[hole] * 1.08 + 1.0;
                const double px = ox + rr * std::cos(angle), py = rr * std::sin(angle);
                SCOPED_TRACE(testing::Message() << "segments " << segments << " hole " << hole
                                                << " angle " << angle);
                const KytTriangle* tri = TopTriangleAt(link, px, py);
                ASSERT_NE(tri, nullptr);
                KytEdge edge(link, tri, {px, py, thick});
                WqVector3D centre, point;
                double radius = 0;
                ASSERT_TRUE(edge.CalcCircle(centre, radius, point));
                EXPECT_NEAR(centre.x, ox, 1e-3);
                EXPECT_NEAR(centre.y, 0.0, 1e-3);
                EXPECT_NEAR(centre.z, thick, 1e-3);
                EXPECT_NEAR(radius, radii[hole], 1e-3);
                // The returned point must lie on the found circle, not merely near the pick.
                EXPECT_NEAR((point - centre).Length(), radii[hole], 1e-3);
                WqVector3D normal;
                ASSERT_TRUE(edge.GetNormal(normal));
                EXPECT_NEAR(normal.z, 1.0, 1e-6);
            }
        }
    }
}

TEST(KytEdge, PerFacePlateFindsItsHole)
{
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::PlateWithHoleRep(200, 10, 30, 32));
    // The point (33, 5) is about 33.4 from the hole centre, so it lies on material just outside
    // the rim of radius 30.
    const KytTriangle* tri = TopTriangleAt(link, 33.0, 5.0);
    ASSERT_NE(tri, nullptr);
    KytEdge edge(link, tri, {33.0, 5.0, 10.0});
    WqVector3D centre, point;
    double radius = 0;
    ASSERT_TRUE(edge.CalcCircle(centre, radius, point));
    EXPECT_NEAR(radius, 30.0, 1e-3);
    EXPECT_NEAR(centre.x, 0.0, 1e-3);
    EXPECT_NEAR(centre.y, 0.0, 1e-3);
}

TEST(KytEdge, RadiusLimits)
{
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedPlateRep(100, 10, {30.0}, 32));
    const KytTriangle* tri = TopTriangleAt(link, 34.0, 3.0);
    ASSERT_NE(tri, nullptr);
    WqVector3D centre, point;
    double radius = 0;
    // A circle larger than the link's bounding radius is refused.
    link->fRadius = 29.0f;
    KytEdge small(link, tri, {34.0, 3.0, 10.0});
    EXPECT_FALSE(small.CalcCircle(centre, radius, point));
    EXPECT_EQ(radius, 0.0);
    // A bounding radius of 30.5 just exceeds the hole radius, so the same pick succeeds.
    link->fRadius = 30.5f;
    KytEdge enough(link, tri, {34.0, 3.0, 10.0});
    EXPECT_TRUE(enough.CalcCircle(centre, radius, point));
}

// The circumcentre by the textbook formula, independent of the barycentric weights.
TEST(KytEdge, CalcCircleParameterMatchesCircumcentre)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int i = 0; i < 200; ++i) {
        const WqVector3D a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)},
            c{u(rng), u(rng), u(rng)};
        const WqVector3D ab = b - a, ac = c - a, n = ab.Cross(ac);
        // Near-degenerate triangles are skipped so that the reference formula stays well
        // conditioned.
        if (n.Length() < 1.0)
            continue;
        const WqVector3D expect =
            a + (n.Cross(ab) * ac.Length2() + ac.Cross(n) * ab.Length2()) * (1.0 / (2 * n.Length2()));
        double r = 0;
        WqVector3D cen;
        ASSERT_TRUE(CalcCircleParameter(a, b, c, r, cen));
        // The tolerance grows with the size of the coordinates, so large centres are not held to
        // an absolute 1e-6.
        EXPECT_NEAR((cen - expect).Length(), 0.0, 1e-6 * (1 + expect.Length()));
        EXPECT_NEAR(r, (a - expect).Length(), 1e-6 * (1 + r));
    }
    struct Case {
        WqVector3D a, b, c;
    };
    // The three cases are collinear points, two coincident points, and all three coincident; none
    // defines a circle.
    const Case bad[] = {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
                        {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}},
                        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
    for (const Case& c : bad) {
        double r = -1;
        WqVector3D cen(9, 9, 9);
        EXPECT_FALSE(CalcCircleParameter(c.a, c.b, c.c, r, cen));
    }
}

TEST(KytEdge, MakeAxisRotMatrixMatchesQuaternion)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 100; ++i) {
        WqVector3D axis{u(rng), u(rng), u(rng)};
        if (axis.Length() < 0.1)
            continue;
        axis = axis * (1.0 / axis.Length());
        const double angle = u(rng) * kPi * 2;
        WqMatrix33D m;
        MakeAxisRotMatrix(angle, axis, m);
        // The unit quaternion for the rotation has scalar part cos(angle/2) and vector part axis *
        // sin(angle/2).
        const double w = std::cos(angle / 2), s = std::sin(angle / 2);
        const WqVector3D q = axis * s;
        const WqVector3D v{u(rng), u(rng), u(rng)};
        // v' = v + 2w (q x v) + 2 q x (q x v)
        const WqVector3D qv = q.Cross(v);
        const WqVector3D expect = v + qv * (2 * w) + q.Cross(qv) * 2.0;
        const WqVector3D got = m.Multi(v);
        EXPECT_NEAR((got - expect).Length(), 0.0, 1e-12);
    }
}

TEST(KytEdge, PairTest)
{
    // Square split into two right isosceles triangles; a 2 x 1 rectangle gives scalene ones.
    struct Case {
        const char* name;
        double w, h;
        bool oneNormal;
        bool expect;
    };
    // The third case keeps the square's shape but gives each triangle its own normal record; both
    // records hold (0, 0, 1), yet the pair is expected to fail.
    const Case cases[] = {{"square", 1, 1, true, true},
                          {"rectangle", 2, 1, true, false},
                          {"square, two normals", 1, 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<KytPoint> v = {{0, 0, 0}, {float(c.w), 0, 0}, {float(c.w), float(c.h), 0},
                                         {0, float(c.h), 0}};
        const std::vector<KytPoint> n = {{0, 0, 1}, {0, 0, 1}};
        const int n2 = c.oneNormal ? 0 : 1;
        // Each triangle lists three vertex indices and then three normal indices; the second
        // triangle's normals come from n2.
        auto rep = KytBuild::IndexedRep(v, n, {{0, 1, 2, 0, 0, 0}, {0, 2, 3, n2, n2, n2}});
        EXPECT_EQ(KytEdge::IsFlatPair(&rep->aTriangle[0], &rep->aTriangle[1]), c.expect);
    }
    // The kernel's boxes keep one normal record a face, so their faces pass.
    auto box = KytBuild::BoxRep(2, 2, 2);
    int pairs = 0;
    for (unsigned i = 0; i < box->GetTriangleCount(); ++i)
        for (unsigned j = i + 1; j < box->GetTriangleCount(); ++j)
            if (box->aTriangle[i].pNormal[0] == box->aTriangle[j].pNormal[0])
                pairs += KytEdge::IsFlatPair(&box->aTriangle[i], &box->aTriangle[j]) ? 1 : 0;
    EXPECT_EQ(pairs, 6);
}

// A triangle with five edge neighbours (a fan of triangles over one edge): the query looks at
// the picked triangle and the first three neighbours in array order only.
TEST(KytEdge, NonManifoldPickUsesFirstThreeNeighbours)
{
    // The base triangle lies in z = 0, and each fan triangle shares its edge from (0,0,0) to
    // (1,0,0), with the apex swung about the x axis.
    std::vector<KytPoint> v = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}};
    // Normal indices of -1 are used with the empty normal list passed below.
    std::vector<std::array<int, 6>> t = {{0, 1, 2, -1, -1, -1}};
    for (int i = 0; i < 5; ++i) {
        const double a = 0.4 + i * 0.5;
        v.push_back({0.5f, float(-std::cos(a)), float(std::sin(a))});
        t.push_back({1, 0, int(v.size()) - 1, -1, -1, -1});
    }
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedRep(v, {}, t));
    const KytShapeRep* rep = link->pShape->GetRep();
    KytEdge edge(link, &rep->aTriangle[0], {0.5, 0.3, 0});
    WqVector3D centre, point;
    double radius = 0;
    // The return value is ignored; only the neighbour state recorded during the search is checked.
    edge.CalcCircle(centre, radius, point);
    // Six entries are the picked triangle plus all five fan triangles.
    ASSERT_EQ(edge.Neighbours.GetCount(), 6);
    for (int s = 0; s < KytEdge::kSlots; ++s) {
        // Slot s must hold triangle s in array order, so slot 0 is the picked triangle and later
        // slots take the earliest fan triangles.
        EXPECT_EQ(edge.Neighbours.Get(s), &rep->aTriangle[s]);
        EXPECT_EQ(edge.PointShared[s].GetHead(), &rep->aTriangle[s]) << s;
        EXPECT_NE(edge.EdgeStart[s], nullptr);
    }
}

// A second query on the same object starts from empty lists and unset edge ends.
TEST(KytEdge, SetDataStartsClean)
{
    KytModel model;
    KytLink* link = LinkWith(model, KytBuild::IndexedPlateRep(100, 10, {30.0}, 32));
    const KytTriangle* tri = TopTriangleAt(link, 34.0, 3.0);
    KytEdge edge(link, tri, {34.0, 3.0, 10.0});
    WqVector3D centre, point;
    double radius = 0;
    ASSERT_TRUE(edge.CalcCircle(centre, radius, point));
    KytLink* other = LinkWith(model, KytBuild::BoxRep(1, 1, 1));
    // Rebinding to a box on another link must discard everything the previous CalcCircle
    // collected.
    edge.SetData(other, &other->pShape->GetRep()->aTriangle[0], {0, 0, 0});
    EXPECT_TRUE(edge.Neighbours.IsEmpty());
    for (int s = 0; s < KytEdge::kSlots; ++s) {
        EXPECT_EQ(edge.EdgeStart[s], nullptr);
        EXPECT_EQ(edge.EdgeEnd[s], nullptr);
        EXPECT_TRUE(edge.PointShared[s].IsEmpty());
        EXPECT_TRUE(edge.Coplanar[s].IsEmpty());
        EXPECT_TRUE(edge.Others[s].IsEmpty());
        EXPECT_TRUE(edge.Segments[s].IsEmpty());
        EXPECT_TRUE(edge.Lines[s].IsEmpty());
    }
    WqVector3D n;
    // After the reset no circle has been found, so no normal is available.
    EXPECT_FALSE(edge.GetNormal(n));
}

// Segments chain into polylines by coordinates; a closed loop starts and ends at one point;
// the nearest polyline of three or more points comes first and a tie keeps the earlier one.
TEST(KytEdge, EdgeLinesAndSort)
{
    // Static storage keeps the coordinates alive while segments and polylines hold pointers into
    // them.
    static const float p[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                 {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
    // A copy of point 0 at another address still joins.
    static const float p0copy[3] = {0, 0, 0};
    KytEdge edge;
    // The pick lies below the open path 4-5-6 and far from the unit square.
    edge.PickPoint = WqVector3D(5.5, -1, 0);
    KytStack<KytSeg> segs;
    // The square's four sides are appended out of order, so the chaining must search for matching
    // ends.
    segs.Append(new KytSeg{p[0], p[1]});
    segs.Append(new KytSeg{p[2], p[3]});
    segs.Append(new KytSeg{p[1], p[2]});
    segs.Append(new KytSeg{p[3], p0copy});
    segs.Append(new KytSeg{p[4], p[5]});
    // This segment runs from 6 to 5, so chaining has to match either end of a segment.
    segs.Append(new KytSeg{p[6], p[5]});
    KytStack<KytLines> lines;
    edge.GetEdgeLine(segs, lines);
    // GetEdgeLine consumes the segments as it chains them.
    EXPECT_TRUE(segs.IsEmpty());
    ASSERT_EQ(lines.GetCount(), 2);
    int n = 0;
    const KytLines* l = lines.Get(0);
    const float* first = l->point;
    const float* last = nullptr;
    for (; l; l = l->next, ++n)
        last = l->point;
    // The closed square gives five points: 0, 1, 2, 3 and back to 0.
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(KytEdge::SamePoint(first, last));
    ASSERT_TRUE(edge.SortLine(lines));
    // The open path is the nearest line with at least three points, and its head may be either
    // end, depending on the chaining direction.
    EXPECT_TRUE(KytEdge::SamePoint(lines.GetHead()->point, p[4]) ||
                KytEdge::SamePoint(lines.GetHead()->point, p[6]));
    edge.ClearLine(lines);
    // Once the lines are cleared, SortLine has nothing to choose and reports failure.
    EXPECT_FALSE(edge.SortLine(lines));
}
}  // namespace
