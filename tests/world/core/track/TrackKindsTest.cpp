/*
 * Tests the concrete track kinds. MotionProfile is checked against closed forms for each profile
 * type, then TrackLine, TrackScale, TrackRotate, TrackCircle and TrackCurveBoxed are loaded from
 * XML or set up directly. XML times are in seconds, while GetLength reports milliseconds
 * (TimeLen="1" gives 1000). Flight tests call SeedRand(1) first so each flight repeats.
 */
#include "world/core/track/TrackKinds.h"

#include <cmath>
#include <memory>

#include "tests/world/core/track/TrackTestSupport.h"
#include "world/core/Random.h"

namespace {

using namespace quor;
using namespace quor::test;
using namespace quor::world;

constexpr float kPi = 3.14159265358979f;

class TrackKinds : public TrackTest {
protected:
    template <typename T>
    static std::unique_ptr<T> Make() { return std::unique_ptr<T>(NewObject<T>()); }
    // A failed LoadXml is reported by EXPECT_TRUE, but the track is still returned to the test.
    template <typename T>
    static std::unique_ptr<T> FromXml(const std::string& xml) {
        auto t = Make<T>();
        XmlNodePtr node = ParseElement(xml);
        EXPECT_TRUE(t->LoadXml(node.Get()));
        return t;
    }
};

struct ProfileCase {
    std::uint32_t type;
    std::uint8_t goAndReturn;
    float v;
};

TEST_F(TrackKinds, ProfileAgainstClosedForms) {
    const float s0 = 2.0f, s1 = 12.0f, ms = 1000.0f, d = 10.0f;
    // The expected values below read the types this way: 0 holds s0 with zero duration, 1 is
    // linear, 2 accelerates uniformly from v, and 3 is a cosine ease. Going and returning doubles
    // 1000 ms to 2000.
    const ProfileCase cases[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 2}, {2, 1, 2}, {3, 0, 0}, {3, 1, 0}};
    for (const ProfileCase& c : cases) {
        MotionProfile p;
        p.Setup(s0, s1, ms, c.v, c.type, c.goAndReturn);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " go-and-return " << int(c.goAndReturn));
        EXPECT_EQ(p.duration, c.type == 0 ? 0.0f : (c.goAndReturn ? 2000.0f : 1000.0f));
        for (float t = 0.0f; t <= p.duration; t += 125.0f) {
            // Past 1000 ms the return mirrors the way out, so t = 1500 reads as u = 500.
            const float u = (c.goAndReturn && t > 1000.0f) ? 2000.0f - t : t;
            float want = s0;
            if (c.type == 1) want = s0 + d * u / 1000.0f;
            // a = 2 (d - T v) / T^2 = 16 units/s^2 from v = 2 units/s.
            if (c.type == 2) want = s0 + 0.002f * u + 16e-6f * u * u * 0.5f;
            if (c.type == 3) want = s0 + d * 0.5f * (1.0f - std::cos(kPi * u / 1000.0f));
            EXPECT_NEAR(p.Value(t), want, 1e-3f) << t;
        }
        if (c.type != 0) {
            // Each moving type ends on s1 at 1000 ms. For type 2 that is 2 + 2·1 + 16·1²/2 = 12.
            EXPECT_NEAR(p.Value(1000.0f), s1, 1e-3f);
        }
        // The same way down: the mirror of the way up.
        MotionProfile down;
        down.Setup(s1, s0, ms, c.v, c.type, c.goAndReturn);
        EXPECT_EQ(down.duration, p.duration);
        for (float t = 0.0f; t <= p.duration; t += 125.0f) {
            // The way down mirrors the value about the ends, while Rate equals the way up, so Rate
            // does not change sign with direction.
            EXPECT_NEAR(down.Value(t), s1 - (p.Value(t) - s0), 1e-3f) << t;
            EXPECT_NEAR(down.Rate(t), p.Rate(t), 1e-6f) << t;
        }
    }
}

TEST_F(TrackKinds, DeceleratingProfileStopsAtTheEnd) {
    MotionProfile p;
    // When v is too high for the time, the profile decelerates to rest instead. 10 units at an
    // average of 20 units/s (half of 40) take 0.5 s, the 500 ms checked below.
    p.Setup(0.0f, 10.0f, 1000.0f, 40.0f, 2, 0);  // 40 units/s alone covers 10 units in 1 s
    EXPECT_NEAR(p.duration, 2.0f * 10.0f / 40.0f * 1000.0f, 1e-3f);
    EXPECT_NEAR(p.Value(p.duration), 10.0f, 1e-4f);
    EXPECT_NEAR(p.Rate(p.duration), 0.0f, 1e-6f);
}

TEST_F(TrackKinds, NoTimeForADistanceIsStill) {
    // With zero time for a distance of 10, each moving type falls back to cycle type 0. It holds
    // the start and keeps Rate finite.
    for (std::uint32_t type : {1u, 2u, 3u}) {
        MotionProfile p;
        p.Setup(0.0f, 10.0f, 0.0f, 0.0f, type, 1);
        EXPECT_EQ(p.cycleType, 0u);
        EXPECT_EQ(p.Value(500.0f), 0.0f);
        EXPECT_TRUE(std::isfinite(p.Rate(5.0f)));
    }
    auto line = FromXml<TrackLine>(R"(<T StartPos="0,0,0" EndPos="10,0,0" TimeLen="0"/>)");
    EXPECT_FALSE(line->Start());
    line->Evaluate();
    EXPECT_EQ(line->Position(), (Vec3{0, 0, 0}));
}

TEST_F(TrackKinds, LineWithEqualEndsNeverStarts) {
    // Equal ends give no travel: Start is refused and Direction falls back to +y.
    auto line = FromXml<TrackLine>(R"(<T StartPos="3,4,5" EndPos="3,4,5" TimeLen="2"/>)");
    EXPECT_FALSE(line->Start());
    EXPECT_EQ(line->Direction(), (Vec3{0, 1, 0}));
    line->Evaluate();
    EXPECT_EQ(line->Position(), (Vec3{3, 4, 5}));
}

TEST_F(TrackKinds, LineGoesAndReturns) {
    // Going and returning doubles 1000 ms to 2000. At 1999 ms the line is 1 ms from home, so x =
    // 10 units/s × 0.001 s = 0.01.
    auto line = FromXml<TrackLine>(R"(<T StartPos="0,0,0" EndPos="10,0,0" TimeLen="1" CycleType="1"/>)");
    EXPECT_EQ(line->GetLength(), 2000.0f);
    EXPECT_EQ(line->GoAndReturn(), 1);
    line->SetTime(1000.0f);
    EXPECT_NEAR(line->Position().x, 10.0f, 1e-3f);
    line->SetTime(1500.0f);
    EXPECT_NEAR(line->Position().x, 5.0f, 1e-3f);
    line->SetTime(1999.0f);
    EXPECT_NEAR(line->Position().x, 0.01f, 1e-3f);
    auto once = FromXml<TrackLine>(R"(<T StartPos="0,0,0" EndPos="10,0,0" TimeLen="1" CycleType="0"/>)");
    EXPECT_EQ(once->GetLength(), 1000.0f);
}

TEST_F(TrackKinds, ScaleCurvesAndAChannelWithoutKeys) {
    // x runs from 1 to 3 over the first second, so 1000 ms reads 2. The empty y channel holds one
    // key and reads 1, and z's single key reads 4 at any time.
    auto scale = FromXml<TrackScale>(R"(<T TimeLen="2" CycleType="0" Loop="1">
        <x><k Time="0" Value="1"/><k Time="1" Value="3"/></x>
        <y/>
        <z><k Time="0.5" Value="4"/></z>
    </T>)");
    EXPECT_TRUE(scale->IsLoop());
    EXPECT_EQ(scale->GetLength(), 2000.0f);
    scale->SetTime(1000.0f);
    EXPECT_NEAR(scale->Scale().x, 2.0f, 1e-4f);
    EXPECT_NEAR(scale->Scale().y, 1.0f, 1e-6f);
    EXPECT_NEAR(scale->Scale().z, 4.0f, 1e-4f);
    ASSERT_NE(scale->Curve(1), nullptr);
    EXPECT_EQ(scale->Curve(1)->KeyCount(), 1u);
}

TEST_F(TrackKinds, ScaleOfLengthZeroSamplesTheStart) {
    auto scale = FromXml<TrackScale>(R"(<T TimeLen="0"><x><k Time="0" Value="2"/></x></T>)");
    EXPECT_FALSE(scale->Start());
    scale->Evaluate();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(scale->Scale()[i]));
}

TEST_F(TrackKinds, ZeroForwardIsReplacedWithAMessage) {
    // A zero forward is replaced by (0,1,0) at load, and the replacement is logged.
    auto rotate = FromXml<TrackRotate>(R"(<T Forward="0,0,0"/>)");
    EXPECT_TRUE(log.Contains("track.forward(0, 0, 0) having been rejust to (0, 1, 0), which would occur wrong artifact, check it!"));
    EXPECT_EQ(rotate->Forward(), (Vec3{0, 1, 0}));
    EXPECT_FALSE(rotate->Start());
    rotate->Evaluate();
    EXPECT_NEAR(rotate->Rotation().Row(2).y, 1.0f, 1e-6f);  // faces the replaced forward
}

TEST_F(TrackKinds, RotateTurnsAboutItsAxis) {
    // AxesDir (0,2,0) is normalised to unit y. At the end of the 1 s track, the 90 degree end
    // angle gives π/2 about y.
    auto rotate = FromXml<TrackRotate>(R"(<T TimeLen="1" AxesDir="0,2,0" StartAngle="0" EndAngle="90"/>)");
    EXPECT_EQ(rotate->Axis(), (Vec3{0, 1, 0}));
    rotate->SetTime(1000.0f);
    Matrix want;
    MatrixRotationAxis(want, Vec3{0, 1, 0}, kPi / 2);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(rotate->Rotation().m[i], want.m[i], 1e-4f);
}

TEST_F(TrackKinds, CircleKeepsItsRadius) {
    // Loading the circle also builds a sibling next. 120 frames span 1.2 passes, and every
    // position stays at radius 5 in the plane y = 0.
    auto circle = FromXml<TrackCircle>(R"(<T Radius="5" TimeLen="1" AxesDir="0,1,0"/>)");
    ASSERT_NE(circle->Next(), nullptr);
    EXPECT_TRUE(circle->NextIsSibling());
    ASSERT_TRUE(circle->Start());
    for (int f = 0; f < 120; ++f) {
        circle->Advance();
        const Vec3& p = circle->Position();
        EXPECT_NEAR(Vec3Length(p), 5.0f, 1e-3f) << f;
        EXPECT_NEAR(p.y, 0.0f, 1e-4f) << f;
    }
}

TEST_F(TrackKinds, FlightStaysInItsBox) {
    SeedRand(1);
    auto fly = Make<TrackCurveBoxed>();
    // For box (2,0,3) at 4 units/s, x stays within ±2, z within ±3, and y is exactly 0.
    fly->Setup(Vec3{2.0f, 0.0f, 3.0f}, 4.0f);
    EXPECT_TRUE(fly->InitFrom(nullptr));
    EXPECT_FALSE(fly->IsLoop());
    ASSERT_TRUE(fly->Start());
    float travelled = 0.0f;
    Vec3 last = fly->Position();
    // 10000 frames of 10 ms are 100 s. Chords between frames fall slightly short of the curve,
    // hence the 1% tolerance.
    for (int f = 0; f < 10000; ++f) {
        fly->Advance();
        const Vec3& p = fly->Position();
        ASSERT_TRUE(p.x >= -2.0001f && p.x <= 2.0001f && p.z >= -3.0001f && p.z <= 3.0001f) << f;
        ASSERT_EQ(p.y, 0.0f) << f;
        travelled += Vec3Distance(p, last);
        last = p;
    }
    // 100 s at 4 units a second, along chords of the curve.
    EXPECT_NEAR(travelled, 400.0f, 4.0f);
}

// A flight has no end to bound its step: an infinite speed would put its time at infinity, from
// where no later speed brings it back.
TEST_F(TrackKinds, FlightKeepsItsSpeedWhenGivenAnInfiniteOne) {
    SeedRand(1);
    auto fly = Make<TrackCurveBoxed>();
    fly->Setup(Vec3{2.0f, 0.0f, 3.0f}, 4.0f);
    ASSERT_TRUE(fly->Start());
    // The infinite speed is not taken and the speed stays 1, so one Advance adds a single 10 ms
    // frame.
    fly->SetSpeed(INFINITY);
    EXPECT_EQ(fly->GetSpeed(), 1.0f);
    fly->Advance();
    EXPECT_EQ(fly->GetTime(), 10.0f);
    const Vec3 p = fly->Position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
}

TEST_F(TrackKinds, FlightWithoutSpeedOrRoomStaysPut) {
    struct Case {
        Vec3 box;
        float velocity;
    };
    // Zero speed, negative speed and an empty box each leave the flight where its first frame put
    // it, with a zero velocity factor.
    for (const Case& c : {Case{{2, 2, 2}, 0.0f}, Case{{2, 2, 2}, -3.0f}, Case{{0, 0, 0}, 5.0f}}) {
        SeedRand(1);
        auto fly = Make<TrackCurveBoxed>();
        fly->Setup(c.box, c.velocity);
        ASSERT_TRUE(fly->Start());
        fly->Advance();
        const Vec3 first = fly->Position();
        for (int f = 0; f < 100; ++f) fly->Advance();
        EXPECT_EQ(fly->Position(), first);
        float factor = 1.0f;
        fly->GetVelocity(&factor, nullptr);
        EXPECT_EQ(factor, 0.0f);
    }
}

}  // namespace
