/*
 * Setup turns a start, an end, a time in ms and a motion type into coefficients: a per-ms speed, a
 * per-ms² acceleration or a half-distance cosine amplitude. Value and Rate then read the position
 * and its rate at an elapsed time t in ms. Input that cannot make a motion falls back to type 0, a
 * still value with zero duration.
 */
#include "world/core/track/MotionProfile.h"

#include <cmath>

namespace quor::world {

namespace {
constexpr float kPi = 3.14159265358979f;
}

void MotionProfile::Setup(float s0, float s1, float ms, float initialSpeed, std::uint32_t type,
                          std::uint8_t goAndReturnFlag) {
    start = s0;
    cycleType = type;
    goAndReturn = goAndReturnFlag;
    speed = acceleration = amplitude = 0.0f;
    // The profile runs from s0 towards s1: the distance is covered in the direction of the sign.
    const float d = std::fabs(s1 - s0);
    const float sign = s1 < s0 ? -1.0f : 1.0f;
    float seconds = ms * 0.001f;
    if (!(d >= 1e-4f)) cycleType = 0;
    // No time to cover a distance in is a still track, not an infinite speed.
    if (cycleType == 1 || cycleType == 3) {
        if (!(seconds > 0.0f)) cycleType = 0;
    }
    switch (cycleType) {
    case 1:
        // Units per second, then per millisecond: covering 10 units in 2000 ms gives 5 per second,
        // 0.005 per ms.
        speed = sign * d / seconds * 0.001f;
        break;
    case 2: {
        const float v = initialSpeed;
        float a;
        // Example: d = 10 and v = 10 over 2 s would overshoot, so the time becomes 2·10/10 = 2 s
        // and a = -5, ending at rest; with v = 0 the next branch gives a = 2·10/4 = 5.
        if (v > 0.0f && d - seconds * v <= 0.0f) {
            // The initial speed alone covers the distance: decelerate to rest at the end.
            seconds = 2.0f * d / v;
            a = -v / seconds;
        } else if (seconds > 0.0f) {
            a = 2.0f * (d - seconds * v) / (seconds * seconds);
        } else {
            cycleType = 0;
            break;
        }
        speed = sign * v * 0.001f;
        acceleration = sign * a * 1e-6f;
        break;
    }
    case 3:
        // 1 - cos runs from 0 to 2, so at k·t = pi the value reaches s1.
        amplitude = sign * d * 0.5f;
        break;
    default:
        cycleType = 0;
        break;
    }
    if (cycleType == 0) {
        goAndReturn = 0;
        duration = 0.0f;
        return;
    }
    duration = seconds * 1000.0f;
    if (goAndReturn) duration *= 2.0f;
}

float MotionProfile::Value(float t) const {
    // Past the midpoint the time is mirrored, so a go-and-return profile retraces its path and is
    // back at start at t = duration.
    if (goAndReturn && t > duration * 0.5f) t = duration - t;
    switch (cycleType) {
    case 1:
        return start + speed * t;
    case 2:
        return start + speed * t + acceleration * t * t * 0.5f;
    case 3: {
        if (!(duration > 0.0f)) return start;
        const float k = (goAndReturn ? 2.0f : 1.0f) * kPi / duration;
        return start + amplitude * (1.0f - std::cos(k * t));
    }
    default:
        return start;
    }
}

float MotionProfile::Rate(float t) const {
    switch (cycleType) {
    case 1:
        return std::fabs(speed);
    case 2:
        return std::fabs(acceleration * t + speed);
    case 3: {
        if (!(duration > 0.0f)) return 0.0f;
        const float k = 2.0f * kPi / duration;
        return std::fabs(amplitude) * k * std::sin(k * t);
    }
    default:
        return 0.0f;
    }
}

}  // namespace quor::world
