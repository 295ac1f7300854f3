/*
 * Checks the vector helpers on hand-computed values. It also checks the quaternion functions
 * against the matrix rotation builders and against a double-precision slerp written out in the
 * test. Quaternions are built as x, y, z with w last. Random cases come from seeded RandomMath, so
 * each failing round can be repeated.
 */
#include "world/core/math/Vector.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/support/world/core/RandomMath.h"
#include "world/core/math/Quaternion.h"

namespace quor {
namespace {

TEST(Vector, BasicsAndAliasedCross) {
    Vec3 a{1, 2, 3}, b{4, 5, 6};
    // Dot is 4 + 10 + 18 = 32, squared length is 14, and squared distance is 9 + 9 + 9 = 27.
    EXPECT_EQ(Vec3Dot(a, b), 32.0f);
    EXPECT_EQ(Vec3LengthSq(a), 14.0f);
    EXPECT_EQ(Vec3DistanceSq(a, b), 27.0f);
    EXPECT_FLOAT_EQ(Vec3Distance(a, b), std::sqrt(27.0f));
    // The output is the first input. The result (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3)
    // comes out only if a is read in full before it is written.
    Vec3Cross(a, b, a);
    EXPECT_EQ(a, (Vec3{-3, 6, -3}));
    EXPECT_EQ(Vec3MaxComponent({-1, 7, 3}), 7.0f);
    // The largest by signed value, not by magnitude: -1 wins over -7.
    EXPECT_EQ(Vec3MaxComponent({-1, -7, -3}), -1.0f);
    Vec3 v{3, 4, 0};
    // Returns the old length 5 and scales (3, 4) by 10 / 5 to (6, 8).
    EXPECT_EQ(Vec3SetLength(v, 10), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    Vec3DivScalar(v, 2);
    EXPECT_FLOAT_EQ(v.x, 3.0f);
    Vec3Lerp({0, 0, 0}, {2, 4, 6}, 0.25f, v);
    EXPECT_EQ(v, (Vec3{0.5f, 1, 1.5f}));
}

TEST(Vector, NearlyEqualBoundsAreInclusive) {
    const float a[2] = {0, 0};
    const float exact[2] = {1e-4f, -1e-4f};
    const float above[2] = {std::nextafter(1e-4f, 1.0f), 0};
    const float aboveY[2] = {0, std::nextafter(1e-4f, 1.0f)};
    // Exactly 1e-4 apart on each axis counts as equal; the next float above, on either axis alone,
    // does not.
    EXPECT_TRUE(Vec2NearlyEqual(a, exact));
    EXPECT_FALSE(Vec2NearlyEqual(a, above));
    EXPECT_FALSE(Vec2NearlyEqual(a, aboveY));
}

TEST(Quaternion, ToMatrixMatchesAxisRotation) {
    test::RandomMath rnd(21);
    for (int i = 0; i < 1000; ++i) {
        const Vec3 axis = rnd.UnitVector();
        const float angle = rnd.Uniform(-3.1f, 3.1f);
        const float s = std::sin(angle / 2);
        Matrix fromQ, fromAxis;
        // The half-angle sine times the axis, and the cosine of the half angle in w. Angles stop
        // at ±3.1, short of ±π.
        QuaternionToMatrix({axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)}, fromQ);
        MatrixRotationAxis(fromAxis, axis, angle);
        ASSERT_LE(test::MaxAbsDiff(fromQ, fromAxis), 2e-6f);
    }
}

TEST(Quaternion, MatrixRoundTripUpToSign) {
    test::RandomMath rnd(22);
    for (int i = 0; i < 2000; ++i) {
        const Quaternion q = rnd.UnitQuaternion();
        Matrix m;
        QuaternionToMatrix(q, m);
        m.SetRow(3, rnd.Vector());  // translation is ignored
        Quaternion back;
        MatrixToQuaternion(m, back);
        // q and -q are the same rotation, so only |dot| is required to be 1.
        const float d = std::fabs(QuaternionDot(q, back));
        ASSERT_NEAR(d, 1.0f, 1e-5f) << "round " << i;
    }
}

TEST(Quaternion, SlerpEndsShorterArcAndNearlyEqualInputs) {
    const Quaternion id{0, 0, 0, 1};
    const float h = std::sqrt(0.5f);
    const Quaternion z90{0, 0, h, h};
    Quaternion out;
    QuaternionSlerp(out, id, z90, 0.0f);
    EXPECT_NEAR(out.w, 1.0f, 1e-6f);
    QuaternionSlerp(out, id, z90, 1.0f);
    EXPECT_NEAR(out.z, h, 1e-6f);
    QuaternionSlerp(out, id, z90, 0.5f);
    // Halfway through a 90 degree turn is 45 degrees, so the half angle is π/8.
    EXPECT_NEAR(out.z, std::sin(3.14159265f / 8), 1e-6f);
    EXPECT_NEAR(out.w, std::cos(3.14159265f / 8), 1e-6f);
    // The negated target is the same rotation: still the short way round.
    QuaternionSlerp(out, id, {0, 0, -h, -h}, 0.5f);
    EXPECT_NEAR(out.z, std::sin(3.14159265f / 8), 1e-6f);
    // Nearly equal inputs blend linearly (and alias the output).
    Quaternion a{0, 0, 0.001f, 1}, b{0, 0, 0.002f, 1};
    // The dot is 1.000002, above 0.9999, so linear weights apply and z lands halfway at 0.0015.
    QuaternionSlerp(a, a, b, 0.5f);
    EXPECT_FLOAT_EQ(a.z, 0.0015f);
}

// The slerp weights come from short polynomials: against the plain formula in double
// precision over random pairs (near, far, opposite) and fractions, including the ends, the
// linear-blend edge and extrapolation.
TEST(Quaternion, SlerpMatchesPlainFormula) {
    test::RandomMath rnd(23);
    // Flips b when the cosine is negative so the short arc is taken. It uses 1 - t and t when the
    // cosine, rounded to float, is above 0.9999, and the sine formula otherwise.
    const auto plain = [](const Quaternion& a, Quaternion b, double t) {
        double c = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
        if (c < 0.0) {
            c = -c;
            b = {-b.x, -b.y, -b.z, -b.w};
        }
        double ka = 1.0 - t, kb = t;
        if (float(c) <= 0.9999f) {
            const double omega = std::acos(c);
            ka = std::sin((1.0 - t) * omega) / std::sin(omega);
            kb = std::sin(t * omega) / std::sin(omega);
        }
        return std::array<double, 4>{ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z,
                                     ka * a.w + kb * b.w};
    };
    const float fractions[] = {0.0f, 1e-6f, 0.01f, 0.25f, 0.5f, 0.75f, 0.99f, 1.0f};
    for (int i = 0; i < 20000; ++i) {
        const Quaternion a = rnd.UnitQuaternion();
        Quaternion b = rnd.UnitQuaternion();
        if (i % 4 == 1) {
            // Close pairs, on both sides of the linear-blend threshold.
            const Quaternion d = rnd.UnitQuaternion();
            const float k = rnd.Uniform(0.0f, 0.03f);
            // k up to 0.03 keeps b close to a, so the cosine lands near 1 on either side of
            // 0.9999.
            b = {a.x + k * d.x, a.y + k * d.y, a.z + k * d.z, a.w + k * d.w};
            const float l = std::sqrt(QuaternionDot(b, b));
            b = {b.x / l, b.y / l, b.z / l, b.w / l};
        }
        // One round in three walks the fractions list (i = 3 takes 1e-6). Of the rest, those with
        // i % 97 == 2 extrapolate over [-0.5, 1.5] (i = 2 is the first), and the others take [0,
        // 1].
        const float t = i % 3 == 0 ? fractions[i / 3 % 8] : i % 97 == 2 ? rnd.Uniform(-0.5f, 1.5f) : rnd.Uniform(0.0f, 1.0f);
        Quaternion out;
        QuaternionSlerp(out, a, b, t);
        const auto want = plain(a, b, t);
        ASSERT_NEAR(out.x, want[0], 1e-6) << i;
        ASSERT_NEAR(out.y, want[1], 1e-6) << i;
        ASSERT_NEAR(out.z, want[2], 1e-6) << i;
        ASSERT_NEAR(out.w, want[3], 1e-6) << i;
    }
}

}  // namespace
}  // namespace quor
