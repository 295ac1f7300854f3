/*
 * Tests Light, its ColorChannel key frames and LightList against a recording renderer that logs
 * each call a render light receives as an operation index. The cases cover channel evaluation in
 * each time mode, the defaults of a new light, key evaluation at the owner's light time, the pose
 * built from a direction, and descriptor round trips. They also cover bounding volumes, removal
 * and binding of lists, world position reaching the render light, and every slot of the ILight
 * interface with the operations it reaches. Lights are created by a LightList, which makes the
 * light set that Set and Rec read from.
 */
#include "world/core/Light.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/RecordingLights.h"
#include "tests/support/world/core/ObjectModelSupport.h"
#include "tests/support/world/core/RandomMath.h"
#include "world/core/GeoObject.h"
#include "world/core/HostLight.h"
#include "world/core/ObjectOwner.h"
#include "world/core/ObjectIdMap.h"

namespace quor::world {
namespace {

// Each of the four components must lie within 1e-5 of the wanted value.
void ExpectColor(const Vec4& c, const Vec4& want, const char* what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c[i], want[i], 1e-5f) << what << " component " << i;
}

// An owner whose lights evaluate their keys at a time the test sets.
class TimedOwner final : public ObjectOwner {
public:
    ObjectLock& GetObjectLock() override { return lock; }
    SpaceObject* GetRootObject() const override { return nullptr; }
    void ForgetObjectId(std::uint32_t) override {}
    void RemoveNamedObject(const SpaceObject*) override {}
    // Lights owned by this object evaluate their colour keys at whatever time the test stores in
    // time.
    float GetCurrentLightTime() override { return time; }
    ObjectLock lock;
    float time = 0.0f;
};

class LightTest : public ::testing::Test {
protected:
    // ObjectIdMap is a process-wide singleton, so it is reset after each test to keep ids given
    // out in one test from reaching the next.
    void TearDown() override { ObjectIdMap::Instance().Reset(); }
    // The light set the renderer created most recently, which is the set of the last LightList
    // made.
    host::RecordingLightSet& Set() { return *host.renderer.LastLightSet(); }
    // Finds the recording render light by the light's index within that set.
    host::RecordingRenderLight& Rec(Light* light) { return *Set().Light(light->GetIndex()); }

    test::RendererScope host;
};

TEST(ColorChannelTest, KeysMapTimeByModeAndBlendLinearly) {
    const Vec4 a{0.0f, 0.2f, 0.4f, 1.0f}, b{1.0f, 0.6f, 0.0f, 0.0f}, mid{0.5f, 0.4f, 0.2f, 0.5f};
    const Vec4 white{1, 1, 1, 1};
    ColorChannel empty;
    // A channel with no keys evaluates to white at any time.
    ExpectColor(empty.Evaluate(7.0f), white, "no keys");
    ColorChannel one;
    one.SetKey(4.0f, a);
    // With a single key, start and end coincide and Evaluate returns that key at any time, even
    // far before it.
    EXPECT_EQ(one.length, 0.0f) << "one key sets no span";
    ExpectColor(one.Evaluate(-100.0f), a, "one key");

    struct Case {
        int mode;
        float t;
        Vec4 want;
    };
    // Keys lie at 1 (a) and 3 (b), a span of 2. Loop maps 4 and 0 to 2 (mid) and 1.5 to a quarter
    // of the way, so y = 0.2 + 0.25 * 0.4 = 0.3. PingPong reflects 5 back to 1 (a) and 4 and 0 to
    // 2 (mid).
    const Case cases[] = {
        {ColorChannel::kClamp, 0.0f, a},     {ColorChannel::kClamp, 5.0f, b},     {ColorChannel::kClamp, 2.0f, mid},
        {ColorChannel::kLoop, 4.0f, mid},    {ColorChannel::kLoop, 0.0f, mid},    {ColorChannel::kLoop, 1.5f, {0.25f, 0.3f, 0.3f, 0.75f}},
        {ColorChannel::kPingPong, 4.0f, mid}, {ColorChannel::kPingPong, 0.0f, mid}, {ColorChannel::kPingPong, 5.0f, a},  {ColorChannel::kPingPong, 3.0f, b},
        {7, 0.0f, white},  // an unknown mode leaves t alone: outside every pair
        {7, 3.0f, b},
    };
    for (const Case& c : cases) {
        ColorChannel ch;
        ch.mode = c.mode;
        // The keys are set out of order, yet start and end come out sorted.
        ch.SetKey(3.0f, b);
        ch.SetKey(1.0f, a);
        EXPECT_EQ(ch.start, 1.0f);
        EXPECT_EQ(ch.end, 3.0f);
        EXPECT_EQ(ch.length, 2.0f);
        ExpectColor(ch.Evaluate(c.t), c.want, ("mode " + std::to_string(c.mode) + " t " + std::to_string(c.t)).c_str());
    }
}

TEST_F(LightTest, ANewLightIsWhiteAndBoundToALightOfItsSet) {
    LightList list;
    // The list's constructor has already created exactly one light set in the renderer.
    ASSERT_EQ(host.renderer.LiveLightSets(), 1);
    Light* light = list.CreateLight(2);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetObjectType(), 1);
    EXPECT_EQ(light->GetType(), 2);
    // Flag bit 1 alone; the volume tests below show bit 4 marks a bounded light.
    EXPECT_EQ(light->GetFlags(), 1u);
    EXPECT_TRUE(light->IsUnbounded());
    EXPECT_EQ(light->GetVolumeShapeKind(), 3u);
    EXPECT_EQ(Set().calls.front(), "CreateLight(2,65535)");
    for (float t : {-5.0f, 0.0f, 3.5f}) {
        Vec4 c;
        light->GetColorA(t, c);
        ExpectColor(c, {1, 1, 1, 1}, "A");
        light->GetColorB(t, c);
        ExpectColor(c, {1, 1, 1, 1}, "B");
        light->GetColorC(t, c);
        ExpectColor(c, {1, 1, 1, 1}, "C");
    }
    EXPECT_EQ(Rec(light).Count(10), 1) << "the intensity is set once at construction";
    EXPECT_TRUE(light->IsTransformChanged());
}

TEST_F(LightTest, KeysEvaluateAtTheLightTimeOfTheScene) {
    LightList list;
    Light* light = list.CreateLight(1);
    TimedOwner owner;
    const Vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // Outside a scene the time is 0: channel A holds white at 0 from construction.
    light->SetColorKeyA(red, 2.0f);
    ExpectColor(Vec4{Rec(light).diffuse[0], Rec(light).diffuse[1], Rec(light).diffuse[2], Rec(light).diffuse[3]},
                {1, 1, 1, 1}, "outside a scene");
    light->SetOwner(&owner);
    owner.time = 1.0f;
    light->SetColorKeyB(blue, 2.0f);
    // At time 1, halfway between white at 0 and blue at 2: (0.5, 0.5, 1, 1).
    ExpectColor(Vec4{Rec(light).ambient[0], Rec(light).ambient[1], Rec(light).ambient[2], Rec(light).ambient[3]},
                {0.5f, 0.5f, 1.0f, 1.0f}, "B at the scene's time");
    light->SetColorKeyC(red, 2.0f);
    // Green runs from 1 at time 0 to 0 for red at time 2, so it reads 0.5 at time 1.
    EXPECT_FLOAT_EQ(Rec(light).specular[1], 0.5f);
    // The list's update hands all three over at the time it is given.
    list.Update(2.0f);
    // At time 2 each channel has reached its key: diffuse and specular are red, with green and
    // blue at 0, and ambient is blue, with red at 0.
    EXPECT_FLOAT_EQ(Rec(light).diffuse[1], 0.0f);
    EXPECT_FLOAT_EQ(Rec(light).ambient[0], 0.0f);
    EXPECT_FLOAT_EQ(Rec(light).specular[2], 0.0f);
    // owner is declared after list and so is destroyed first; detaching here keeps the light from
    // holding a pointer to it.
    light->SetOwner(nullptr);
}

TEST_F(LightTest, SetDirectionBuildsAnOrthonormalPoseWithUpNeverAbove) {
    LightList list;
    Light* light = list.CreateLight(3);
    // Straight up and down, where the up row cannot come from a world up axis, a non-unit length
    // and a near-zero length are tried before 200 random directions.
    std::vector<Vec3> directions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {3, 0, 0}, {1e-6f, 0, 0}};
    test::RandomMath random(7);
    for (int i = 0; i < 200; ++i) directions.push_back(random.Vector(1.0f));
    for (const Vec3& dir : directions) {
        // A zero direction is checked on its own at the end.
        if (Vec3Length(dir) == 0.0f) continue;
        light->SetDirection(dir);
        const Matrix& r = *light->GetRotation();
        // Row 0 is the side axis, row 1 the up axis and row 2 the facing.
        const Vec3 x = r.Row(0), u = r.Row(1), d = r.Row(2);
        // Whatever the direction, the up row never points into positive y.
        EXPECT_LE(u.y, 0.0f);
        for (const Vec3& axis : {x, u, d}) EXPECT_NEAR(Vec3Length(axis), 1.0f, 1e-4f);
        EXPECT_NEAR(Vec3Dot(x, u), 0.0f, 1e-4f);
        EXPECT_NEAR(Vec3Dot(x, d), 0.0f, 1e-4f);
        EXPECT_NEAR(Vec3Dot(u, d), 0.0f, 1e-4f);
        const Vec3 c = Vec3Cross(x, u);
        EXPECT_NEAR(Vec3Dot(c, d), 1.0f, 1e-4f) << "right-handed";
        Vec3 want = dir;
        Vec3SetLength(want, 1.0f);
        EXPECT_NEAR(Vec3Dot(d, want), 1.0f, 1e-4f);
        const Vec3 sent = light->GetDirection();
        EXPECT_NEAR(Vec3Dot(sent, want), 1.0f, 1e-4f) << "the render light follows row 2";
    }
    // A zero direction keeps the pose instead of writing NaN rows.
    light->SetDirection({0, 0, 1});
    const Matrix before = *light->GetRotation();
    light->SetDirection({0, 0, 0});
    // A byte comparison, so even a NaN written into a row would fail, since NaN never compares
    // equal as a float.
    EXPECT_EQ(std::memcmp(&before, light->GetRotation(), sizeof before), 0);
}

TEST_F(LightTest, DescRoundTripsWithTheStoredDegreeFactor) {
    LightList list;
    struct Case {
        int kind;
        bool rangeKept;
        bool anglesKept;
    };
    // Kind 1 keeps range and attenuation but not the cone angles, kind 2 keeps both and kind 3
    // keeps neither.
    for (const Case c : {Case{1, true, false}, Case{2, true, true}, Case{3, false, false}}) {
        Light* light = list.CreateLight(c.kind);
        LightDesc in;
        std::strcpy(in.name, "lamp-post");
        in.enabled = 1;
        in.flags = 8;
        in.position[0] = 1;
        in.position[1] = 2;
        in.position[2] = 3;
        in.direction[0] = 0;
        in.direction[1] = -1;
        in.direction[2] = 0;
        in.range = 50;
        in.attenuation[0] = 1;
        in.attenuation[1] = 0.045f;
        in.attenuation[2] = 0.001f;
        in.innerAngle = 30;
        in.outerAngle = 60;
        light->SetDesc(in);
        const auto& rec = Rec(light);
        if (c.anglesKept) {
            // Degrees become radians with the factor 3.14 / 180. GetDesc multiplies back, so 30
            // degrees returns within 1e-4.
            EXPECT_FLOAT_EQ(rec.inner, 30.0f * 3.14f / 180.0f) << "3.14, not pi";
            EXPECT_FLOAT_EQ(rec.outer, 60.0f * 3.14f / 180.0f);
        }
        LightDesc out;
        light->GetDesc(out);
        EXPECT_EQ(out.type, c.kind);
        EXPECT_STREQ(out.name, "lamp-post");
        EXPECT_EQ(out.enabled, 1);
        EXPECT_EQ(out.flags, 8u);
        EXPECT_TRUE(light->GetFlag8());
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(out.position[i], in.position[i]);
            EXPECT_FLOAT_EQ(out.direction[i], in.direction[i]);
        }
        // For kinds that do not keep them, GetDesc reports 0 whatever SetDesc was given.
        EXPECT_FLOAT_EQ(out.range, c.rangeKept ? 50.0f : 0.0f);
        EXPECT_FLOAT_EQ(out.attenuation[1], c.rangeKept ? 0.045f : 0.0f);
        EXPECT_NEAR(out.innerAngle, c.anglesKept ? 30.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(out.outerAngle, c.anglesKept ? 60.0f : 0.0f, 1e-4f);
    }
    // A name that fills the field is cut and terminated.
    Light* light = list.CreateLight(1);
    LightDesc full;
    // Every byte of the name field is set, with no terminator.
    std::memset(full.name, 'n', sizeof full.name);
    light->SetDesc(full);
    EXPECT_EQ(std::strlen(light->GetName()), 15u);
    // SetName cuts to the same 15 characters.
    light->SetName("twenty-characters-xx");
    EXPECT_STREQ(light->GetName(), "twenty-characte");
}

TEST_F(LightTest, VolumesBoundTheLightAroundItsPlace) {
    LightList list;
    Light* light = list.CreateLight(1);
    EXPECT_TRUE(light->ContainsPoint({1e6f, 0, 0})) << "unbounded reaches everything";
    // Turning bounded creates a sphere volume, shape kind 0.
    light->SetUnbounded(false);
    EXPECT_FALSE(light->IsUnbounded());
    EXPECT_EQ(light->GetVolumeShapeKind(), 0u) << "a sphere is made";
    EXPECT_TRUE(light->ContainsPoint({0.5f, 0, 0})) << "a unit sphere until the transform is set";
    EXPECT_FALSE(light->ContainsPoint({2, 0, 0}));

    light->SetPosition({10, 0, 0});
    light->SetVolumeOffset({0, 5, 0});
    light->SetVolumeScale({4, 4, 4});
    // Centre (10, 0, 0) plus offset (0, 5, 0) gives (10, 5, 0), and the radius is scaled to 4. The
    // point at y 8.5 is 3.5 from the centre, so inside; y 0.5 is 4.5 away, so outside.
    light->Update();
    EXPECT_TRUE(light->ContainsPoint({10, 8.5f, 0}));
    EXPECT_FALSE(light->ContainsPoint({10, 0.5f, 0})) << "centred on the offset place";
    // The light's own rotation does not turn the volume; the volume matrix does.
    ASSERT_TRUE(light->SetVolumeShape(2));
    EXPECT_EQ(light->GetVolumeShapeKind(), 2u);
    light->SetDirection({1, 1, 0});
    light->Update();
    // Offset (1.9, 1.9, 1.9) from the centre, a point that lies in the box only while it stays
    // aligned with the world axes after the diagonal SetDirection.
    EXPECT_TRUE(light->ContainsPoint({11.9f, 6.9f, 1.9f}));
    EXPECT_TRUE(light->SetVolumeShape(2)) << "same kind: kept";

    GeoCuboid box;
    Matrix m;
    // A unit box placed at the volume's centre overlaps it; moved to x 100 it lies clear of it.
    MatrixScaling(m, Vec3{1, 1, 1});
    m.SetRow(3, Vec3{10, 5, 0});
    box.SetTransform(m);
    EXPECT_TRUE(light->IntersectsObject(&box));
    m.SetRow(3, Vec3{100, 5, 0});
    box.SetTransform(m);
    EXPECT_FALSE(light->IntersectsObject(&box));
    GeoSphere sphere;
    EXPECT_FALSE(light->IntersectsObject(&sphere)) << "only cuboids are tested";
    ASSERT_TRUE(light->SetVolumeShape(1));
    EXPECT_EQ(light->GetVolumeShapeKind(), 1u);

    // An unknown kind is refused and removes the volume, leaving kind 3 and a light that reaches
    // nothing.
    EXPECT_FALSE(light->SetVolumeShape(5));
    EXPECT_EQ(light->GetVolumeShapeKind(), 3u);
    EXPECT_FALSE(light->ContainsPoint({10, 5, 0})) << "bounded without a volume reaches nothing";
    EXPECT_FALSE(light->IntersectsObject(&box));
    light->SetFlags(5);
    EXPECT_EQ(light->GetVolumeShapeKind(), 0u) << "the bounded flag makes a sphere";
    light->SetUnbounded(true);
    // Going unbounded clears bit 4 and leaves flag 1.
    EXPECT_EQ(light->GetFlags(), 1u);
}

TEST_F(LightTest, RemovedLightsStayUntilClearedAndOnlyTheUpdateReachesThem) {
    auto list = std::make_unique<LightList>();
    Light* kept = list->CreateLight(1);
    Light* gone = list->CreateLight(1);
    SpaceObject child;
    gone->AddChild(&child, false);
    // Binding makes this list current, together with its light set.
    list->Bind(true);
    EXPECT_EQ(LightList::Current(), list.get());
    EXPECT_EQ(LightList::CurrentLightSet(), list->LightSet());
    EXPECT_TRUE(kept->IsEnabled());
    EXPECT_TRUE(gone->IsEnabled());

    list->Remove(gone);
    // Removing null, or an object that is not one of the list's lights, changes nothing.
    list->Remove(nullptr);
    SpaceObject stranger;
    list->Remove(&stranger);
    EXPECT_EQ(list->Count(), 2) << "the memory stays until Clear";
    EXPECT_FALSE(gone->IsValid());
    EXPECT_FALSE(gone->IsEnabled());
    EXPECT_EQ(gone->GetChildCount(), 0) << "children detached";
    EXPECT_EQ(child.GetParent(), nullptr);
    // Enabling the light itself, enabling all lights, rebinding and applying after a renderer
    // frame all fail to revive the removed light.
    gone->SetEnabled(true);
    list->SetAllEnabled(true);
    list->Bind(true);
    host.renderer.Update();
    list->Apply();
    EXPECT_FALSE(gone->IsEnabled()) << "a removed light ignores enabling";
    EXPECT_EQ(kept->FrameStamp(), 1u) << "applied lights carry the renderer's frame";
    // Operation 4 is the one that SetColorKeyA reaches in the slot table below.
    const int before = Rec(gone).Count(4);
    list->Update(1.0f);
    EXPECT_EQ(Rec(gone).Count(4), before + 1) << "the update still evaluates it";

    // Another list taking over unbinds this one and disables its lights.
    LightList other;
    Light* third = other.CreateLight(3);
    // Applying the second list binds it in place of the first.
    other.Apply();
    EXPECT_EQ(LightList::Current(), &other);
    EXPECT_FALSE(kept->IsEnabled());
    EXPECT_TRUE(third->IsEnabled());
    // A list going inactive does not unbind the one now bound.
    list->SetActive(false);
    EXPECT_EQ(LightList::Current(), &other);

    // Both sets are captured before list is destroyed; Set now returns the second list's set.
    host::RecordingLightSet* set = &Set();
    host::RecordingLightSet* first = static_cast<host::RecordingLightSet*>(list->LightSet());
    // Destroying the first list removes its render lights and its set, leaving only the other
    // list's set alive.
    list.reset();
    EXPECT_EQ(first->LiveLights(), 0) << "every render light removed";
    EXPECT_EQ(first->calls.back(), "Clear(0)");
    EXPECT_EQ(host.renderer.LiveLightSets(), 1);
    // Clear unbinds the list if it is current and empties it, so no list is current afterwards.
    other.Clear();
    EXPECT_EQ(LightList::Current(), nullptr);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(set->LiveLights(), 0);
    EXPECT_EQ(host.renderer.BadReleases(), 0);
}

TEST_F(LightTest, AMovedLightHandsItsPlaceAndFacingToTheRenderLight) {
    LightList list;
    Light* light = list.CreateLight(2);
    SpaceObject parent;
    parent.AddChild(light, false);
    // The parent is at (0, 10, 0) and the light at (1, 0, 0) local to it, so the render light must
    // receive the world position (1, 10, 0).
    parent.SetPosition({0, 10, 0});
    light->SetPosition({1, 0, 0});
    const auto& rec = Rec(light);
    EXPECT_FLOAT_EQ(rec.position[0], 1.0f);
    EXPECT_FLOAT_EQ(rec.position[1], 10.0f);
    Vec3 p;
    light->GetWorldPosition(p);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    // parent is destroyed before list, so the light is detached first.
    parent.RemoveChild(light, false);
}

// Every slot of the host's light interface, called through it: the render light operations it
// reaches (in order) and what it answers.
TEST_F(LightTest, EverySlotReachesTheRenderLightOperationsItNames) {
    LightList list;
    Light* light = list.CreateLight(2);
    // The host-facing interface of the light; every row below calls through it.
    ILight* face = LightInterface(light);
    host::RecordingRenderLight& rec = Rec(light);
    const Vec4 red{1, 0, 0, 1};
    Vec4 colour;
    Vec3 v;
    LightDesc desc;
    // slot labels the failure message. ops lists the operation indexes the call must record, in
    // order; {-1} means at least two operations ending in 0 and then 2.
    struct Row {
        int slot;
        std::function<void()> call;
        std::vector<int> ops;
    };
    // The rows run in order on one light and build on each other. Flags 9 from row 5 become 13
    // once row 23 turns bounded, and the range of 40 from row 14 is read back by row 26. The
    // descriptor row 26 fills is then passed to SetDesc in row 25.
    const std::vector<Row> rows = {
        {0, [&] { EXPECT_EQ(face->GetSpaceObject(), static_cast<ISpaceObject*>(light)); }, {}},
        {1, [&] { EXPECT_EQ(face->GetRenderLight(), &rec); }, {}},
        // The new pose reaches the render light as its place and facing (once or more).
        {2, [&] { face->SetDirection({0, 5, 0}); EXPECT_FLOAT_EQ(rec.direction[1], 1.0f); }, {-1}},
        {3, [&] { EXPECT_FLOAT_EQ(face->GetDirection().y, 1.0f); }, {3}},
        {4, [&] { face->GetWorldPosition(v); }, {}},
        {5, [&] { face->SetFlags(1 | 8); }, {}},
        {6, [&] { EXPECT_EQ(face->GetFlags(), 9u); }, {}},
        {7, [&] { face->SetColorKeyA(red, 0.0f); }, {4}},
        {8, [&] { face->GetColorA(0.0f, colour); EXPECT_EQ(colour.y, 0.0f); }, {}},
        {9, [&] { face->SetColorKeyC(red, 0.0f); }, {6}},
        {10, [&] { face->GetColorC(0.0f, colour); EXPECT_EQ(colour.y, 0.0f); }, {}},
        {11, [&] { face->SetColorKeyB(red, 0.0f); }, {8}},
        {12, [&] { face->GetColorB(0.0f, colour); EXPECT_EQ(colour.y, 0.0f); }, {}},
        {13, [&] { face->SetColorKeyAll(red, 2.0f); }, {}},
        {14, [&] { face->SetRange(40.0f); EXPECT_EQ(rec.range, 40.0f); }, {11}},
        {15, [&] { face->SetAttenuation(1, 2, 3); EXPECT_EQ(rec.attenuation[2], 3.0f); }, {13}},
        {16, [&] { face->SetInnerAngle(0.25f); EXPECT_EQ(rec.inner, 0.25f); }, {15}},
        {17, [&] { face->SetOuterAngle(0.5f); EXPECT_EQ(rec.outer, 0.5f); }, {17}},
        {18, [&] { face->SetEnabled(true); }, {19}},
        {19, [&] { EXPECT_TRUE(face->IsEnabled()); }, {20}},
        {20, [&] { EXPECT_EQ(face->GetType(), 2); }, {21}},
        {21, [&] { EXPECT_EQ(face->GetIndex(), rec.index); }, {23}},
        {22, [&] { EXPECT_TRUE(face->IsValid()); }, {}},
        {23, [&] { face->SetUnbounded(false); EXPECT_EQ(face->GetFlags(), 1u | 4u | 8u); }, {}},
        {24, [&] { EXPECT_FALSE(face->IsUnbounded()); }, {}},
        {26, [&] { face->GetDesc(desc); EXPECT_EQ(desc.type, 2); EXPECT_FLOAT_EQ(desc.range, 40.0f); },
         {21, 20, 3, 12, 14, 16, 18}},
        {25, [&] { desc.flags = 1; face->SetDesc(desc); }, {19, 0, 2, 2, 21, 11, 13, 15, 17}},
        {27, [&] { face->SetName("lamp"); }, {}},
        {28, [&] { EXPECT_STREQ(face->GetName(), "lamp"); }, {}},
        {29, [&] { EXPECT_FALSE(face->GetFlag8()); }, {}},
        {30, [&] { EXPECT_TRUE(face->ContainsPoint({1e6f, 0, 0})); }, {}},
        {31, [&] { EXPECT_FALSE(face->IntersectsObject(nullptr)); }, {}},
        {32, [&] { EXPECT_TRUE(face->SetVolumeShape(GeoObject::kCuboid)); }, {}},
        {33, [&] { EXPECT_EQ(face->GetVolumeShapeKind(), std::uint32_t(GeoObject::kCuboid)); }, {}},
    };
    for (const Row& row : rows) {
        // Cleared before each row, so only the operations that row's call caused are compared.
        rec.ops.clear();
        row.call();
        if (row.ops == std::vector<int>{-1}) {
            ASSERT_GE(rec.ops.size(), 2u);
            EXPECT_EQ(rec.ops[rec.ops.size() - 2], 0) << "slot " << row.slot;
            EXPECT_EQ(rec.ops.back(), 2) << "slot " << row.slot;
        } else {
            EXPECT_EQ(rec.ops, row.ops) << "slot " << row.slot;
        }
    }
}

}  // namespace
}  // namespace quor::world
