// Walkers among solids with convex corners and edges: whatever a sweep does (straight or
// sliding, one sphere or a capsule's two), no sphere ends deeper inside a polygon than it
// started, and no centre gets inside a closed solid. Plus the starts that already overlap, and
// slow walkers steered at a grazing angle into the demo yard's walls, judged over whole walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "tests/support/world/BspFileWriter.h"
#include "tests/support/world/DemoYard.h"
#include "tests/support/world/core/PolygonDistance.h"
#include "world/core/BSPTree.h"
#include "world/core/IBSPTree.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::BspPolygon;
using world::BSPTree;

// How far a sphere may end inside a polygon beyond where it started.
constexpr float kTolerance = 1e-3f;

// How far a sphere of radius r at c reaches into the polygon from its front; negative when it
// does not, and far below zero when the centre is behind it.
float Depth(const BspPolygon& poly, const Vec3& c, float r) {
    if (poly.plane.DistanceTo(c) < 0.0f) return -1e30f;
    return r - PolygonDistance(poly, c);
}

struct Yard {
    std::vector<BspPolygon> polygons;
    std::vector<std::vector<std::size_t>> solids;  // polygon indices of each closed solid
    std::vector<Vec3> centres;                     // a bounding sphere per polygon
    std::vector<float> reach;

    void Add(const BspSolid& s, bool triangles) {
        std::vector<std::size_t> faces;
        for (const BspPolygon& p : BspSolidPolygons(s, triangles, std::int32_t(solids.size() + 1))) {
            faces.push_back(polygons.size());
            polygons.push_back(p);
        }
        solids.push_back(faces);
    }
    void Finish() {
        for (const BspPolygon& p : polygons) {
            Vec3 c;
            for (int i = 0; i < p.VertexCount(); ++i) c += p.vertices[i];
            c *= 1.0f / float(p.VertexCount());
            float r = 0.0f;
            for (int i = 0; i < p.VertexCount(); ++i) r = std::max(r, Vec3Length(p.vertices[i] - c));
            centres.push_back(c);
            reach.push_back(r);
        }
    }
    bool InsideSolid(const Vec3& c) const {
        for (const auto& faces : solids) {
            bool inside = true;
            for (std::size_t i : faces) inside = inside && polygons[i].plane.DistanceTo(c) < 0.0f;
            if (inside) return true;
        }
        return false;
    }
    // The deepest reach of the sphere into any polygon it is near.
    float DeepestNear(const Vec3& c, float r, std::size_t& which) const {
        float deepest = -1e30f;
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            if (Vec3Length(c - centres[i]) > reach[i] + r) continue;
            const float d = Depth(polygons[i], c, r);
            if (d > deepest) deepest = d, which = i;
        }
        return deepest;
    }
};

// A walled yard (inward faces) with pillars, a box in the air, a staircase with a ledge, a wall
// thinner than any sphere, and a ramp meeting a wall; some solids are quads, some triangles.
Yard MakeYard() {
    Yard y;
    const BspSolid room = BspBoxSolid({-10, 0, -10}, {10, 10, 10});
    for (BspPolygon p : BspSolidPolygons(room, false, 0)) {
        std::reverse(p.vertices, p.vertices + p.VertexCount());
        world::BspPlaneFromVertices(p);
        y.polygons.push_back(p);
    }
    y.Add(BspBoxSolid({-6, 0, -6}, {-4, 6, -4}), false);
    y.Add(BspBoxSolid({-1.5f, 0, -7}, {-1, 8, -6.5f}), true);
    y.Add(BspBoxSolid({2, 2, -6}, {4, 3, -4}), true);
    for (int i = 0; i < 5; ++i)
        y.Add(BspBoxSolid({2 + 0.6f * float(i), 0, 3}, {2 + 0.6f * float(i + 1), 0.3f * float(i + 1), 6}), i % 2 == 1);
    y.Add(BspBoxSolid({1, 2.2f, 6.5f}, {3.5f, 2.4f, 8}), false);
    y.Add(BspBoxSolid({-8, 0, 1}, {-2, 3, 1.06f}), false);
    y.Add(BspRampSolid({-8, 0, 4}, {-4, 2, 7}), true);
    y.Add(BspBoxSolid({-4, 0, 3}, {-3.5f, 4, 8}), false);
    y.Finish();
    return y;
}

TEST(BSPTreeWalk, WalkersNeverEndInsideASolid) {
    const Yard yard = MakeYard();
    BSPTree tree;
    const BspTreeDesc desc = CompileBsp(yard.polygons, 3);
    ASSERT_TRUE(tree.Assign(desc.polygons, desc.nodes, desc.root));
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto in = [&](float a, float b) { return a + (b - a) * unit(rng); };
    const float slopes[5] = {0.0f, 30.0f, 45.0f, 60.0f, 80.0f};
    int sweeps = 0, contacts = 0, deeper = 0, inside = 0;
    std::ostringstream first;
    for (int walker = 0; walker < 250; ++walker) {
        const float r = in(0.2f, 0.6f);
        const bool capsule = walker % 2 == 1;
        const float height = capsule ? in(0.4f, 1.6f) : 0.0f;
        const float slope = slopes[walker % 5];
        std::vector<Vec3> offsets{Vec3{}};
        if (capsule) offsets = {Vec3{0, -0.5f * height, 0}, Vec3{0, 0.5f * height, 0}};
        Vec3 pos;
        for (int tries = 0;; ++tries) {
            ASSERT_LT(tries, 1000);
            pos = {in(-9.5f, 9.5f), in(0.5f * height + r, 9.5f - 0.5f * height), in(-9.5f, 9.5f)};
            bool free = true;
            for (const Vec3& o : offsets) {
                std::size_t which = 0;
                free = free && yard.DeepestNear(pos + o, r + 0.01f, which) < 0.0f && !yard.InsideSolid(pos + o);
            }
            if (free) break;
        }
        Vec3 target;
        for (int frame = 0; frame < 400; ++frame) {
            if (frame % 40 == 0) target = {in(-10, 10), in(0, 10), in(-10, 10)};
            Vec3 move = target - pos;
            if (Vec3Length(move) < 1e-3f) move = {1, 0, 0};
            Vec3SetLength(move, std::exp(in(std::log(0.01f), std::log(2.0f))));
            if (unit(rng) < 0.3f) move.y -= in(0.0f, 0.5f);
            Vec3 end;
            const bool hit = capsule ? tree.SweepCapsule(end, pos, move, r, height, slope, 0, 0, false)
                                     : tree.SweepSphere(end, pos, move, r, slope, 0, 0, false);
            ++sweeps;
            contacts += hit;
            for (const Vec3& o : offsets) {
                std::size_t which = 0;
                const float after = yard.DeepestNear(end + o, r, which);
                const float before = Depth(yard.polygons[which], pos + o, r);
                const bool worse = after > std::max(before, 0.0f) + kTolerance;
                const bool lost = yard.InsideSolid(end + o);
                if ((worse || lost) && deeper + inside == 0) {
                    first << "walker " << walker << " frame " << frame << " r " << r << " height " << height
                          << " slope " << slope << " from (" << pos.x << ", " << pos.y << ", " << pos.z << ") by ("
                          << move.x << ", " << move.y << ", " << move.z << ") to (" << end.x << ", " << end.y
                          << ", " << end.z << "): " << after << " into polygon " << which << ", " << before
                          << " before";
                }
                deeper += worse;
                inside += lost;
            }
            pos = end;
        }
    }
    EXPECT_GE(sweeps, 100000);
    EXPECT_GT(contacts, sweeps / 10);
    EXPECT_EQ(deeper, 0) << first.str();
    EXPECT_EQ(inside, 0) << first.str();
}

// A sphere of radius 1 starting partly inside a floor (y = 0, facing up): moved into it, it is
// held at once with the floor as its contact; moved along or out of it, or with its centre
// behind the floor, it goes free.
TEST(BSPTreeWalk, AStartOverlappingAPolygonHoldsOnlyMovesIntoIt) {
    BSPTree tree;
    const BspTreeDesc desc = CompileBsp(BspSolidPolygons(BspBoxSolid({-20, -1, -20}, {20, 0, 20}), false, 4), 1);
    ASSERT_TRUE(tree.Assign(desc.polygons, desc.nodes, desc.root));
    struct Case {
        float y;
        Vec3 move;
        bool held;
    };
    const Case cases[] = {
        {0.7f, {0, -2, 0}, true},   {0.4f, {0, -2, 0}, true},   {0.7f, {1, -0.5f, 0}, true},
        {0.4f, {0, 0.5f, 0}, false}, {0.7f, {2, 0, 1}, false},   {1.0f, {2, 0, -1}, false},
        {-0.2f, {0, -0.3f, 0}, false},
    };
    for (const Case& c : cases) {
        for (const float slope : {0.0f, 45.0f}) {
            SCOPED_TRACE(testing::Message() << c.y << " slope " << slope);
            const Vec3 start{0, c.y, 0};
            Vec3 end;
            const bool hit = tree.SweepSphere(end, start, c.move, 1.0f, slope, 0, 0, false);
            if (!c.held) {
                EXPECT_FALSE(hit);
                EXPECT_EQ(end, start + c.move);
                continue;
            }
            ASSERT_TRUE(hit);
            EXPECT_EQ(tree.GetHitUserValue(0), 4);
            ASSERT_NE(tree.GetHitNormal(0), nullptr);
            EXPECT_EQ(*tree.GetHitNormal(0), (Vec3{0, 1, 0}));
            // Held where it was, or sliding along the floor no deeper.
            EXPECT_GE(end.y, c.y - 1e-5f);
            if (slope == 0.0f) {
                EXPECT_EQ(end, start);
            }
        }
    }
}

// How far a sphere at c reaches into the demo yard's walls, ground and pillar (the pillar x, z
// in [-9, -7], 4 high). The yard is a room seen from inside, so the plane of each wall gives
// the depth of the wall itself.
float YardDepth(const Vec3& c, float r) {
    float deepest = std::max({r - c.y, r - (c.x + 20.0f), r - (20.0f - c.x), r - (c.z + 20.0f), r - (20.0f - c.z)});
    const float dx = std::max({-9.0f - c.x, 0.0f, c.x + 7.0f});
    const float dy = std::max({-c.y, 0.0f, c.y - 4.0f});
    const float dz = std::max({-9.0f - c.z, 0.0f, c.z + 7.0f});
    return std::max(deepest, r - std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Walkers on the demo yard's ground steered along a wall and into it at a constant grazing
// angle, turning back at waypoints: along the yard's four walls, and along the pillar's faces
// past its corners so that they round its edges. Each sweep alone sinks too little to see; over
// a walk the sinking adds up unless every move into a wall, however slow and shallow, is held.
// Sliding walkers also keep going along the wall, and the ground under them stays free.
TEST(BSPTreeWalk, GrazingWalkersStayOutOfWallsOverWholeWalks) {
    const BspTreeDesc desc = CompileBsp(DemoYardPolygons(), 1);
    const std::vector<std::uint8_t> section = WriteBspSection(desc, 0x10025);
    BSPTree tree;
    ASSERT_EQ(tree.Read(section.data(), section.size(), 0x10025), section.size());
    world::IBSPTree& bsp = tree;
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto in = [&](float a, float b) { return a + (b - a) * unit(rng); };
    auto logIn = [&](float a, float b) { return std::exp(in(std::log(a), std::log(b))); };
    const float slopes[5] = {0.0f, 30.0f, 45.0f, 60.0f, 80.0f};
    constexpr int kWalkers = 16, kFrames = 1000;
    int deep = 0, stuck = 0, groundContacts = 0;
    std::ostringstream first;
    for (int walker = 0; walker < kWalkers; ++walker) {
        const float r = in(0.2f, 0.6f);
        const bool capsule = walker % 3 == 2;
        const float height = capsule ? in(0.4f, 1.6f) : 0.0f;
        const float slope = slopes[walker % 5];
        const float degrees = logIn(1e-4f, 1.0f);
        const float speed = logIn(1e-3f, 0.1f);
        const float sine = std::sin(degrees * 3.1415927f / 180.0f), cosine = std::cos(degrees * 3.1415927f / 180.0f);
        // The wall's normal into the open (the way the walker is held back) and its line.
        Vec3 normal, along, base;
        float lo = -17.0f, hi = 17.0f;
        const int wall = walker % 8;
        if (wall < 4) {
            const Vec3 normals[4] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
            normal = normals[wall];
            along = {normal.z, 0, -normal.x};
            base = normal * -20.0f;
        } else {
            const Vec3 normals[4] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
            normal = normals[wall - 4];
            along = {normal.z, 0, -normal.x};
            base = Vec3{-8, 0, -8} + normal;
            // Past either corner by half a radius: the walker rounds the pillar's edge there.
            lo = -1.0f - 0.5f * r, hi = 1.0f + 0.5f * r;
        }
        const float centreY = r + 0.5f * height;
        float s = in(lo, hi);
        Vec3 pos = base + normal * (r + in(0.0f, 0.01f)) + along * s;
        pos.y = centreY;
        float way = unit(rng) < 0.5f ? 1.0f : -1.0f;
        float commanded = 0.0f, travelled = 0.0f, worst = -1e30f;
        for (int frame = 0; frame < kFrames; ++frame) {
            s = Vec3Dot(pos - base, along);
            if (s > hi) way = -1.0f;
            if (s < lo) way = 1.0f;
            const Vec3 move = (along * (way * cosine) - normal * sine) * speed;
            Vec3 end;
            if (capsule) {
                bsp.SweepCapsule(end, pos, move, r, height, slope, 0, 0, false);
            } else {
                bsp.SweepSphere(end, pos, move, r, slope, 0, 0, false);
            }
            const world::BspContacts* info = bsp.GetHitInfo();
            for (int k = 0; info && k < info->count; ++k) groundContacts += bsp.GetHitUserValue(k) == 1;
            commanded += speed;
            travelled += Vec3Length(end - pos);
            pos = end;
            for (const float o : {-0.5f * height, 0.5f * height}) {
                const float depth = YardDepth(pos + Vec3{0, o, 0}, r);
                if (depth > worst) worst = depth;
            }
        }
        const bool sank = !(worst <= kTolerance);
        // Without a slope limit a sweep never slides: such a walker stops at the wall.
        const bool held = slope > 0.0f && !(travelled >= 0.9f * commanded);
        if ((sank || held) && deep + stuck == 0) {
            first << "walker " << walker << " wall " << wall << " r " << r << " height " << height << " slope "
                  << slope << " " << degrees << " degrees at " << speed << " a frame: " << worst
                  << " deep at worst, travelled " << travelled << " of " << commanded << ", ends at (" << pos.x
                  << ", " << pos.y << ", " << pos.z << ")";
        }
        deep += sank;
        stuck += held;
    }
    EXPECT_EQ(deep, 0) << first.str();
    EXPECT_EQ(stuck, 0) << first.str();
    EXPECT_EQ(groundContacts, 0);
}

}  // namespace
