// A scene's grass follows the camera frame by frame: after a cut to a random place and
// direction, the very next frame draws every patch whose blades are in the new view and none
// whose reach lies wholly outside it, judged against the camera as the host placed it (a plain
// frustum of its axes and perspective), however few milliseconds passed since the last frame.
// The blades still sway at most once per 30 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingRenderer.h"
#include "platform/win32/Clock.h"
#include "tests/support/world/RandomDraws.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IScene.h"
#include "world/scene/World.h"

namespace {

using namespace quor;

constexpr float kFov = 60.0f, kNear = 1.0f, kFar = 3000.0f;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Unit(const Vec3& a) {
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// The view as the camera's world matrix and perspective give it (a square one).
struct View {
    Vec3 eye, right, up, forward;
    float slope = std::tan(kFov * 0.5f * 3.14159265f / 180.0f);

    explicit View(world::Camera& camera) {
        const Matrix& m = camera.GetWorldMatrix();
        right = Unit(m.Row(0));
        up = Unit(m.Row(1));
        forward = Unit(m.Row(2));
        eye = m.Row(3);
    }
    // Inside the pyramid by a margin.
    bool Sees(const Vec3& p) const {
        const Vec3 d = Sub(p, eye);
        const float z = Dot(d, forward), reach = z * slope * 0.98f;
        return z > kNear * 1.5f && z < kFar * 0.98f && std::fabs(Dot(d, right)) < reach && std::fabs(Dot(d, up)) < reach;
    }
    // Wholly beyond one of the six planes, by a margin.
    bool Misses(const Vec3& c, float radius) const {
        const Vec3 d = Sub(c, eye);
        const float z = Dot(d, forward), x = Dot(d, right), y = Dot(d, up);
        const float lean = 1.0f / std::sqrt(1.0f + slope * slope), margin = radius * 1.02f + 0.5f;
        // Distances outside the four side planes: (|x| - z slope) cos.
        return z < kNear - margin || z > kFar + margin || (std::fabs(x) - z * slope) * lean > margin ||
               (std::fabs(y) - z * slope) * lean > margin;
    }
};

bool Same(const std::vector<host::PrimitiveVertex>& a, const std::vector<host::PrimitiveVertex>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

struct Patch {
    Vec3 foot;
    float height = 0.0f, sway = 0.0f;
    host::RecordingPrimitive* primitive = nullptr;
    std::size_t drawsBefore = 0;
    std::vector<host::PrimitiveVertex> lastVertices;
    std::uint32_t lastChange = 0;
};

TEST(GrassCameraCut, TheFrameAfterACutDrawsThePatchesNowInView) {
    test::WorldFixture fx;
    host::RecordingRenderer& renderer = fx.host().renderer;
    renderer.Store()->DefineTexture("grass.dds");
    win32::TimeSource::SetManual(1000);
    std::uint32_t now = 1000;
    test::UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    ASSERT_NE(scene, nullptr);
    world::Camera* camera = scene->CreateCamera(true);
    camera->SetPerspective(kFov, 1.0f, kNear, kFar);
    ASSERT_TRUE(World::Instance().SetActiveScene(scene));
    test::RandomDraws rng(152);

    std::vector<Patch> patches(240);
    for (Patch& p : patches) {
        p.foot = {std::round(rng.Range(-1500, 1500)), std::round(rng.Range(-20, 20)), std::round(rng.Range(-1500, 1500))};
        p.height = std::round(rng.Range(5, 60));
        const bool sway = rng.Pick(2) == 0;
        const float sx = sway ? std::round(rng.Range(0, 20)) : 0.0f, sz = sway ? std::round(rng.Range(0, 20)) : 0.0f;
        p.sway = std::sqrt(sx * sx + sz * sz);
        ASSERT_TRUE(scene->AddGrass("grass.dds", nullptr, int(p.foot.x), int(p.foot.y), int(p.foot.z), int(p.height), 0,
                                    sway, sx, sz, rng.Range(0.5f, 3.0f), 0xFF40A040u));
        p.primitive = renderer.LastPrimitive();
        ASSERT_NE(p.primitive, nullptr);
        p.lastVertices = p.primitive->vertices;
        p.lastChange = now;
    }

    int cuts = 0, mustDraw = 0, mustNot = 0, missed = 0, extra = 0, earlySway = 0;
    std::string first;
    const auto frame = [&](std::uint32_t step) {
        now += step;
        win32::TimeSource::Advance(step);
        for (Patch& p : patches) p.drawsBefore = p.primitive->draws.size();
        World::Instance().Update();
        World::Instance().Render();
        for (Patch& p : patches) {
            if (Same(p.primitive->vertices, p.lastVertices)) continue;
            if (now - p.lastChange < 30) ++earlySway;
            p.lastVertices = p.primitive->vertices;
            p.lastChange = now;
        }
    };
    for (int cut = 0; cut < 50; ++cut) {
        // A frame or two where the camera stood, a few milliseconds apart.
        for (int settle = rng.Pick(3); settle > 0; --settle) frame(std::uint32_t(rng.Pick(12) + 1));
        const Vec3 eye{rng.Range(-1500, 1500), rng.Range(2, 150), rng.Range(-1500, 1500)};
        Vec3 look = rng.Direction();
        look.y = -std::fabs(look.y) * 0.4f;
        camera->SetPositionAndDirection(eye, Unit(look), Vec3{0.0f, 1.0f, 0.0f});
        frame(std::uint32_t(rng.Pick(12) + 1));
        ++cuts;
        const View view(*camera);
        for (const Patch& p : patches) {
            const bool drawn = p.primitive->draws.size() > p.drawsBefore;
            // The blades as drawn this frame, and their midpoints.
            bool seen = false;
            const std::vector<host::PrimitiveVertex>& v = p.primitive->vertices;
            for (std::size_t a = 0; a < v.size() && !seen; ++a)
                for (std::size_t b = a; b < v.size() && !seen; ++b)
                    seen = view.Sees({p.foot.x + (v[a].x + v[b].x) * 0.5f, p.foot.y + (v[a].y + v[b].y) * 0.5f,
                                      p.foot.z + (v[a].z + v[b].z) * 0.5f});
            // Every blade lies within its height and sway of the foot.
            const bool beyond = view.Misses(p.foot, p.height * 1.5f + p.sway);
            if (seen) {
                ++mustDraw;
                if (!drawn) {
                    ++missed;
                    if (first.empty())
                        first = "cut " + std::to_string(cut) + ": the patch at (" + std::to_string(p.foot.x) + ", " +
                                std::to_string(p.foot.y) + ", " + std::to_string(p.foot.z) + ") is in view, not drawn";
                }
            } else if (beyond) {
                ++mustNot;
                if (drawn) ++extra;
            }
        }
    }
    win32::TimeSource::UseReal();
    EXPECT_EQ(cuts, 50);
    EXPECT_GT(mustDraw, 300);
    EXPECT_GT(mustNot, 3000);
    EXPECT_EQ(missed, 0) << "of " << mustDraw << "; " << first;
    EXPECT_EQ(extra, 0) << "of " << mustNot << " wholly out of view";
    EXPECT_EQ(earlySway, 0);
}

}  // namespace
