/*
 * Tests LodGroup, which gives each member VisibleObject a level and two parameters through SetLod,
 * chosen by the member's distance from a camera. Levels 1 to 15 carry thresholds, and level 0 is
 * the fallback. LodProbe records what each SetLod call passed. The cases cover threshold choice,
 * against a brute-force scan over random groups, and membership rules and enabling. They also
 * cover groups dropping members that die or change owner, the mapping of listed levels, reading
 * binary records with length checks, and every slot of ILodGroup.
 */
#include "world/core/LodGroup.h"

#include <cstring>
#include <functional>
#include <vector>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/world/LogCapture.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/core/ObjectModelSupport.h"
#include "tests/support/world/core/RandomMath.h"
#include "world/core/BinaryReader.h"
#include "world/core/Camera.h"
#include "world/core/Memory.h"
#include "world/core/ObjectOwner.h"
#include "world/core/VisibleObject.h"
#include "world/core/ObjectIdMap.h"

namespace quor::world {
namespace {

// A visible object that remembers the level it was last given.
class LodProbe final : public VisibleObject {
public:
    // Records the last level and parameters and counts calls, so tests can tell "never updated"
    // from "updated to 0".
    void SetLod(int level, int a, int b) override {
        lod = level;
        param1 = a;
        param2 = b;
        ++calls;
    }
    // -1 marks values no SetLod call has written.
    int lod = -1, param1 = -1, param2 = -1, calls = 0;
};

class Owner final : public ObjectOwner {
public:
    ObjectLock& GetObjectLock() override { return lock; }
    SpaceObject* GetRootObject() const override { return nullptr; }
    void ForgetObjectId(std::uint32_t) override {}
    void RemoveNamedObject(const SpaceObject*) override {}
    ObjectLock lock;
};

class LodGroupTest : public ::testing::Test {
protected:
    // With the camera at the origin, an object's distance is simply the length of its position.
    LodGroupTest() { camera.SetPosition({0, 0, 0}); }
    // ObjectIdMap is a process-wide singleton, so it is reset after each test.
    void TearDown() override { ObjectIdMap::Instance().Reset(); }

    test::LogCapture log;
    test::RendererScope host;
    Camera camera;
};

TEST_F(LodGroupTest, LevelsFollowOnlyStrictlyGrowingThresholds) {
    struct Case {
        std::vector<std::pair<int, float>> levels;  // level, distance
        float at;
        int want;
    };
    // A level is reached at equality: 10 gives level 1. In the fifth case, level 2's threshold of
    // 10 does not exceed level 1's 20, so 25 stops at level 1. Levels left unset carry threshold 0
    // and are skipped, so 31 jumps from 3 to 15.
    const Case cases[] = {
        {{}, 50.0f, 0},
        {{{1, 10}, {2, 20}}, 5.0f, 0},
        {{{1, 10}, {2, 20}}, 10.0f, 1},
        {{{1, 10}, {2, 20}}, 15.0f, 1},
        {{{1, 10}, {2, 20}}, 25.0f, 2},
        {{{1, 20}, {2, 10}}, 25.0f, 1},  // level 2 does not grow: skipped
        {{{3, 10}, {15, 30}}, 31.0f, 15},
    };
    for (const Case& c : cases) {
        LodGroup group;
        LodProbe probe;
        for (auto [level, distance] : c.levels) group.SetLevel(level, distance, level * 10, level * 100);
        group.AddObject(&probe);
        // The camera is at the origin, so c.at is the distance.
        probe.SetPosition({0, c.at, 0});
        group.Update(&camera);
        EXPECT_EQ(probe.lod, c.want) << "at " << c.at;
        EXPECT_EQ(probe.param1, c.want * 10);
        EXPECT_EQ(probe.param2, c.want * 100);
    }
}

TEST_F(LodGroupTest, UpdateMatchesABruteForceChoiceOverRandomGroups) {
    test::RandomMath random(99);
    std::vector<std::unique_ptr<LodProbe>> probes;
    for (int i = 0; i < 64; ++i) probes.push_back(std::make_unique<LodProbe>());
    for (int round = 0; round < 200; ++round) {
        LodGroup group;
        float distance[16] = {};
        for (int level = 1; level < 16; ++level) {
            // Zeros, repeats and shrinking values all occur.
            distance[level] = random.Int(0, 3) == 0 ? 0.0f : float(random.Int(1, 12)) * 10.0f;
            // Parameters level and -level, so every level's parameters are distinct.
            group.SetLevel(level, distance[level], level, -level);
        }
        camera.SetPosition(random.Vector(50.0f));
        for (auto& p : probes) {
            p->SetPosition(random.Vector(150.0f));
            group.AddObject(p.get());
        }
        group.Update(&camera);
        for (auto& p : probes) {
            // The deepest level whose threshold is reached, walking only thresholds that
            // grow strictly from the one taken before.
            Vec3 a = *p->GetPosition(), e = *camera.GetPosition();
            const double dx = a.x - e.x, dy = a.y - e.y, dz = a.z - e.z;
            // Computed in double as an independent reference to the float distance the group
            // computes.
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            int want = 0;
            float last = 0.0f;
            for (int level = 1; level < 16; ++level) {
                // last starts at 0, so a zero threshold is never taken, and a threshold not above
                // the last one taken is passed over.
                if (distance[level] <= last) continue;
                last = distance[level];
                if (d >= distance[level]) want = level;
            }
            // Distances a hair from a threshold may round either way in float.
            bool nearThreshold = false;
            // Probes within 1e-3 of any nonzero threshold are not checked, since float rounding
            // may put them on either side.
            for (float t : distance) nearThreshold |= t > 0 && std::fabs(d - t) < 1e-3;
            if (!nearThreshold) {
                EXPECT_EQ(p->lod, want) << "round " << round << " distance " << d;
            }
        }
    }
}

TEST_F(LodGroupTest, MembersAreUniqueOrderedAndADisabledGroupGivesLevelZero) {
    LodGroup group;
    LodProbe a, b, c;
    group.AddObject(&a);
    group.AddObject(&b);
    // A repeat and a null pointer are both ignored, so three members remain.
    group.AddObject(&a);
    group.AddObject(&c);
    group.AddObject(nullptr);
    ASSERT_EQ(group.Members().size(), 3u);
    group.RemoveObject(&b);
    // Removing an object that is no longer a member does nothing.
    group.RemoveObject(&b);
    EXPECT_EQ(group.Members(), (std::vector<VisibleObject*>{&a, &c}));
    group.SetLevel(1, 1.0f, 5, 6);
    a.SetPosition({0, 0, 10});
    group.SetEnabled(false);
    EXPECT_FALSE(group.IsEnabled());
    // A disabled group still calls SetLod, with level 0 and zero parameters.
    group.Update(&camera);
    EXPECT_EQ(a.lod, 0);
    EXPECT_EQ(a.param1, 0);
    group.SetEnabled(true);
    // A null camera skips the update entirely, so a's call count stays at 1.
    group.Update(nullptr);
    EXPECT_EQ(a.calls, 1) << "no camera, no update";
    group.Update(&camera);
    // a sits at distance 10, past the threshold of 1.0, so it gets level 1. b was removed and is
    // never called.
    EXPECT_EQ(a.lod, 1);
    EXPECT_EQ(b.calls, 0);

    // Levels 0 and 16 are outside 1 to 15 and are ignored.
    group.SetLevel(0, 5.0f, 1, 1);
    group.SetLevel(16, 5.0f, 1, 1);
    std::int32_t p1 = 7, p2 = 7;
    EXPECT_EQ(group.GetLevel(0, &p1, &p2), 0.0f);
    EXPECT_EQ(group.GetLevel(16, &p1, &p2), 0.0f);
    EXPECT_EQ(p1, 7) << "nothing written for a level out of range";
    // Either parameter pointer may be null.
    EXPECT_EQ(group.GetLevel(1, &p1, nullptr), 1.0f);
    EXPECT_EQ(p1, 5);
    group.SetName("a-name-of-forty-characters-long-enough!!");
    // The name is cut to 31 characters.
    EXPECT_EQ(std::strlen(group.GetName()), 31u);
    group.RemoveAll();
    EXPECT_TRUE(group.Members().empty());
}

TEST_F(LodGroupTest, AnObjectThatDiesOrLeavesTheSceneLeavesItsGroups) {
    Owner scene, other;
    LodGroup mine(&scene), theirs(&other);
    auto dying = std::make_unique<LodProbe>();
    LodProbe moving, staying;
    for (LodProbe* p : {dying.get(), &moving, &staying}) {
        p->SetOwner(&scene);
        mine.AddObject(p);
    }
    theirs.AddObject(&moving);
    dying.reset();  // under ASan, a group still holding it would be caught at the update
    // A member that takes another owner leaves the groups of its old scene but stays in groups of
    // the new one.
    moving.SetOwner(&other);
    EXPECT_EQ(mine.Members(), (std::vector<VisibleObject*>{&staying}));
    EXPECT_EQ(theirs.Members().size(), 1u) << "a group of the scene it moved to keeps it";
    mine.Update(&camera);
    EXPECT_EQ(staying.lod, 0);
    // With no owner, it leaves the remaining group as well.
    moving.SetOwner(nullptr);
    EXPECT_TRUE(theirs.Members().empty());
    {
        LodGroup shortLived;
        shortLived.AddObject(&staying);
    }
    staying.SetOwner(nullptr);  // the destroyed group is no longer among its groups
    EXPECT_TRUE(mine.Members().empty());
}

TEST_F(LodGroupTest, ListedLevelsOfOneThreeAndTwentyEntries) {
    auto make = [](int n) {
        std::vector<LodGroup::ListedLevel> list;
        // Entry i has distance 10 * (i + 1) and parameters i and 100 + i.
        for (int i = 0; i < n; ++i) list.push_back({float(i + 1) * 10.0f, i, 100 + i});
        return list;
    };
    struct Case {
        int n;
        std::vector<std::pair<int, float>> stored;  // level, distance
        bool warned;
    };
    // The results show the last entry always goes to level 15, entries 1 to 14 fill the
    // same-numbered levels, and entry 0's distance is stored at none of them. With 20 entries,
    // entries 15 to 18 have no level; they are dropped and "ignored" is logged.
    const Case cases[] = {
        {1, {{15, 10.0f}}, false},
        {3, {{1, 20.0f}, {2, 0.0f}, {15, 30.0f}}, false},
        {20, {{1, 20.0f}, {14, 150.0f}, {15, 200.0f}}, true},
    };
    for (const Case& c : cases) {
        log.Clear();
        LodGroup group;
        group.StoreListedLevels(make(c.n));
        for (auto [level, distance] : c.stored) {
            std::int32_t a = 0, b = 0;
            EXPECT_EQ(group.GetLevel(level, &a, &b), distance) << c.n << " levels, level " << level;
        }
        std::int32_t a = 0, b = 0;
        group.GetLevel(15, &a, &b);
        EXPECT_EQ(a, c.n - 1) << "the last listed entry is the hiding level";
        EXPECT_EQ(b, 100 + c.n - 1);
        EXPECT_EQ(log.Contains("ignored"), c.warned);
    }
}

// Record layout: a 32-byte name, 16 float thresholds of 10 times the index, and, from
// kParamsVersion on, two tables of 16 int32 values, i then -i. Then come a count and the ids. The
// count is passed separately so a test can make it disagree with the ids written.
std::vector<std::uint8_t> Record(std::uint32_t version, const std::string& name, std::vector<std::uint32_t> ids,
                                 std::uint32_t count) {
    test::ByteWriter w;
    w.Fixed(name, 32);
    for (int i = 0; i < 16; ++i) w.F32(i * 10.0f);
    if (version >= LodGroup::kParamsVersion) {
        for (int i = 0; i < 16; ++i) w.I32(i);
        for (int i = 0; i < 16; ++i) w.I32(-i);
    }
    w.U32(count);
    for (std::uint32_t id : ids) w.U32(id);
    return w.bytes;
}

TEST_F(LodGroupTest, ReadTakesTheRecordAndRefusesOneThatOverrunsTheFile) {
    LodProbe a, b;
    SpaceObject plain;
    const std::unordered_map<std::uint32_t, SpaceObject*> objects = {{1, &a}, {2, &b}, {3, &plain}, {4, nullptr}};
    {
        LodGroup group;
        // A 40-character name in the 32-byte field is read back cut to 31 characters. Of ids 2, 9,
        // 3, 4 and 1, id 9 is unknown, 3 is not a visible object and 4 maps to null, leaving b
        // then a.
        const auto bytes = Record(0x10021, std::string(40, 'g'), {2, 9, 3, 4, 1}, 5);
        BinaryReader in(bytes.data(), bytes.size());
        ASSERT_TRUE(group.Read(in, 0x10021, objects));
        // The read consumed exactly the record, no more and no less.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(std::string(group.GetName()), std::string(31, 'g'));
        EXPECT_EQ(group.Members(), (std::vector<VisibleObject*>{&b, &a})) << "unknown, plain and null ids skipped";
        std::int32_t p1 = 0, p2 = 0;
        EXPECT_EQ(group.GetLevel(3, &p1, &p2), 30.0f);
        EXPECT_EQ(p1, 3);
        EXPECT_EQ(p2, -3);
    }
    {
        LodGroup group;
        // At this version the group reads the record without parameter tables, so every parameter
        // comes back 0.
        const auto bytes = Record(0x10020, "old", {1}, 1);
        BinaryReader in(bytes.data(), bytes.size());
        ASSERT_TRUE(group.Read(in, 0x10020, objects));
        std::int32_t p1 = 9, p2 = 9;
        EXPECT_EQ(group.GetLevel(2, &p1, &p2), 20.0f);
        EXPECT_EQ(p1, 0) << "older records carry no parameter tables";
        EXPECT_STREQ(group.GetName(), "old");
    }
    struct Bad {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto truncated = Record(0x10021, "t", {1, 2}, 2);
    // The name and thresholds take 32 + 16 * 4 = 96 bytes, so 100 bytes cuts 4 bytes into the
    // parameter tables.
    truncated.resize(100);
    const Bad bad[] = {
        {"count past the end", Record(0x10021, "c", {1, 2}, 0x40000000)},
        {"one id short", Record(0x10021, "s", {1}, 2)},
        {"truncated tables", truncated},
    };
    for (const Bad& c : bad) {
        log.Clear();
        LodGroup group;
        group.SetName("before");
        BinaryReader in(c.bytes.data(), c.bytes.size());
        // A refused record leaves the group as it was: name, members and levels unchanged, with
        // the failure logged.
        EXPECT_FALSE(group.Read(in, 0x10021, objects)) << c.what;
        EXPECT_STREQ(group.GetName(), "before") << c.what;
        EXPECT_TRUE(group.Members().empty()) << c.what;
        EXPECT_EQ(group.GetLevel(1, nullptr, nullptr), 0.0f) << c.what;
        EXPECT_TRUE(log.Contains("Bad LOD group record")) << c.what;
    }
}

// Every slot of the host's level-of-detail interface, called through it, in slot order.
TEST_F(LodGroupTest, EverySlotAnswersThroughTheHostInterface) {
    // Created through NewObject and used only through the host interface; the group is deleted by
    // hand at the end.
    ILodGroup* face = NewObject<LodGroup>();
    ASSERT_NE(face, nullptr);
    LodProbe near, far;
    near.SetPosition({0, 0, 5});
    far.SetPosition({0, 0, 50});
    std::int32_t p1 = 0, p2 = 0;
    // Slots run in order on one group, with slot 9 taken by the deletion at the end. Slot 4 adds
    // near twice, but it is kept once.
    const std::vector<std::function<void()>> slots = {
        [&] { face->SetName("trees"); },                                        // 0
        [&] { EXPECT_STREQ(face->GetName(), "trees"); },                         // 1
        [&] { face->SetEnabled(false); },                                       // 2
        [&] { EXPECT_FALSE(face->IsEnabled()); face->SetEnabled(true); },        // 3
        [&] { face->AddObject(&near); face->AddObject(&far); face->AddObject(&near); },  // 4
        [&] { face->RemoveObject(&far); face->AddObject(&far); },               // 5
        [&] { face->RemoveAll(); face->AddObject(&near); face->AddObject(&far); },  // 6
        [&] { face->SetLevel(3, 20.0f, 7, 8); },                                 // 7
        [&] { EXPECT_EQ(face->GetLevel(3, &p1, &p2), 20.0f); EXPECT_EQ(p1, 7); EXPECT_EQ(p2, 8); },  // 8
        [&] { face->Update(&camera); },                                          // 10
    };
    for (const auto& slot : slots) slot();
    // near at distance 5 stays below the threshold of 20, so it gets level 0 from a single update.
    // far at 50 gets level 3 with parameters 7 and 8.
    EXPECT_EQ(near.lod, 0);
    EXPECT_EQ(near.calls, 1);
    EXPECT_EQ(far.lod, 3);
    EXPECT_EQ(far.param1, 7);
    EXPECT_EQ(far.param2, 8);
    // 9, as the scene runs it (RemoveLodGroup): the group lets go of its members.
    delete static_cast<LodGroup*>(face);
    // Once the deleted group has let go of far, nothing calls SetLod on it again, so its call
    // count stays at 1.
    far.SetPosition({0, 0, 60});
    EXPECT_EQ(far.calls, 1);
}

}  // namespace
}  // namespace quor::world
