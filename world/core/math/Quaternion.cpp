#include "world/core/math/Quaternion.h"

#include <cmath>

namespace quor {

namespace {

// acos on [0, 1] as sqrt(1 - x) times a degree-7 polynomial (error below 2e-8 in the angle):
// a slerp needs the angle of a cosine made non-negative, so no other range is asked for. The
// polynomials are summed in pairs (Estrin) rather than nested, which halves the chain of
// dependent steps that a pose of many bones waits on.
float AcosUnit(float x) {
    const float x2 = x * x, x4 = x2 * x2;
    const float p01 = 1.5707963050f - 0.2145988016f * x;
    const float p23 = 0.0889789874f - 0.0501743046f * x;
    const float p45 = 0.0308918810f - 0.0170881256f * x;
    const float p67 = 0.0066700901f - 0.0012624911f * x;
    return std::sqrt(1.0f - x) * ((p01 + x2 * p23) + x4 * (p45 + x2 * p67));
}

// sin on [0, pi/2] by its series to the 13th power (truncation below 6e-9 there).
float SinQuarter(float x) {
    const float x2 = x * x, x4 = x2 * x2;
    const float q1 = -1.0f / 6.0f + (1.0f / 120.0f) * x2;
    const float q3 = -1.0f / 5040.0f + (1.0f / 362880.0f) * x2;
    const float q5 = -1.0f / 39916800.0f + (1.0f / 6227020800.0f) * x2;
    return x + x * x2 * (q1 + x4 * (q3 + x4 * q5));
}

}  // namespace

float QuaternionDot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

void QuaternionToMatrix(const Quaternion& q, Matrix& out) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    MatrixSet16(out,
                1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f,
                2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f,
                2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f,
                0.0f, 0.0f, 0.0f, 1.0f);
}

void MatrixToQuaternion(const Matrix& m, Quaternion& out) {
    // Take the root of the largest of the four diagonal combinations, so nothing divides by a
    // small number.
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    Quaternion q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
        q.w = 0.25f * s;
        q.x = (m(1, 2) - m(2, 1)) / s;
        q.y = (m(2, 0) - m(0, 2)) / s;
        q.z = (m(0, 1) - m(1, 0)) / s;
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0f;  // 4x
        q.w = (m(1, 2) - m(2, 1)) / s;
        q.x = 0.25f * s;
        q.y = (m(0, 1) + m(1, 0)) / s;
        q.z = (m(2, 0) + m(0, 2)) / s;
    } else if (m(1, 1) > m(2, 2)) {
        const float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0f;  // 4y
        q.w = (m(2, 0) - m(0, 2)) / s;
        q.x = (m(0, 1) + m(1, 0)) / s;
        q.y = 0.25f * s;
        q.z = (m(1, 2) + m(2, 1)) / s;
    } else {
        const float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0f;  // 4z
        q.w = (m(0, 1) - m(1, 0)) / s;
        q.x = (m(2, 0) + m(0, 2)) / s;
        q.y = (m(1, 2) + m(2, 1)) / s;
        q.z = 0.25f * s;
    }
    out = q;
}

void QuaternionSlerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t) {
    Quaternion e = b;
    float cosom = QuaternionDot(a, b);
    if (cosom < 0.0f) {
        cosom = -cosom;
        e = {-b.x, -b.y, -b.z, -b.w};
    }
    float ka, kb;
    if (cosom > 0.9999f) {
        ka = 1.0f - t;
        kb = t;
    } else if (!(t >= 0.0f && t <= 1.0f)) {
        // Extrapolation (or a weight that is not a number) takes the library functions.
        const float omega = std::acos(cosom);
        const float inv = 1.0f / std::sin(omega);
        ka = std::sin((1.0f - t) * omega) * inv;
        kb = std::sin(t * omega) * inv;
    } else {
        // The angle lies in [0, pi/2] here, so short polynomials give the library functions'
        // accuracy (weights within 4e-7 of the exact ones) at a fraction of their cost, and
        // sin(omega) comes from the cosine without losing digits near 1.
        const float omega = AcosUnit(cosom);
        const float inv = 1.0f / std::sqrt((1.0f - cosom) * (1.0f + cosom));
        ka = SinQuarter((1.0f - t) * omega) * inv;
        kb = SinQuarter(t * omega) * inv;
    }
    out = {ka * a.x + kb * e.x, ka * a.y + kb * e.y, ka * a.z + kb * e.z, ka * a.w + kb * e.w};
}

}  // namespace quor
