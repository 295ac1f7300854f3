// Circle and rotation tracks read from effect files turn from their start angle to their end
// angle, whichever of the two is the larger: random tracks (any axis, radii from half a unit to
// fifty, spans of 30 to 720 degrees in either order, and equal angles that stand still) loaded
// by name as a host loads them and played frame by frame, against a plain reading: at track
// time t the node stands as it stood at the first frame turned about the track's axis by
// angle(t) - angle(t0), where angle(t) moves evenly from the start angle to the end angle over
// the track's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/RandomDraws.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IFxBase.h"
#include "world/core/HostSpaceObject.h"
#include "world/core/IScene.h"
#include "world/core/ISpaceObject.h"
#include "world/core/math/Matrix.h"
#include "world/core/track/ITrack.h"
#include "world/scene/World.h"

namespace {

using namespace quor;

constexpr float kPi = 3.14159265358979f;

Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// v turned by `angle` radians about the unit axis k, right-handed (Rodrigues).
Vec3 Turn(const Vec3& v, const Vec3& k, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), along = Dot(k, v) * (1.0 - c);
    const Vec3 kv = Cross(k, v);
    return {float(v.x * c + kv.x * s + k.x * along), float(v.y * c + kv.y * s + k.y * along),
            float(v.z * c + kv.z * s + k.z * along)};
}

std::string Text(const Vec3& v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

struct Case {
    int trackType;  // 0 "TrackFixPoint", 2 "TrackCircle", 3 "TrackRotate"
    float radius, startAngle, endAngle, seconds;
    Vec3 axis;
};

TEST(EffectTrackTurn, CirclesAndRotationsTurnFromTheirStartAngleToTheirEndAngle) {
    test::WorldFixture fx;
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    test::UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    ASSERT_NE(scene, nullptr);
    scene->CreateCamera(true);
    ASSERT_TRUE(World::Instance().SetActiveScene(scene));
    test::RandomDraws rng(1431);
    // Tracks by the order of their angles (falling, still, rising), and those of each that went wrong.
    int tracks[3] = {}, wrongTracks[3] = {}, frames = 0;
    std::string first;
    for (int trial = 0; trial < 90; ++trial) {
        Case c;
        const int kinds[] = {2, 2, 3, 0};
        c.trackType = kinds[rng.Pick(4)];
        c.radius = rng.Range(0.5f, 50.0f);
        c.axis = rng.Direction();
        c.seconds = rng.Range(0.3f, 1.5f);
        c.startAngle = std::round(rng.Range(-360.0f, 360.0f));
        const float span = rng.Range(30.0f, 720.0f);
        const int order = rng.Pick(9);
        c.endAngle = order == 0 ? c.startAngle : order % 2 ? c.startAngle + span : c.startAngle - span;
        const int kind = c.endAngle < c.startAngle ? 0 : c.endAngle == c.startAngle ? 1 : 2;
        ++tracks[kind];

        const char* element = c.trackType == 2 ? "TrackCircle" : c.trackType == 3 ? "TrackRotate" : "TrackFixPoint";
        test::EffectFileWriter file("Root");
        file.Set("Name", "turner").Set("FxLifeSpan", 100.0).Set("DefActive", "1");
        test::EffectFileWriter& node = file.AddNode("Dummy").Set("Name", "rider").Set("FxLifeSpan", 100.0);
        node.Set("TrackType", c.trackType)
            .Add(element)
            .Set("Radius", double(c.radius))
            .Set("AxesDir", std::to_string(c.axis.x) + "," + std::to_string(c.axis.y) + "," + std::to_string(c.axis.z))
            .Set("TimeLen", double(c.seconds))
            .Set("StartAngle", double(c.startAngle))
            .Set("EndAngle", double(c.endAngle));
        const std::string name = "fx/turn" + std::to_string(trial) + ".emf";
        files->AddFile(name.c_str(), file.Bytes());
        world::IFxBase* effect = scene->CreateFx(name.c_str(), 0, false, nullptr, 1);
        ASSERT_NE(effect, nullptr) << fx.capture.Joined();
        ASSERT_EQ(effect->GetChildCount(), 1);
        world::ISpaceObject* rider = world::SpaceObjectInterface(effect->GetChild(0)->GetSpaceObject(0));
        world::ITrack* track = rider->GetTrack();
        ASSERT_NE(track, nullptr);

        // The axis as the file gives it, to six decimal places.
        Vec3 axis{std::stof(std::to_string(c.axis.x)), std::stof(std::to_string(c.axis.y)),
                  std::stof(std::to_string(c.axis.z))};
        const float axisLength = std::sqrt(Dot(axis, axis));
        axis = {axis.x / axisLength, axis.y / axisLength, axis.z / axisLength};
        const double ms = double(c.seconds) * 1000.0;
        const auto angle = [&](double t) {
            return (c.startAngle + (c.endAngle - c.startAngle) * t / ms) * kPi / 180.0;
        };
        // The whole run and part of the next one.
        const int count = int(ms / (1000.0 / 60.0)) + 20;
        Matrix anchor;
        double anchorAngle = 0.0;
        bool wrong = false;
        for (int frame = 0; frame < count && !wrong; ++frame) {
            World::Instance().Update();
            const double t = track->GetTime();
            const Matrix& m = rider->GetWorldMatrix();
            if (frame == 0) {
                anchor = m;
                anchorAngle = angle(t);
                continue;
            }
            ++frames;
            const double turn = angle(t) - anchorAngle;
            // Every row (the axes and the place) is the anchor's, turned.
            const float tolerance[4] = {2e-3f, 2e-3f, 2e-3f, 2e-3f * std::max(1.0f, c.radius)};
            for (int row = 0; row < 4 && !wrong; ++row) {
                const Vec3 want = Turn(anchor.Row(row), axis, turn);
                const Vec3 got = m.Row(row);
                const Vec3 d{got.x - want.x, got.y - want.y, got.z - want.z};
                if (std::sqrt(Dot(d, d)) > tolerance[row]) {
                    wrong = true;
                    if (first.empty()) {
                        std::ostringstream note;
                        note << element << " " << c.startAngle << " -> " << c.endAngle << " in " << ms << " ms, radius "
                             << c.radius << ", axis " << Text(axis) << ": at " << t << " ms row " << row << " is "
                             << Text(got) << ", due " << Text(want);
                        first = note.str();
                    }
                }
            }
        }
        wrongTracks[kind] += wrong ? 1 : 0;
        ASSERT_TRUE(scene->ReleaseObject(world::SpaceObjectInterface(effect->GetSpaceObject(0)), true));
    }
    EXPECT_GT(tracks[0], 25);
    EXPECT_GT(tracks[1], 3);
    EXPECT_GT(tracks[2], 25);
    EXPECT_GT(frames, 3000);
    EXPECT_EQ(wrongTracks[0], 0) << "of " << tracks[0] << " falling; " << first;
    EXPECT_EQ(wrongTracks[1], 0) << "of " << tracks[1] << " still; " << first;
    EXPECT_EQ(wrongTracks[2], 0) << "of " << tracks[2] << " rising; " << first;
}

}  // namespace
