/*
 * Checks the matrix routines in two ways. Each SSE routine is run against its plain counterpart
 * over thousands of seeded random matrices, and the plain routines are run against hand-worked
 * cases whose answers are exact or nearly so. RandomMath is seeded per test, so a failing round
 * number reproduces the same inputs. Most tolerances scale with the largest element of the
 * reference result, so large matrices are judged relatively. Calls whose output aliases an input
 * are compared bit for bit with the separate-output call, and a test::SimdSwitch made around the
 * calls chooses which form the dispatching functions are expected to take.
 */
#include "world/core/math/Matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/support/world/core/RandomMath.h"
#include "world/core/Align16.h"

namespace quor {
namespace {

using test::MaxAbs;
using test::MaxAbsDiff;
using test::RandomMath;

// Random rounds per randomized test. The minimum counts derive from it: with 4000, at least 500
// general matrices must survive the conditioning filter, and at least 3600 scaled matrices must
// invert.
constexpr int kRounds = 4000;

// Writes the values into m.m in order, which the RotationPart test shows is row by row: the fourth
// value lands in m(0, 3). Every caller passes all sixteen.
Matrix Make(std::initializer_list<float> v) {
    Matrix m;
    int i = 0;
    for (float f : v) m.m[i++] = f;
    return m;
}

// An absolute bound per component. It uses EXPECT so all three components are reported before the
// caller decides whether to stop.
void ExpectVecNear(const Vec3& a, const Vec3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// --- the SSE routines against the plain ones --------------------------------------------------

TEST(MatrixSse, MultiplyAgreesWithPlainIncludingAliasedOutputs) {
    RandomMath rnd(1);
    for (int i = 0; i < kRounds; ++i) {
        // Odd rounds take an affine right-hand side and even rounds a general one, so both shapes
        // are multiplied.
        const Matrix a = rnd.General(), b = i % 2 ? rnd.Affine() : rnd.General();
        Matrix plain, sse;
        MatrixMultiplyPlain(a, b, plain);
        Matrix4Multiply(a, b, sse);
        // A relative bound: if the largest element of the plain product is 99, the allowed
        // difference is 1e-5 * 100 = 1e-3.
        const float tol = 1e-5f * (1.0f + MaxAbs(plain));
        ASSERT_LE(MaxAbsDiff(plain, sse), tol) << "round " << i;

        // Output aliased to either input must give exactly the same bits as the separate output,
        // in both forms. So neither form may overwrite an input element it still has to read.
        Matrix onA = a, onB = b;
        Matrix4Multiply(onA, b, onA);
        Matrix4Multiply(a, onB, onB);
        ASSERT_EQ(onA, sse);
        ASSERT_EQ(onB, sse);
        Matrix plainA = a, plainB = b;
        MatrixMultiplyPlain(plainA, b, plainA);
        MatrixMultiplyPlain(a, plainB, plainB);
        ASSERT_EQ(plainA, plain);
        ASSERT_EQ(plainB, plain);

        // All three arguments are the same object, checked with a tolerance against the plain
        // square of the untouched copy.
        Matrix square = a, squarePlain;
        Matrix4Multiply(square, square, square);
        MatrixMultiplyPlain(a, a, squarePlain);
        ASSERT_LE(MaxAbsDiff(square, squarePlain), 1e-5f * (1.0f + MaxAbs(squarePlain)));
    }
}

TEST(MatrixSse, InverseAgreesWithPlainAndInverts) {
    RandomMath rnd(2);
    int general = 0;
    for (int i = 0; i < kRounds; ++i) {
        Matrix m = i % 2 ? rnd.Affine() : rnd.General();
        if (i % 2 == 0) {
            // Keep the general matrices reasonably conditioned so a float tolerance is fair.
            Matrix probe = m;
            float det = 0.0f;
            // A probe inversion filters the even rounds. Failure, |det| below 1 or any inverse
            // element above 10 skips the round without checking anything; a matrix with
            // determinant 0.5, for example, is skipped.
            if (!MatrixInverseSse(probe, &det) || std::fabs(det) < 1.0f ||
                MaxAbs(probe) > 10.0f)
                continue;
            ++general;
        }
        Matrix plain = m, sse = m;
        // Affine rounds are not filtered, so both forms must succeed on every one of them.
        ASSERT_TRUE(MatrixInverse(plain));
        ASSERT_TRUE(MatrixInverseSse(sse));
        ASSERT_LE(MaxAbsDiff(plain, sse), 2e-4f * (1.0f + MaxAbs(plain))) << "round " << i;
        Matrix product;
        MatrixMultiplyPlain(m, plain, product);
        // The plain inverse must really invert: m times it is within an absolute 1e-3 of the
        // identity in every element, whatever the matrix's size.
        ASSERT_LE(MaxAbsDiff(product, MatrixIdentity()), 1e-3f) << "round " << i;
    }
    // Guards the filter: at least 500 of the 2000 general rounds must have been compared.
    EXPECT_GT(general, kRounds / 8);
}

TEST(MatrixSse, TransformsAgreeWithPlainIncludingInPlace) {
    RandomMath rnd(3);
    for (int i = 0; i < kRounds; ++i) {
        Matrix m = rnd.Affine();
        // Every third round moves column 3 away from (0, 0, 0, 1), so the divide by w in
        // TransformCoord does real work.
        if (i % 3 == 0) {
            // A projective last column, as a view-projection has.
            m(0, 3) = rnd.Uniform(-0.1f, 0.1f);
            m(1, 3) = rnd.Uniform(-0.1f, 0.1f);
            m(2, 3) = rnd.Uniform(0.5f, 1.0f);
            m(3, 3) = rnd.Uniform(1.0f, 2.0f);
        }
        const Vec3 p = rnd.Vector(1.0f);
        Vec3 plain = p, sse = p;
        TransformCoord(plain, m);
        TransformCoordSse(sse, m);
        // Relative to the length of the plain result, as the product tests are relative to the
        // largest element.
        const float tol = 1e-5f * (1.0f + Vec3Length(plain));
        ExpectVecNear(plain, sse, tol);

        Vec3 n1, n2 = p;
        TransformNormal(p, m, n1);
        // Input and output are the same object here, checked against the separate-output plain
        // call.
        TransformNormalSse(n2, m, n2);  // aliased
        ExpectVecNear(n1, n2, 1e-5f * (1.0f + Vec3Length(n1)));

        // The three-argument form must equal the in-place form exactly.
        Vec3 viaOut;
        TransformCoordSse(p, m, viaOut);
        EXPECT_EQ(viaOut, sse);
        // Stops at the first failing round so EXPECT failures are not repeated up to 4000 times.
        if (HasFailure()) break;
    }
}

// Each of 200 rounds runs the dispatching calls twice, with the switch off and then on. The bool
// indexes the arrays, so [0] holds the plain-form results and [1] the SSE ones. They are compared
// with tolerances, since the two forms round differently.
TEST(MatrixSse, SwitchSelectsAFormThatAgrees) {
    RandomMath rnd(4);
    for (int i = 0; i < 200; ++i) {
        const Matrix a = rnd.Affine(), b = rnd.Affine();
        const Vec3 p = rnd.Vector();
        Matrix r[2], inv[2];
        Vec3 q[2];
        for (bool on : {false, true}) {
            test::SimdSwitch sw(on);
            r[on] = a;
            MatrixMultiplyInPlace(r[on], b);
            inv[on] = a;
            ASSERT_TRUE(MatrixInverseFast(inv[on]));
            q[on] = p;
            TransformCoordFast(q[on], a);
        }
        ASSERT_LE(MaxAbsDiff(r[0], r[1]), 1e-4f * (1.0f + MaxAbs(r[0])));
        // The inverse gets the loosest bound, ten times that of the product.
        ASSERT_LE(MaxAbsDiff(inv[0], inv[1]), 1e-3f * (1.0f + MaxAbs(inv[0])));
        ExpectVecNear(q[0], q[1], 1e-4f * (1.0f + Vec3Length(q[0])));
    }
}

TEST(MatrixSse, ComposeWorldMatchesTheFullProductInBothForms) {
    // The local matrix (scaled rotation rows, position row) times the parent, written out in
    // full with the plain product: both compose forms and the switch agree with it, also when
    // the output is the parent.
    RandomMath rnd(5);
    for (int i = 0; i < kRounds; ++i) {
        // A third of the rounds feed a general matrix where a rotation is expected, so the compose
        // may not depend on orthonormal rows.
        const Matrix rotation = i % 3 ? rnd.Rotation() : rnd.General();
        // Each axis scale lies in [-5, 5]; a negative one mirrors that axis.
        const Vec3 s{rnd.Uniform(-5.0f, 5.0f), rnd.Uniform(-5.0f, 5.0f), rnd.Uniform(-5.0f, 5.0f)};
        const Vec3 position = rnd.Vector(100.0f);
        const Matrix parent = i % 2 ? rnd.Affine() : rnd.General();
        Matrix local = MatrixIdentity();
        // Row r of the rotation is scaled by s[r], which is diag(s) times the rotation. The
        // position goes in row 3, and column 3 stays as the identity's.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) local(r, c) = rotation(r, c) * s[r];
        local.SetRow(3, position);
        Matrix expected;
        // local is on the left, so in row-vector form it is applied before the parent.
        MatrixMultiplyPlain(local, parent, expected);
        const float tol = 1e-5f * (1.0f + MaxAbs(expected));

        Matrix plain, sse;
        ComposeWorldPlain(rotation, s, position, parent, plain);
        ComposeWorldSse(rotation, s, position, parent, sse);
        ASSERT_LE(MaxAbsDiff(plain, expected), tol) << "round " << i;
        ASSERT_LE(MaxAbsDiff(sse, expected), tol) << "round " << i;

        // The output is the parent itself, and the result must match the separate-output call bit
        // for bit in each form.
        Matrix inPlace = parent;
        ComposeWorldSse(rotation, s, position, inPlace, inPlace);
        ASSERT_EQ(inPlace, sse);
        inPlace = parent;
        ComposeWorldPlain(rotation, s, position, inPlace, inPlace);
        ASSERT_EQ(inPlace, plain);
        for (bool on : {false, true}) {
            test::SimdSwitch sw(on);
            Matrix chosen;
            ComposeWorld(rotation, s, position, parent, chosen);
            // ComposeWorld must pick exactly the form the switch names, and MatrixMultiplyFast
            // exactly the matching multiply.
            ASSERT_EQ(chosen, on ? sse : plain);
            MatrixMultiplyFast(local, parent, chosen);
            Matrix reference;
            if (on) Matrix4Multiply(local, parent, reference);
            else MatrixMultiplyPlain(local, parent, reference);
            ASSERT_EQ(chosen, reference);
        }
    }
}

// --- inverse ----------------------------------------------------------------------------------

TEST(MatrixSse, InverseAgreesWithPlainAcrossSixtyOrdersOfDeterminant) {
    // Scales from 1e-10 to 1e10 (determinants 1e-30 to 1e30), uniform and not, with rotations,
    // mirrors and translations: both forms agree within rounding or both refuse. Three stacked
    // 0.001 scales (a uniform 1e-9 world scale, determinant 1e-27) are among them.
    RandomMath rnd(6);
    // Counts the rounds where both forms inverted; at the end it must reach 9/10 of kRounds.
    int compared = 0;
    for (int i = 0; i < kRounds; ++i) {
        const bool uniform = i % 2 == 0;
        // The exponent sets the magnitude of x. With e = -9 and a uniform scale, each axis is 1e-9
        // and the determinant is 1e-27.
        const float e = rnd.Uniform(-10.0f, 10.0f);
        Vec3 s{std::pow(10.0f, e), 0, 0};
        if (uniform) {
            s.y = s.z = s.x;
        } else {
            // Spread around the same magnitude so the determinant spans the whole range.
            s.y = std::pow(10.0f, std::clamp(e + rnd.Uniform(-1.0f, 1.0f), -10.0f, 10.0f));
            s.z = std::pow(10.0f, std::clamp(e + rnd.Uniform(-1.0f, 1.0f), -10.0f, 10.0f));
        }
        // One round in five negates one axis, so mirrored matrices also span the whole range.
        if (i % 5 == 0) s[rnd.Int(0, 2)] *= -1.0f;
        Matrix scale, m;
        MatrixScaling(scale, s);
        // In row-vector form the scale acts before the rotation. A third of the rounds skip the
        // rotation and stay diagonal.
        MatrixMultiplyPlain(scale, i % 3 ? rnd.Rotation() : MatrixIdentity(), m);
        m.SetRow(3, rnd.Vector(100.0f));
        Matrix plain = m, sse = m;
        const bool plainOk = MatrixInverse(plain);
        const bool sseOk = MatrixInverseSse(sse);
        // Success must agree even where the determinant is tiny or huge: neither form may refuse
        // what the other inverts.
        ASSERT_EQ(plainOk, sseOk) << "round " << i << " scale " << s.x << " " << s.y << " " << s.z;
        if (!plainOk) continue;
        ++compared;
        // Catches infinities and NaNs, which a tolerance check alone could let through.
        for (int k = 0; k < 16; ++k) {
            ASSERT_TRUE(std::isfinite(sse.m[k])) << "round " << i << " element " << k;
        }
        // Element by element against the size of its row, which carries the scale of the axis.
        for (int r = 0; r < 4; ++r) {
            // The bound is 1e-4 of the row's largest element plus a tiny floor. With a diagonal
            // scale of 1e-9, the inverse's row 0 holds 1e9, so a difference of up to 1e5 in that
            // row is accepted.
            float rowMax = 0.0f;
            for (int c = 0; c < 4; ++c) rowMax = std::fmax(rowMax, std::fabs(plain(r, c)));
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(sse(r, c), plain(r, c), 1e-4f * rowMax + 1e-30f)
                    << "round " << i << " row " << r << " scale " << s.x;
        }
    }
    EXPECT_GT(compared, kRounds * 9 / 10);
}

TEST(MatrixSse, InverseOfThreeStackedThousandthScales) {
    // The reported case: a uniform scale of 3e-7 gave -inf from the SSE form and 3.33e6 from
    // the plain one.
    Matrix m;
    // The determinant is 2.7e-20. The inverse's diagonal is 1 / 3e-7, about 3.33e6, and its row 3
    // is the negated translation divided by the scale.
    MatrixScaling(m, {3e-7f, 3e-7f, 3e-7f});
    m.SetRow(3, {1, 2, 3});
    Matrix plain = m, sse = m;
    ASSERT_TRUE(MatrixInverse(plain));
    ASSERT_TRUE(MatrixInverseSse(sse));
    EXPECT_NEAR(plain(0, 0), 3.3333333e6f, 1.0f);
    EXPECT_NEAR(sse(0, 0), plain(0, 0), 1.0f);
    // Element (3, 2) is -3 / 3e-7 = -1e7, so the relative bound allows a difference of 100.
    EXPECT_NEAR(sse(3, 2), plain(3, 2), 1e-5f * std::fabs(plain(3, 2)));
}

TEST(MatrixStretch, LargestSingularValueOfScaledShearedAndMirroredMatrices) {
    // Against the longest image of many unit directions (which can only fall short of it) and
    // the Frobenius norm (which can only exceed it).
    RandomMath rnd(7);
    for (int i = 0; i < 500; ++i) {
        Matrix m = i % 2 ? rnd.Affine() : rnd.General();
        // Row vectors are multiplied by the upper 3x3, as the loop below computes. The stretch is
        // the largest factor by which that block lengthens a direction.
        const float stretch = MatrixMaxStretch(m);
        double frobenius = 0.0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) frobenius += double(m(r, c)) * m(r, c);
        // The Frobenius norm is the square root of the sum of the squared singular values, so the
        // largest one can never exceed it. The 1e-6 slack covers float rounding of the stretch.
        ASSERT_LE(stretch, std::sqrt(frobenius) * (1 + 1e-6)) << i;
        double longest = 0.0;
        for (int k = 0; k < 2000; ++k) {
            const Vec3 v = rnd.UnitVector();
            double out[3];
            // v as a row vector times the upper 3x3, computed in double so the sampled lower bound
            // carries no float rounding.
            for (int c = 0; c < 3; ++c) out[c] = double(v.x) * m(0, c) + double(v.y) * m(1, c) + double(v.z) * m(2, c);
            // Divides by the length of v rather than assuming it is exactly 1.
            const double len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]) /
                               std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
            longest = std::max(longest, len);
        }
        ASSERT_GE(double(stretch), longest * (1 - 1e-9)) << i;
        // The longest of the 2000 sampled images must come within 2 percent of the stretch, so a
        // stretch well above every sample fails.
        ASSERT_LE(double(stretch), longest * 1.02) << i;  // the sampled directions come close
    }
    // Similarities answer their scale exactly, rotations 1.
    Matrix r = rnd.Rotation();
    EXPECT_FLOAT_EQ(MatrixMaxStretch(r), 1.0f);
    Matrix s;
    MatrixScaling(s, {-2.0f, 2.0f, 2.0f});
    // The mirrored axis counts by its magnitude, and the answer must be exactly 2, not just close.
    EXPECT_EQ(MatrixMaxStretch(s), 2.0f);
    MatrixScaling(s, {1e-10f, 3e-10f, 2e-10f});
    // Scales near 1e-10 must come back as 3e-10 within a few ulps, not lost to underflow.
    EXPECT_FLOAT_EQ(MatrixMaxStretch(s), 3e-10f);
}

TEST(MatrixStretch, MirroringIsTheDeterminantsSignEvenForTinyScales) {
    Matrix m;
    // The three scales multiply to 1e-45, far below float's smallest normal number (about
    // 1.2e-38). The mirrored and unmirrored cases must still be told apart.
    MatrixScaling(m, {1e-15f, 1e-15f, -1e-15f});
    EXPECT_TRUE(MatrixIsMirrored(m));
    MatrixScaling(m, {1e-15f, 1e-15f, 1e-15f});
    EXPECT_FALSE(MatrixIsMirrored(m));
}

TEST(MatrixInverse, PivotingGivesTheExactInverse) {
    // Column 0 has its only non-zero entry in row 2: without pivoting the first step divides
    // by zero. Powers of two keep every step exact.
    const Matrix m = Make({0, 2, 0, 0,  //
                           0, 0, 4, 0,  //
                           8, 0, 1, 0,  //
                           1, 2, 3, 1});
    Matrix inv = m;
    ASSERT_TRUE(MatrixInverse(inv));
    Matrix product;
    // Both orders must give the identity exactly, so the plain inverse may not round anywhere on
    // this matrix.
    MatrixMultiplyPlain(m, inv, product);
    EXPECT_EQ(product, MatrixIdentity());
    MatrixMultiplyPlain(inv, m, product);
    EXPECT_EQ(product, MatrixIdentity());

    Matrix id = MatrixIdentity();
    // Inverting the identity in place must leave it exactly the identity in the plain form.
    ASSERT_TRUE(MatrixInverse(id));
    EXPECT_EQ(id, MatrixIdentity());
    // The SSE form scales by a refined reciprocal estimate: right up to the last bits only.
    ASSERT_TRUE(MatrixInverseSse(id));
    EXPECT_LE(MaxAbsDiff(id, MatrixIdentity()), 1e-6f);
    Matrix sse = m;
    ASSERT_TRUE(MatrixInverseSse(sse));
    EXPECT_LE(MaxAbsDiff(sse, inv), 1e-6f);
}

TEST(MatrixInverse, SingularAnswersFalseAndLeavesEverythingUntouched) {
    const Matrix cases[] = {
        Make({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 1, 0, 4, 0, 0, 1}),  // zero column 1
        Make({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0}),  // row 1 = 2 x row 0
        Make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
    };
    for (const Matrix& m : cases) {
        Matrix plain = m, sse = m;
        // 42 is a sentinel: a refused inversion must not write the determinant either.
        float det = 42.0f;
        EXPECT_FALSE(MatrixInverse(plain));
        EXPECT_FALSE(MatrixInverseSse(sse, &det));
        // Bit-for-bit equal: a refused inversion writes nothing into the matrix.
        EXPECT_EQ(plain, m);
        EXPECT_EQ(sse, m);
        EXPECT_EQ(det, 42.0f);
    }
}

TEST(MatrixInverse, SseReportsTheDeterminantBeforeScaling) {
    Matrix m;
    // The determinant is 2 * 4 * -0.5 = -4. The inverse diagonal is 0.5, 0.25 and -2, and row 3 is
    // -(5, 6, 7) divided by those scales, so (3, 0) is -2.5.
    MatrixScaling(m, {2.0f, 4.0f, -0.5f});
    m.SetRow(3, {5, 6, 7});
    float det = 0.0f;
    ASSERT_TRUE(MatrixInverseSse(m, &det));
    EXPECT_FLOAT_EQ(det, -4.0f);
    EXPECT_NEAR(m(0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(m(2, 2), -2.0f, 1e-6f);
    EXPECT_NEAR(m(3, 0), -2.5f, 1e-5f);
}

// --- transforms -------------------------------------------------------------------------------

TEST(MatrixTransform, CoordDividesByWAndPointDoesNot) {
    // A left-handed perspective: w' = z.
    const Matrix proj = Make({1, 0, 0, 0,  //
                              0, 1, 0, 0,  //
                              0, 0, 2, 1,  //
                              0, 0, -2, 0});
    // The row vector (2, 4, 4, 1) times proj gives x 2, y 4, z 4 * 2 - 2 = 6, and w 4 from column
    // 3. TransformPoint keeps (2, 4, 6), TransformCoord divides by w to give (0.5, 1, 1.5), and
    // Vec4Transform returns all four.
    const Vec3 p{2, 4, 4};
    Vec3 point;
    TransformPoint(p, proj, point);
    EXPECT_EQ(point, (Vec3{2, 4, 6}));
    Vec3 coord = p, coordSse = p;
    TransformCoord(coord, proj);
    TransformCoordSse(coordSse, proj);
    EXPECT_EQ(coord, (Vec3{0.5f, 1.0f, 1.5f}));
    EXPECT_EQ(coordSse, (Vec3{0.5f, 1.0f, 1.5f}));
    Vec4 h;
    Vec4Transform({2, 4, 4, 1}, proj, h);
    EXPECT_EQ(h, (Vec4{2, 4, 6, 4}));
}

// Turning +x by 90 degrees about z gives +y, and the translation then gives (10, 1, 0): the left
// matrix of the product acts first. The normal ignores row 3 and stays (0, 1, 0).
TEST(MatrixTransform, RotatesAsRowVectorsAndProductsApplyLeftFirst) {
    Matrix rz, t, both;
    MatrixRotationZ(rz, 3.14159265f / 2);
    MatrixIdentity(t);
    t.SetRow(3, {10, 0, 0});
    MatrixMultiplyPlain(rz, t, both);  // rotate, then translate
    Vec3 out;
    TransformPoint({1, 0, 0}, both, out);
    ExpectVecNear(out, {10, 1, 0}, 1e-6f);
    TransformNormal({1, 0, 0}, both, out);
    ExpectVecNear(out, {0, 1, 0}, 1e-6f);
}

// --- construction -----------------------------------------------------------------------------

TEST(MatrixBuild, AxisRotationAboutZEqualsRotationZ) {
    RandomMath rnd(5);
    for (int i = 0; i < 100; ++i) {
        // The angles run a little beyond one full turn each way.
        const float a = rnd.Uniform(-6.3f, 6.3f);
        Matrix axis, z;
        MatrixRotationAxis(axis, {0, 0, 1}, a);
        MatrixRotationZ(z, a);
        EXPECT_LE(MaxAbsDiff(axis, z), 1e-6f);
    }
    Matrix y, axis;
    MatrixRotationY(y, 0.7f);
    MatrixRotationAxis(axis, {0, 1, 0}, 0.7f);
    EXPECT_LE(MaxAbsDiff(axis, y), 1e-6f);
}

// The scale given to MatrixScaling, and the scale MatrixDecompose is expected to return.
struct DecomposeCase {
    Vec3 scale;
    Vec3 expected;
};

TEST(MatrixDecompose, SignsOfMirroredScales) {
    const DecomposeCase cases[] = {
        {{2, 3, 4}, {2, 3, 4}},
        {{-2, 3, 4}, {-2, 3, 4}},  // mirrored, m22 >= 0, m11 >= 0: x carries it
        {{2, -3, 4}, {2, -3, 4}},  // m11 < 0: y carries it
        {{2, 3, -4}, {2, 3, -4}},  // m22 < 0: z carries it
        {{-2, -3, -4}, {-2, -3, -4}},
    };
    for (const auto& c : cases) {
        Matrix m, rot;
        MatrixScaling(m, c.scale);
        m.SetRow(3, {1, 2, 3});
        Vec3 t, s;
        // The rotation comes back as the identity in every case, so the sign of a mirrored scale
        // must go into s and never into rot.
        MatrixDecompose(m, t, rot, s);
        EXPECT_EQ(t, (Vec3{1, 2, 3}));
        ExpectVecNear(s, c.expected, 1e-6f);
        EXPECT_LE(MaxAbsDiff(rot, MatrixIdentity()), 1e-6f);
    }
}

TEST(MatrixDecompose, RecomposesRandomTransforms) {
    RandomMath rnd(6);
    for (int i = 0; i < 1000; ++i) {
        const Matrix m = rnd.Affine();
        Matrix rot, scale, back;
        Vec3 t, s;
        MatrixDecompose(m, t, rot, s);
        // Any mirroring of m has to be carried by s, since rot must stay a proper rotation.
        EXPECT_FALSE(MatrixIsMirrored(rot));
        MatrixScaling(scale, s);
        // Scale times rotation, then the translation row, rebuilds m within a relative 1e-4.
        MatrixMultiplyPlain(scale, rot, back);
        back.SetRow(3, t);
        ASSERT_LE(MaxAbsDiff(back, m), 1e-4f * (1.0f + MaxAbs(m)));
        Vec3 gs;
        MatrixGetScale(m, gs);
        // For these matrices, the scale from MatrixGetScale has a negative x exactly when m is
        // mirrored.
        EXPECT_EQ(gs.x < 0, MatrixIsMirrored(m));
    }
}

TEST(MatrixScale, NormalizeAxesTakesTheMirrorOffRowZero) {
    Matrix m;
    MatrixScaling(m, {-2, 3, 4});
    Matrix n = m;
    // The negative first row is divided by its signed length, so the result is the identity rather
    // than a matrix with -1 at (0, 0).
    EXPECT_TRUE(MatrixNormalizeAxes(n));
    EXPECT_LE(MaxAbsDiff(n, MatrixIdentity()), 1e-6f);
    // The chain sets the row lengths to 5, 6 and 7, strips them to unit length, then scales every
    // row by 2, reading the lengths back each time.
    MatrixSetAxisScale(m, 5, 6, 7);
    Vec3 s;
    MatrixGetScale(m, s);
    ExpectVecNear(s, {5, 6, 7}, 1e-5f);
    EXPECT_FALSE(MatrixHasUnitScale(m));
    MatrixRemoveScale(m);
    EXPECT_TRUE(MatrixHasUnitScale(m));
    MatrixApplyScale(m, {2, 2, 2});
    MatrixGetScale(m, s);
    ExpectVecNear(s, {2, 2, 2}, 1e-5f);
}

TEST(MatrixBuild, RotationPartDropsTranslationAndProjection) {
    Matrix m = Make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // The output aliases the input. The upper 3x3 is kept, the rest of column 3 and of row 3 is
    // cleared, and (3, 3) is set to 1.
    MatrixRotationPart(m, m);
    EXPECT_EQ(m, Make({1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0, 1}));
    Matrix t;
    MatrixIdentity(t);
    t.SetRow(3, {1, 2, 3});
    Matrix r;
    MatrixRotationZ(r, 0.5f);
    r.SetRow(3, {7, 8, 9});
    // Only r's upper 3x3 multiplies t. The expected result is t's translation turned by the
    // rotation, with r's own translation (7, 8, 9) ignored.
    MatrixMultiplyRotationPart(t, r);
    Matrix expect;
    MatrixRotationZ(expect, 0.5f);
    // The plain product's output aliases its second input here, which the first test shows gives
    // the same bits.
    MatrixMultiplyPlain(Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), expect, expect);
    EXPECT_LE(MaxAbsDiff(t, expect), 1e-6f);
}

// --- orientation helpers ----------------------------------------------------------------------

void ExpectProperRotation(const Matrix& m) {
    Matrix mt;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) mt(r, c) = m(c, r);
    Matrix product;
    MatrixMultiplyPlain(m, mt, product);
    EXPECT_LE(MaxAbsDiff(product, MatrixIdentity()), 1e-5f);
    EXPECT_FALSE(MatrixIsMirrored(m));
}

TEST(RotationBetweenVectors, DefaultPoseIsIdentity) {
    Matrix m;
    // Forward +z with up +y must give exactly the identity.
    RotationBetweenVectors({0, 0, 1}, {0, 1, 0}, m);
    EXPECT_EQ(m, MatrixIdentity());
    RotationBetweenVectors({0, 0, 5}, {0, 3, 0}, m);  // lengths do not matter
    EXPECT_EQ(m, MatrixIdentity());
}

TEST(RotationBetweenVectors, ForwardBecomesRowTwoAndUpStaysInItsPlane) {
    RandomMath rnd(7);
    for (int i = 0; i < 500; ++i) {
        const Vec3 f = rnd.Vector(), u = rnd.Vector();
        // Skips pairs whose angle has a sine below 0.1, about 5.7 degrees; the parallel case has
        // its own test.
        if (Vec3Length(Vec3Cross(f, u)) < 0.1f * Vec3Length(f) * Vec3Length(u)) continue;
        Matrix m;
        RotationBetweenVectors(f, u, m);
        ExpectProperRotation(m);
        ExpectVecNear(m.Row(2), f * (1.0f / Vec3Length(f)), 1e-5f);
        // Row 1 must lean toward up and row 0 must be perpendicular to it, so up lies in the plane
        // of rows 1 and 2.
        EXPECT_GT(Vec3Dot(m.Row(1), u), 0.0f);
        EXPECT_NEAR(Vec3Dot(m.Row(0), u), 0.0f, 1e-4f * Vec3Length(u));
        // Turning +z by the result gives forward: the camera's facing.
        Vec3 fz;
        TransformNormal({0, 0, 1}, m, fz);
        ExpectVecNear(fz, m.Row(2), 1e-6f);
        if (HasFailure()) break;
    }
}

TEST(RotationBetweenVectors, ParallelUpStillGivesARotation) {
    Matrix m;
    // Only properness and row 2 are checked, since this up gives no second direction.
    RotationBetweenVectors({0, 2, 0}, {0, 1, 0}, m);
    ExpectProperRotation(m);
    ExpectVecNear(m.Row(2), {0, 1, 0}, 1e-6f);
}

TEST(OrthonormalizeRotation, KeepsRowTwoDirectionAndTranslation) {
    RandomMath rnd(8);
    for (int i = 0; i < 500; ++i) {
        Matrix m = rnd.Affine(false);
        // Skew it a little, as products of scaled parents do.
        m.SetRow(1, m.Row(1) + m.Row(2) * 0.3f);
        const Vec3 z = m.Row(2), t = m.Row(3);
        OrthonormalizeRotation(m);
        Matrix r = m;
        r.SetRow(3, {0, 0, 0});
        ExpectProperRotation(r);
        ExpectVecNear(m.Row(2), z * (1.0f / Vec3Length(z)), 1e-5f);
        // The translation must come through bit for bit.
        EXPECT_EQ(m.Row(3), t);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace quor
