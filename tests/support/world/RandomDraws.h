// Random ordinary inputs for the world tests that check a property over many placements: a
// value in a range, one of n choices, a direction spread evenly over the sphere.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "world/core/math/Vector.h"

namespace quor::test {

struct RandomDraws {
    explicit RandomDraws(std::uint32_t seed) : engine(seed) {}
    float Range(float a, float b) { return std::uniform_real_distribution<float>(a, b)(engine); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
    // Drawn inside the unit ball and scaled out, so no direction is favoured.
    Vec3 Direction() {
        for (;;) {
            const Vec3 v{Range(-1, 1), Range(-1, 1), Range(-1, 1)};
            const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (l > 0.1f && l <= 1.0f) return Vec3{v.x / l, v.y / l, v.z / l};
        }
    }
    std::mt19937 engine;
};

}  // namespace quor::test
