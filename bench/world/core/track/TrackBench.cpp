// Sampled tracks of 64 quaternion keys advanced one frame each (tick, key search from the
// last hit, sample, evaluation tail), against a plain loop over the same keys ("ref": index
// from the last hit, lerp, slerp, matrix, and the unit move direction every advance keeps).
// KeyCurve::Evaluate against a binary search and lerp over a sorted array ("ref").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "world/core/FrameTimeControl.h"
#include "world/core/Memory.h"
#include "world/core/math/Matrix.h"
#include "world/core/math/Quaternion.h"
#include "world/core/track/KeyCurve.h"
#include "world/core/track/TrackDataMgr.h"
#include "world/core/track/TrackSampled.h"
#include "world/core/track/TrackTemplates.h"

namespace {

using namespace quor;
using namespace quor::world;

// Each track has 64 keys 40 ms apart, so it spans 40 × 63 = 2520 ms. TrackAdvanceRef wraps its
// time at that length.
constexpr int kKeys = 64;
// Both sides move 16 ms per advance: the sampled track through the frame-time settings, the plain
// loop by adding it directly. A track therefore passes one key about every 2.5 advances.
constexpr float kStepMs = 16.0f;

// The layout is flat. times holds one float per key, positions and scales three per key, and
// rotations four per key (x, y, z, w). A template points straight into these arrays, so a Keys
// must outlive the track built from it.
struct Keys {
    std::vector<float> times, positions, rotations, scales;
};

// Keys 40 ms apart, positions along a wiggle, rotations about a drifting axis.
Keys MakeKeys(int seed) {
    // Seeding with the track index gives each track its own keys, and the same ones on every run.
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Keys k;
    for (int i = 0; i < kKeys; ++i) {
        k.times.push_back(40.0f * static_cast<float>(i));
        k.positions.insert(k.positions.end(), {u(rng) * 5, u(rng) * 5, u(rng) * 5});
        // Adding 2 to w puts it between 1 and 3, so the length is never zero and the division
        // below stays finite.
        Quaternion q{u(rng), u(rng), u(rng), u(rng) + 2.0f};
        const float len = std::sqrt(QuaternionDot(q, q));
        k.rotations.insert(k.rotations.end(), {q.x / len, q.y / len, q.z / len, q.w / len});
        k.scales.insert(k.scales.end(), {1.0f, 1.0f, 1.0f});
    }
    return k;
}

// Both settings go to the process-wide FrameTimeControl instance, so they hold for every
// TrackSampled advanced after this call.
void SetFrameStep() {
    FrameTimeControl::Instance().SetFrameRate(1000);
    FrameTimeControl::Instance().SetSpeed(kStepMs);
}

void TrackAdvanceSampled(benchmark::State& state) {
    SetFrameStep();
    const int n = static_cast<int>(state.range(0));
    // Each template keeps raw pointers into keys.back(). When this vector grows, its Keys are
    // moved, and moving a std::vector keeps its heap buffer, so earlier pointers stay valid.
    std::vector<Keys> keys;
    std::vector<std::unique_ptr<TrackSampled>> tracks;
    for (int i = 0; i < n; ++i) {
        keys.push_back(MakeKeys(i));
        TrackSampledTemplate t;
        t.loop = 1;
        t.keyTimes = keys.back().times.data();
        t.positions = keys.back().positions.data();
        t.rotations = keys.back().rotations.data();
        t.scales = keys.back().scales.data();
        t.keyCount = kKeys;
        t.hasPositionKeys = t.hasRotationKeys = 1;
        tracks.emplace_back(NewObject<TrackSampled>());
        tracks.back()->InitFrom(&t);
        tracks.back()->Start();
        // Start times are spread over 0..1999 ms so tracks begin at different keys. For example,
        // track 1005 starts at 1005 ms, just past key 25 at 1000 ms.
        tracks.back()->SetTime(static_cast<float>(i % 2000));
    }
    for (auto _ : state) {
        for (auto& t : tracks) t->Advance();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    // The tracks are destroyed first. Only then is the shared TrackDataMgr cleared, before the
    // next size runs.
    tracks.clear();
    TrackDataMgr::GetInstance().Clear();
}

// The plain loop the sampled track is measured against.
struct PlainTrack {
    // hit is the index of the key at or before the current time. Each step starts its search
    // there.
    const Keys* keys;
    double time = 0.0;
    int hit = 0;
    // out holds the rotation with the interpolated position in m[12..14]. The previous position is
    // read back from there to get the move.
    Matrix out;
    Vec3 direction{0.0f, 0.0f, 1.0f};
};

// b is negated when the dot is negative, so the shorter arc is used. Above a cosine of 0.9999,
// 1/sin(angle) would grow huge, so the plain weights 1−t and t are kept. At t = 0.5 and c = 0 the
// angle is π/2 and each weight is sin(π/4) ≈ 0.707.
void Slerp(const float* a, const float* b, float t, float* out) {
    float bx = b[0], by = b[1], bz = b[2], bw = b[3];
    float c = a[0] * bx + a[1] * by + a[2] * bz + a[3] * bw;
    if (c < 0.0f) {
        c = -c;
        bx = -bx, by = -by, bz = -bz, bw = -bw;
    }
    float wa = 1.0f - t, wb = t;
    if (c <= 0.9999f) {
        const float angle = std::acos(c), s = 1.0f / std::sin(angle);
        wa = std::sin(wa * angle) * s;
        wb = std::sin(wb * angle) * s;
    }
    out[0] = wa * a[0] + wb * bx;
    out[1] = wa * a[1] + wb * by;
    out[2] = wa * a[2] + wb * bz;
    out[3] = wa * a[3] + wb * bw;
}

void TrackAdvanceRef(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Keys> keys;
    for (int i = 0; i < n; ++i) keys.push_back(MakeKeys(i));
    std::vector<PlainTrack> tracks(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        tracks[static_cast<std::size_t>(i)].keys = &keys[static_cast<std::size_t>(i)];
        tracks[static_cast<std::size_t>(i)].time = i % 2000;
    }
    // This is 40 × 63 = 2520 ms. Time wraps here: 2512 + 16 = 2528 becomes 8.
    const double length = 40.0 * (kKeys - 1);
    for (auto _ : state) {
        for (PlainTrack& t : tracks) {
            t.time += kStepMs;
            if (t.time >= length) t.time -= length;
            const std::vector<float>& times = t.keys->times;
            const float at = static_cast<float>(t.time);
            // A wrapped time lies before the last hit, so the search restarts at key 0. Otherwise
            // it walks forward from the last hit, usually by 0 or 1 key per 16 ms step.
            if (at < times[static_cast<std::size_t>(t.hit)]) t.hit = 0;
            while (t.hit + 1 < kKeys && at >= times[static_cast<std::size_t>(t.hit) + 1]) ++t.hit;
            // j is clamped to the last key. There i equals j and f is 0, so the zero-width
            // interval is never divided by.
            const std::size_t i = static_cast<std::size_t>(t.hit), j = std::min<std::size_t>(i + 1, kKeys - 1);
            const float f = j > i ? (at - times[i]) / (times[j] - times[i]) : 0.0f;
            const float* p = t.keys->positions.data();
            Quaternion q;
            Slerp(&t.keys->rotations[i * 4], &t.keys->rotations[j * 4], f, &q.x);
            // The old position is read before out is rebuilt, because the move direction needs
            // both.
            const Vec3 previous{t.out.m[12], t.out.m[13], t.out.m[14]};
            QuaternionToMatrix(q, t.out);
            for (int a = 0; a < 3; ++a) t.out.m[12 + a] = p[i * 3 + a] + (p[j * 3 + a] - p[i * 3 + a]) * f;
            const Vec3 d = Vec3{t.out.m[12], t.out.m[13], t.out.m[14]} - previous;
            // Moves of 1e-4 or less on every axis leave direction unchanged. That avoids
            // normalising a near-zero vector.
            if (std::fabs(d.x) > 1e-4f || std::fabs(d.y) > 1e-4f || std::fabs(d.z) > 1e-4f) {
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                t.direction = {d.x / length, d.y / length, d.z / length};
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The keys are spread evenly on [0, 1], e.g. 8 keys step by 1/7. At least 2 keys are needed, since
// the step divides by keys − 1.
std::vector<float> CurveTimes(int keys) {
    std::vector<float> t;
    for (int i = 0; i < keys; ++i) t.push_back(static_cast<float>(i) / static_cast<float>(keys - 1));
    return t;
}

void KeyCurveEvaluate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    KeyCurve curve(0);
    const std::vector<float> times = CurveTimes(n);
    // The values are i·i mod 7. For 8 keys they run 0, 1, 4, 2, 2, 4, 1, 0.
    for (int i = 0; i < n; ++i) curve.AddKey(times[static_cast<std::size_t>(i)], static_cast<float>(i * i % 7));
    float t = 0.0f, sum = 0.0f;
    for (auto _ : state) {
        sum += curve.Evaluate(t);
        // The 0.0137 step lands in a different interval on successive calls and wraps back into
        // [0, 1].
        t += 0.0137f;
        if (t > 1.0f) t -= 1.0f;
    }
    benchmark::DoNotOptimize(sum);
}

void KeyCurveRef(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> times = CurveTimes(n);
    std::vector<float> values;
    for (int i = 0; i < n; ++i) values.push_back(static_cast<float>(i * i % 7));
    float t = 0.0f, sum = 0.0f;
    for (auto _ : state) {
        const float c = std::clamp(t, times.front(), times.back());
        auto hi = std::lower_bound(times.begin(), times.end(), c);
        // lower_bound returns the first time not below c. When c equals the first time it returns
        // begin, so hi is moved to key 1 to keep i = j − 1 valid. Example with 8 keys and t = 0.2:
        // hi = 2, i = 1, the fraction is (0.2 − 0.1429) / 0.1429 ≈ 0.4, and the value is 1 + 3 ×
        // 0.4 = 2.2.
        if (hi == times.begin()) ++hi;
        const std::size_t j = static_cast<std::size_t>(hi - times.begin()), i = j - 1;
        sum += values[i] + (values[j] - values[i]) * (c - times[i]) / (times[j] - times[i]);
        t += 0.0137f;
        if (t > 1.0f) t -= 1.0f;
    }
    benchmark::DoNotOptimize(sum);
}

}  // namespace

// For the track benchmarks the argument is the number of tracks. For the curve benchmarks it is
// the number of keys.
BENCHMARK(TrackAdvanceRef)->Name("TrackAdvance.ref")->Arg(1000)->Arg(10000);
BENCHMARK(TrackAdvanceSampled)->Name("TrackAdvance.sampled")->Arg(1000)->Arg(10000);
BENCHMARK(KeyCurveRef)->Name("KeyCurveEvaluate.ref")->Arg(8)->Arg(64);
BENCHMARK(KeyCurveEvaluate)->Name("KeyCurveEvaluate.keycurve")->Arg(8)->Arg(64);
