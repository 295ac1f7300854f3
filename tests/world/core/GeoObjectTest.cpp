/*
 * Tests the GeoObject solids: sphere, cylinder and cuboid, each a unit shape placed by a transform
 * whose inverse is cached for point tests. ContainsPoint and the cuboid overlap tests run in both
 * the plain and SIMD forms chosen by test::SimdSwitch. Cuboid-cuboid overlap is checked against a
 * brute-force separating-axis test on random pairs. Sphere and cylinder against cuboid are only
 * required never to miss a real overlap. A singular transform encloses nothing.
 */
#include "world/core/GeoObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/world/core/RandomMath.h"

namespace quor {
namespace {

using test::RandomMath;

// Builds a scaling matrix with t in row 3, the translation row.
Matrix Scaled(Vec3 s, Vec3 t = {}) {
    Matrix m;
    MatrixScaling(m, s);
    m.SetRow(3, t);
    return m;
}

TEST(GeoObject, ConstructedAsUnitSolids) {
    GeoSphere s;
    GeoCylinder c;
    GeoCuboid b;
    EXPECT_EQ(s.GetKind(), GeoObject::kSphere);
    EXPECT_EQ(c.GetKind(), GeoObject::kCylinder);
    EXPECT_EQ(b.GetKind(), GeoObject::kCuboid);
    EXPECT_EQ(s.GetRadius(), 1.0f);
    // A cuboid answers radius 0, while a unit sphere answers 1.
    EXPECT_EQ(b.GetRadius(), 0.0f);
    EXPECT_EQ(s.GetTransform(), MatrixIdentity());
    EXPECT_EQ(c.GetSize(), (Vec3{0.5f, 1, 0}));
    EXPECT_EQ(b.GetSize(), (Vec3{0.5f, 0.5f, 0.5f}));
}

TEST(GeoObject, ContainsPointEdgeCasesInBothForms) {
    // Each case runs once in plain form and once with SIMD.
    for (bool simd : {false, true}) {
        test::SimdSwitch sw(simd);
        GeoCuboid box;
        // The cuboid spans -0.5..0.5 on each axis, and a point exactly on a face counts as inside.
        EXPECT_TRUE(box.ContainsPoint({0.5f, 0.5f, 0.5f}));
        EXPECT_FALSE(box.ContainsPoint({0.5f, 0.5f, 0.51f}));
        EXPECT_TRUE(box.ContainsPoint({-0.5f, 0, 0}));

        GeoCylinder cyl;
        // Scaled by 100, the cylinder holds radius 1 in x and z and half-height 0.5 along y. So
        // (100, 0, 0) sits on its rim and (0, 50, 0) on its cap, both inside, while y = 51 is
        // outside.
        cyl.SetTransform(Scaled({100, 100, 100}));
        EXPECT_TRUE(cyl.ContainsPoint({100, 0, 0}));
        EXPECT_TRUE(cyl.ContainsPoint({0, 50, 0}));
        EXPECT_FALSE(cyl.ContainsPoint({0, 51, 0}));
        // Locally this is (0.71, 0, 0.71), at radial distance about 1.004, just past the rim.
        EXPECT_FALSE(cyl.ContainsPoint({71, 0, 71}));

        GeoSphere sphere;
        sphere.SetTransform(Scaled({2, 2, 2}, {10, 0, 0}));
        // Radius 2 about (10, 0, 0): 11.9 is 1.9 from the centre, inside, and the origin is 10
        // away, outside.
        EXPECT_TRUE(sphere.ContainsPoint({11.9f, 0, 0}));
        EXPECT_FALSE(sphere.ContainsPoint({0, 0, 0}));
        // The cached inverse follows a new transform.
        sphere.SetTransform(Scaled({2, 2, 2}));
        EXPECT_TRUE(sphere.ContainsPoint({0, 0, 0}));
        EXPECT_FALSE(sphere.ContainsPoint({12, 0, 0}));
        Vec3 back;
        TransformPoint({0.5f, 0, 0}, sphere.GetInverseTransform(), back);
        // The inverse of a scale by 2 halves the point, so 0.5 maps to 0.25.
        EXPECT_NEAR(back.x, 0.25f, 1e-6f);
    }
}

TEST(GeoObject, SingularTransformEnclosesNothing) {
    GeoCuboid box;
    // A zero x scale has no inverse, so even the origin is reported outside.
    box.SetTransform(Scaled({0, 1, 1}));
    EXPECT_FALSE(box.ContainsPoint({0, 0, 0}));
}

TEST(GeoObject, AllocatedAlignedAndReleasedThroughTheBase) {
    for (bool simd : {false, true}) {
        test::SimdSwitch sw(simd);
        std::unique_ptr<GeoObject> shapes[3] = {std::make_unique<GeoSphere>(),
                                                std::make_unique<GeoCylinder>(),
                                                std::make_unique<GeoCuboid>()};
        for (auto& s : shapes) {
            // Heap objects made through make_unique must keep the transform 16-byte aligned for
            // the SIMD form, and they are deleted through the base pointer.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&s->GetTransform()) % 16, 0u);
            s->SetTransform(Scaled({3, 3, 3}));
            EXPECT_TRUE(s->ContainsPoint({0.1f, 0.1f, 0.1f}));
        }
    }
}

TEST(GeoCuboid, OffsetIdentityCuboids) {
    GeoCuboid a, b;
    // Unit cubes 0.99 apart still share a sliver, while 1.01 apart they have a gap.
    b.SetTransform(Scaled({1, 1, 1}, {0.99f, 0, 0}));
    EXPECT_TRUE(a.IntersectsCuboid(b));
    b.SetTransform(Scaled({1, 1, 1}, {1.01f, 0, 0}));
    EXPECT_FALSE(a.IntersectsCuboid(b));
}

// Brute force: project all corners of both boxes on the 15 candidate axes. Returns the class
// of the first separating axis found (0 none, 1 a face normal, 2 only a cross product) and
// the largest gap, so cases on the boundary can be left out.
struct SatResult {
    // 0 when no axis separates, 1 when a face normal does, 2 when only a cross product does.
    int separatedBy;
    float margin;  // largest separation gap (> 0) or smallest overlap (<= 0)
};

SatResult BruteForceSat(const Matrix& ma, const Matrix& mb) {
    Vec3 ca[8], cb[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the x, y and z signs, visiting all 8 corners of the unit
        // cube.
        const Vec3 u{i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
        TransformPoint(u, ma, ca[i]);
        TransformPoint(u, mb, cb[i]);
    }
    Vec3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) axes[n++] = ma.Row(i);
    for (int i = 0; i < 3; ++i) axes[n++] = mb.Row(i);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) axes[n++] = Vec3Cross(ma.Row(i), mb.Row(j));
    SatResult r{0, -1e30f};
    bool faceSeparates = false;
    for (int k = 0; k < 15; ++k) {
        Vec3 ax = axes[k];
        const float len = Vec3Length(ax);
        // Cross products of nearly parallel edges are too short to give a usable axis, so they are
        // skipped.
        if (len < 1e-3f) continue;
        ax *= 1.0f / len;
        float amin = 1e30f, amax = -1e30f, bmin = 1e30f, bmax = -1e30f;
        for (int i = 0; i < 8; ++i) {
            const float pa = Vec3Dot(ca[i], ax), pb = Vec3Dot(cb[i], ax);
            amin = std::fmin(amin, pa), amax = std::fmax(amax, pa);
            bmin = std::fmin(bmin, pb), bmax = std::fmax(bmax, pb);
        }
        // A positive gap means the two projected intervals do not meet. A negative gap is the
        // overlap depth on that axis.
        const float gap = std::fmax(bmin - amax, amin - bmax);
        r.margin = std::fmax(r.margin, gap);
        if (gap > 0) {
            if (k < 6) faceSeparates = true;
            if (!r.separatedBy) r.separatedBy = 2;
        }
    }
    // A separating face normal wins over class 2, which is left only when every separating axis
    // came from a cross product.
    if (faceSeparates) r.separatedBy = 1;
    return r;
}

TEST(GeoCuboid, OverlapAgreesWithBruteForceSeparatingAxes) {
    for (bool simd : {false, true}) {
        test::SimdSwitch sw(simd);
        // Each form gets its own seed, so the two runs see different pairs.
        RandomMath rnd(simd ? 52 : 51);
        int overlaps = 0, separated = 0, crossOnly = 0;
        for (int i = 0; i < 20000; ++i) {
            Matrix ma = rnd.Affine(), mb = rnd.Affine();
            ma.SetRow(3, rnd.Vector(3.0f));
            mb.SetRow(3, rnd.Vector(3.0f));
            const SatResult want = BruteForceSat(ma, mb);
            if (std::fabs(want.margin) < 1e-3f) continue;  // touching within rounding
            GeoCuboid a, b;
            a.SetTransform(ma);
            b.SetTransform(mb);
            const bool got = a.IntersectsCuboid(b);
            ASSERT_EQ(got, want.separatedBy == 0) << "pair " << i << " class " << want.separatedBy;
            // Overlap must be symmetric: b against a answers the same.
            ASSERT_EQ(b.IntersectsCuboid(a), got) << "pair " << i;
            overlaps += got;
            separated += !got;
            crossOnly += want.separatedBy == 2;
        }
        // These floors make sure both outcomes and the cross-only separations were actually
        // exercised.
        EXPECT_GT(overlaps, 1000);
        EXPECT_GT(separated, 1000);
        EXPECT_GT(crossOnly, 20);
    }
}

TEST(GeoCuboid, EdgeToEdgeSeparatedOnlyByACrossAxis) {
    // Two long bars crossing like an X seen from above, one a little above the other: no face
    // normal separates them, the cross product of their long axes does.
    Matrix ma, mb, rot;
    MatrixScaling(ma, {10, 1, 1});
    MatrixRotationAxis(rot, {0, 0, 1}, 0.7854f);
    MatrixMultiplyPlain(ma, rot, ma);
    MatrixScaling(mb, {1, 10, 1});
    MatrixRotationAxis(rot, {0, 0, 1}, 0.7854f);
    MatrixMultiplyPlain(mb, rot, mb);
    MatrixRotationAxis(rot, {1, 0, 0}, 0.7854f);
    MatrixMultiplyPlain(ma, rot, ma);
    MatrixRotationAxis(rot, {0, 1, 0}, 0.7854f);
    MatrixMultiplyPlain(mb, rot, mb);
    // Both lifts are checked against the brute-force answer rather than a fixed expectation.
    for (float lift : {0.5f, 2.0f}) {
        mb.SetRow(3, {0, 0, lift});
        const SatResult want = BruteForceSat(ma, mb);
        GeoCuboid a, b;
        a.SetTransform(ma);
        b.SetTransform(mb);
        EXPECT_EQ(a.IntersectsCuboid(b), want.separatedBy == 0) << lift;
    }
}

TEST(GeoSphere, CoarseTestNeverMissesAnOverlap) {
    // A cuboid whose corner reaches into a light's sphere is reached, however the two are
    // scaled (also mirrored).
    RandomMath rnd(53);
    int reached = 0;
    for (int i = 0; i < 5000; ++i) {
        // The sphere radius r is drawn from 1..100, and the cuboid centre lies within 1.5r of the
        // sphere centre, so many pairs touch.
        const float r = rnd.Uniform(1, 100);
        GeoSphere s;
        s.SetTransform(Scaled({r, r, r}, rnd.Vector(50)));
        GeoCylinder c;
        // The cylinder shares the sphere's scale and centre and is held to the same expectation.
        c.SetTransform(Scaled({r, r, r}, s.GetTranslation()));
        Matrix mb = rnd.Affine();
        mb.SetRow(3, s.GetTranslation() + rnd.Vector(r * 1.5f));
        GeoCuboid b;
        b.SetTransform(mb);
        // The pair counts as touching when the cuboid centre or any of its 8 corners lies inside
        // the sphere.
        bool touches = s.ContainsPoint(b.GetTranslation());
        for (int k = 0; k < 8 && !touches; ++k) {
            Vec3 p;
            TransformPoint({k & 1 ? 0.5f : -0.5f, k & 2 ? 0.5f : -0.5f, k & 4 ? 0.5f : -0.5f}, mb, p);
            touches = s.ContainsPoint(p);
        }
        if (!touches) continue;
        ++reached;
        ASSERT_TRUE(s.IntersectsCuboid(b)) << i;
        ASSERT_TRUE(c.IntersectsCuboid(b)) << i;
    }
    EXPECT_GT(reached, 500);

    // Far apart: no overlap.
    GeoSphere s;
    s.SetTransform(Scaled({100, 100, 100}));
    GeoCuboid b;
    // Half-extent 5 at z = 109 puts the nearest face at 104, beyond radius 100. At z = 60 the box
    // spans 55..65, inside.
    b.SetTransform(Scaled({10, 10, 10}, {0, 0, 109}));
    EXPECT_FALSE(s.IntersectsCuboid(b));
    b.SetTransform(Scaled({10, 10, 10}, {0, 0, 60}));
    EXPECT_TRUE(s.IntersectsCuboid(b));
}

}  // namespace
}  // namespace quor
