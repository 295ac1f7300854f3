/*
 * Tests of BSPTree. They cover reading collision-tree sections in each layout version, refusing
 * malformed sections, and answering ray casts and sphere sweeps as a test of every polygon would.
 * They also cover sliding along walls and ramps and consulting a collision owner. Sections are
 * built from polygon lists with CompileBsp and WriteBspSection and loaded through Load. Query
 * answers are compared with BspRayTestPolygon and BspSweepTestPolygon applied one polygon at a
 * time, or with a numeric search over PolygonDistance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/host/FlatTerrain.h"
#include "platform/host/ICollisionOwner.h"
#include "tests/support/world/BspFileWriter.h"
#include "tests/support/world/core/PolygonDistance.h"
#include "tests/support/world/LogCapture.h"
#include "tests/support/world/MeshFileWriter.h"
#include "world/core/BSPTree.h"
#include "world/core/IBSPTree.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::BspHold;
using world::BspNode;
using world::BspPolygon;
using world::BSPTree;

// The plane is computed by MakeBspPolygon from the vertices. The false flag marks a triangle.
BspPolygon Tri(Vec3 a, Vec3 b, Vec3 c, std::int32_t user = 0) {
    const Vec3 v[3] = {a, b, c};
    return MakeBspPolygon(v, false, user);
}
BspPolygon Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, std::int32_t user = 0) {
    const Vec3 v[4] = {a, b, c, d};
    return MakeBspPolygon(v, true, user);
}

// Succeeds only when Read consumes exactly the bytes written, so a short or long read counts as
// failure.
bool Load(BSPTree& tree, const BspTreeDesc& desc, std::uint32_t version = 0x10025) {
    const std::vector<std::uint8_t> bytes = WriteBspSection(desc, version);
    return tree.Read(bytes.data(), bytes.size(), version) == bytes.size();
}

// A room of six inward-facing quads, |x|, |y|, |z| <= h.
std::vector<BspPolygon> Room(float h) {
    std::vector<BspPolygon> p;
    // Corner i has x positive when bit 0 is set, y when bit 1 is set and z when bit 2 is set. For
    // example, index 5 is (h, -h, h).
    const Vec3 c[8] = {{-h, -h, -h}, {h, -h, -h}, {-h, h, -h}, {h, h, -h}, {-h, -h, h}, {h, -h, h}, {-h, h, h}, {h, h, h}};
    auto face = [&](int a, int b, int cc, int d, std::int32_t user) {
        BspPolygon q = Quad(c[a], c[b], c[cc], c[d], user);
        // A face whose normal points away from the centre (positive dot with one of its vertices)
        // is rebuilt with reversed winding, so all six faces point inward.
        if (Vec3Dot(q.plane.normal, q.vertices[0]) > 0.0f) q = Quad(c[d], c[cc], c[b], c[a], user);
        p.push_back(q);
    };
    // Each face carries its own user value from 1 to 6, so hits can be told apart.
    face(0, 1, 3, 2, 1), face(4, 5, 7, 6, 2), face(0, 4, 6, 2, 3), face(1, 5, 7, 3, 4), face(0, 1, 5, 4, 5),
        face(2, 3, 7, 6, 6);
    return p;
}

// --- layouts ---------------------------------------------------------------------------------

TEST(BSPTreeRead, EveryLayoutReadsBackWhatWasWritten) {
    std::vector<BspPolygon> polys = RandomBspScene(40, 10.0f, 1.0f, 7);
    // Each polygon is tagged with its index, so the read order can be checked polygon by polygon.
    for (std::size_t i = 0; i < polys.size(); ++i) polys[i].vertexValues[0] = float(i);
    const BspTreeDesc desc = CompileBsp(polys, 3);
    for (std::uint32_t v : {0x10000u, 0x10002u, 0x10003u, 0x10005u, 0x10006u, 0x10007u, 0x10021u, 0x10022u, 0x10025u}) {
        SCOPED_TRACE(v);
        BSPTree tree;
        ASSERT_TRUE(Load(tree, desc, v));
        ASSERT_EQ(tree.Polygons().size(), desc.polygons.size());
        EXPECT_TRUE(tree.HasTree());
        EXPECT_EQ(tree.Root(), desc.root);
        for (std::size_t i = 0; i < desc.polygons.size(); ++i) {
            const BspPolygon& a = tree.Polygons()[i];
            const BspPolygon& b = desc.polygons[i];
            EXPECT_EQ(a.flags, b.flags);
            // Layouts below 0x10003 store no user value, so those polygons read back 0.
            EXPECT_EQ(a.userValue, v < 0x10003 ? 0 : b.userValue);
            EXPECT_EQ(a.vertexValues[0], float(i));
            // Compares the last vertex, which is the fourth of a quad and the third of a triangle.
            EXPECT_EQ(a.vertices[a.VertexCount() - 1], b.vertices[b.VertexCount() - 1]);
            EXPECT_EQ(a.plane.normal, b.plane.normal);
            EXPECT_EQ(a.plane.d, b.plane.d);
            // Layouts that leave a word out start it as the empty polygon does.
            if (v >= 0x10006 && !a.IsQuad()) {
                EXPECT_FLOAT_EQ(a.vertexValues[3], 1.415f);
            }
        }
        for (std::size_t i = 0; i < desc.nodes.size(); ++i) {
            EXPECT_EQ(tree.Nodes()[i].polygon, desc.nodes[i].polygon);
            EXPECT_EQ(tree.Nodes()[i].negative, desc.nodes[i].negative);
            EXPECT_EQ(tree.Nodes()[i].positive, desc.nodes[i].positive);
        }
    }
}

TEST(BSPTreeRead, EmptySectionTakesFourBytes) {
    const std::uint8_t bytes[8] = {0, 0, 0, 0, 1, 2, 3, 4};
    BSPTree tree;
    // A zero polygon count ends the section, so the four trailing bytes are left unread.
    EXPECT_EQ(tree.Read(bytes, sizeof bytes, 0x10025), 4u);
    EXPECT_FALSE(tree.HasTree());
    EXPECT_TRUE(tree.Polygons().empty());
}

TEST(BSPTreeRead, PackedNodeWordsCarryOnlyTheChildrenTheyName) {
    BspTreeDesc desc;
    for (int i = 0; i < 6; ++i) desc.polygons.push_back(Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    const std::vector<std::uint8_t> head = WriteBspSection(desc, 0x10007);  // n, polygons, m = 0, root
    ByteWriter w;
    // Drops the last eight bytes, the zero node count and the root, so a hand-written node table
    // can replace them.
    w.Raw(head.data(), head.size() - 8);
    w.U32(10);
    // The first node's word reads back as polygon 5 and is followed by two child words, 7 and 9.
    w.U32(0xC0000005u), w.U32(7), w.U32(9);
    // Nine single words that read back as polygon 3 with no child words, so their children come
    // out as -1.
    for (int i = 1; i < 10; ++i) w.U32(3);
    w.U32(0);
    BSPTree tree;
    ASSERT_EQ(tree.Read(w.bytes.data(), w.Size(), 0x10007), w.Size());
    // 4 for the count, 12 for the first node, 9 × 4 for the rest and 4 for the root: the byte
    // count proves only the first node took child words.
    EXPECT_EQ(w.Size(), head.size() - 8 + 4 + 12 + 9 * 4 + 4);
    EXPECT_EQ(tree.Nodes()[0].polygon, 5);
    EXPECT_EQ(tree.Nodes()[0].negative, 7);
    EXPECT_EQ(tree.Nodes()[0].positive, 9);
    EXPECT_EQ(tree.Nodes()[1].polygon, 3);
    EXPECT_EQ(tree.Nodes()[1].negative, -1);
    EXPECT_EQ(tree.Nodes()[1].positive, -1);
}

TEST(BSPTreeRead, PlanesComeFromTheVerticesFromTheVariableLayoutOn) {
    // A quad whose first three vertices are collinear takes (2, 3, 0).
    BspPolygon q = Quad({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 2});
    // Vertices (2,0,0), (0,0,2) and (0,0,0) lie in y = 0, so the normal is ±y.
    EXPECT_NEAR(std::fabs(q.plane.normal.y), 1.0f, 1e-6f);
    // A stored plane of 0x10006 is overwritten.
    BspTreeDesc desc;
    desc.polygons.push_back(Tri({0, 1, 0}, {0, 1, 1}, {1, 1, 0}));
    const Plane computed = desc.polygons[0].plane;
    // A stored plane that disagrees with the vertices shows which layouts recompute it.
    desc.polygons[0].plane = Plane{{0.0f, 0.0f, 1.0f}, 42.0f};
    desc.nodes.push_back({0, -1, -1});
    desc.root = 0;
    BSPTree tree;
    ASSERT_TRUE(Load(tree, desc, 0x10006));
    EXPECT_EQ(tree.Polygons()[0].plane.normal, computed.normal);
    EXPECT_EQ(tree.Polygons()[0].plane.d, computed.d);
    // The 0x10005 layout keeps the stored plane, so d stays 42.
    ASSERT_TRUE(Load(tree, desc, 0x10005));
    EXPECT_EQ(tree.Polygons()[0].plane.d, 42.0f);
}

TEST(BSPTreeRead, BadSectionsAreRefusedAndLeaveTheTreeEmpty) {
    LogCapture log;
    BspTreeDesc good = CompileBsp(Room(5.0f), 1);
    auto bytesOf = [](const BspTreeDesc& d, std::uint32_t v) { return WriteBspSection(d, v); };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t version;
    };
    std::vector<Case> cases;
    auto withNode = [&](auto change) {
        BspTreeDesc d = good;
        change(d);
        return d;
    };
    // The room has six polygons, so index 6 is one past the end.
    cases.push_back({"polygon index", bytesOf(withNode([](BspTreeDesc& d) { d.nodes[0].polygon = 6; }), 0x10005), 0x10005});
    cases.push_back({"child index", bytesOf(withNode([](BspTreeDesc& d) { d.nodes[0].positive = 99; }), 0x10025), 0x10025});
    // A child other than -1 must not be negative.
    cases.push_back({"negative child", bytesOf(withNode([](BspTreeDesc& d) { d.nodes[1].negative = -5; }), 0x10005), 0x10005});
    cases.push_back({"root", bytesOf(withNode([](BspTreeDesc& d) { d.root = std::int32_t(d.nodes.size()); }), 0x10025), 0x10025});
    // The last node points back to the root, so the walk would never end.
    cases.push_back({"cycle", bytesOf(withNode([](BspTreeDesc& d) { d.nodes.back().positive = d.root; }), 0x10025), 0x10025});
    cases.push_back({"shared node", bytesOf(withNode([](BspTreeDesc& d) {
                         // A new root whose two children are both node 1 reaches that node twice.
                         d.nodes.push_back({0, 1, 1});
                         d.root = std::int32_t(d.nodes.size() - 1);
                     }), 0x10025), 0x10025});
    {
        ByteWriter w;
        // A huge polygon count with no polygon data behind it.
        w.U32(0xFFFFFFFFu);
        w.U32(0);
        cases.push_back({"polygon count", w.bytes, 0x10025});
    }
    {
        std::vector<std::uint8_t> b = bytesOf(good, 0x10003);
        // In the 0x10003 layout the node count follows a 4-byte count and 100 bytes per polygon.
        // For the six room faces that is byte 604.
        const std::size_t at = 4 + 100 * good.polygons.size();
        b[at] = b[at + 1] = b[at + 2] = b[at + 3] = 0xFF;
        cases.push_back({"node count", b, 0x10003});
    }
    const std::vector<std::uint8_t> full = bytesOf(good, 0x10025);
    // Every prefix shorter than the full section, from zero bytes up, must be refused.
    for (std::size_t cut = 0; cut < full.size(); ++cut)
        cases.push_back({"truncated", std::vector<std::uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(cut)), 0x10025});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BSPTree tree;
        // A good tree is loaded first, so the test proves a failed read also clears what was
        // already held.
        ASSERT_TRUE(Load(tree, good));
        log.Clear();
        EXPECT_EQ(tree.Read(c.bytes.data(), c.bytes.size(), c.version), 0u);
        EXPECT_FALSE(tree.HasTree());
        EXPECT_TRUE(tree.Polygons().empty());
        EXPECT_TRUE(tree.Nodes().empty());
        EXPECT_TRUE(log.Contains("Failed to read the collision tree")) << log.Joined();
    }
}

TEST(BSPTreeRead, DeepChainIsWalkedWithoutRecursion) {
    // 100000 nodes over one floor, each the positive child of the one before.
    BspTreeDesc desc;
    desc.polygons.push_back(Quad({-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}, 4));
    const std::int32_t n = 100000;
    // Node i's positive child is i + 1 and the last node has none, giving a chain 100000 deep.
    for (std::int32_t i = 0; i < n; ++i) desc.nodes.push_back({0, -1, i + 1 < n ? i + 1 : -1});
    desc.root = 0;
    BSPTree tree;
    ASSERT_TRUE(Load(tree, desc));
    float t = 0.0f;
    // Falling 10 from y = 5, the ray meets the floor at y = 0 halfway, t = 0.5.
    ASSERT_TRUE(tree.RayCast(Ray{{1, 5, 1}, {0, -10, 0}}, &t, 0, 0, false));
    EXPECT_FLOAT_EQ(t, 0.5f);
    Vec3 end;
    EXPECT_TRUE(tree.SweepSphere(end, {1, 5, 1}, {0, -10, 0}, 1.0f, 0.0f, 0, 0, false));
    // A sphere of radius 1 stops with its centre 1 above the floor.
    EXPECT_NEAR(end.y, 1.0f, 1e-4f);
}

// --- queries against brute force -------------------------------------------------------------

bool Filtered(const BspPolygon& p, std::uint32_t value, std::uint32_t mask) {
    // A zero mask filters nothing. Otherwise a polygon is left out when its masked user value
    // equals the masked value. For example, with mask 3 and value 2, user value 6 is left out and
    // 5 is kept.
    return mask != 0 && (std::uint32_t(p.userValue) & mask) == (value & mask);
}

TEST(BSPTreeQuery, RaysAgreeWithTestingEveryPolygon) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-12.0f, 12.0f);
    int hits = 0;
    for (std::uint32_t scene = 0; scene < 4; ++scene) {
        const BspTreeDesc desc = CompileBsp(RandomBspScene(400, 10.0f, 1.5f, 100 + scene), scene);
        BSPTree tree;
        ASSERT_TRUE(Load(tree, desc));
        for (int k = 0; k < 1500; ++k) {
            const Ray ray{{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}};
            // Every third ray filters with mask 3 against a value that cycles from 0 to 3.
            const std::uint32_t mask = k % 3 == 0 ? 3u : 0u, value = std::uint32_t(k % 4);
            float expect = 1.0f;
            bool any = false;
            for (const BspPolygon& p : tree.Polygons()) {
                float t = 0.0f;
                // expect starts at 1, the ray's end, and is passed as the bound to each polygon
                // test, so it ends as the nearest accepted hit.
                if (!Filtered(p, value, mask) && world::BspRayTestPolygon(p, ray, expect, t)) expect = t, any = true;
            }
            float t = -1.0f;
            const bool hit = tree.RayCast(ray, &t, value, mask, false);
            ASSERT_EQ(hit, any) << k;
            if (!hit) {
                EXPECT_EQ(tree.GetHitInfo(), nullptr);
                continue;
            }
            ++hits;
            // Exact equality: the tree must reach the same float as the per-polygon test.
            EXPECT_EQ(t, expect);
            const world::BspContacts* info = tree.GetHitInfo();
            ASSERT_NE(info, nullptr);
            ASSERT_EQ(info->count, 1);
            const BspPolygon& p = tree.Polygons()[std::size_t(info->polygon[0])];
            float own = 0.0f;
            EXPECT_TRUE(world::BspRayTestPolygon(p, ray, 1.0f, own) && own == t);
            EXPECT_FALSE(Filtered(p, value, mask));
            EXPECT_EQ(tree.GetHitUserValue(0), p.userValue);
            EXPECT_EQ(*tree.GetHitNormal(0), p.plane.normal);
            // Marks set on polygons during a query must all be cleared afterwards.
            for (const BspPolygon& q : tree.Polygons()) EXPECT_EQ(q.flags & BspPolygon::kMarks, 0u);
        }
    }
    // Enough hits are required for the agreement to mean something.
    EXPECT_GT(hits, 500);
}

// Rays of any length at a shallow angle to a wall meet it where they cross it: whether a ray
// goes into a polygon is judged by its angle, not by how far it goes in.
TEST(BSPTreeQuery, RaysAtAShallowAngleMeetAWallWhateverTheirLength) {
    BSPTree tree;
    ASSERT_TRUE(Load(tree, CompileBsp({Quad({-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, 3)}, 1)));
    ASSERT_EQ(tree.Polygons()[0].plane.normal, (Vec3{0, 0, 1}));
    world::IBSPTree& bsp = tree;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Log-uniform sampling between a and b, so each power of ten is drawn equally often. From 1e-3
    // to 100 that is five decades.
    auto logIn = [&](float a, float b) { return std::exp(std::log(a) + (std::log(b) - std::log(a)) * unit(rng)); };
    for (int k = 0; k < 400; ++k) {
        const float length = logIn(1e-3f, 100.0f), degrees = logIn(1e-3f, 1.0f);
        const float sine = std::sin(degrees * 3.1415927f / 180.0f), cosine = std::cos(degrees * 3.1415927f / 180.0f);
        const float at = 0.1f + 0.8f * unit(rng);
        // The wall is z = 0 with normal +z. The ray runs along +x while dipping toward -z by the
        // sine of the angle.
        const Vec3 direction = Vec3{cosine, 0, -sine} * length;
        // Start so that the crossing falls on the wall at the fraction 'at' of the ray.
        const float x = -4.0f + 8.0f * unit(rng);
        // The origin's z is sine × length × at. The ray therefore reaches z = 0, at x, exactly at
        // fraction at.
        const Vec3 origin{x - direction.x * at, 0.0f, -direction.z * at};
        float t = -1.0f;
        ASSERT_TRUE(bsp.RayCast(Ray{origin, direction}, &t, 0, 0, false))
            << k << ": " << length << " long at " << degrees << " degrees";
        EXPECT_NEAR(t, at, 1e-3f) << k;
        EXPECT_EQ(bsp.GetHitUserValue(0), 3);
    }
}

TEST(BSPTreeQuery, StraightSweepsAgreeWithTestingEveryPolygon) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-12.0f, 12.0f), m(-4.0f, 4.0f);
    int hits = 0;
    for (std::uint32_t scene = 0; scene < 3; ++scene) {
        const BspTreeDesc desc = CompileBsp(RandomBspScene(300, 10.0f, 1.5f, 200 + scene), scene);
        BSPTree tree;
        ASSERT_TRUE(Load(tree, desc));
        for (int k = 0; k < 1000; ++k) {
            const Vec3 start{u(rng), u(rng), u(rng)}, move{m(rng), m(rng), m(rng)};
            const float r = 0.2f + 0.1f * float(k % 5);
            const std::uint32_t mask = k % 4 == 0 ? 1u : 0u;
            BspHold hold;
            for (std::size_t i = 0; i < tree.Polygons().size(); ++i) {
                const BspPolygon& p = tree.Polygons()[i];
                if (Filtered(p, 0, mask)) continue;
                // Only polygons that the move brings the centre closer to are tested, matching the
                // tree's own choice.
                if (!(p.plane.DistanceTo(start + move) < p.plane.DistanceTo(start))) continue;
                world::BspSweepTestPolygon(p, std::int32_t(i), Ray{start, move}, r, hold);
            }
            Vec3 end;
            const bool hit = tree.SweepSphere(end, start, move, r, 0.0f, 0, mask, false);
            ASSERT_EQ(hit, hold.polygon != -1) << k;
            if (!hit) {
                // Without a hit the sphere completes the whole move.
                EXPECT_EQ(end, start + move);
                continue;
            }
            ++hits;
            const world::BspContacts* info = tree.GetHitInfo();
            ASSERT_NE(info, nullptr);
            // The contact position is the start moved by the nearest hit fraction.
            EXPECT_EQ(info->position, start + move * hold.t);
            EXPECT_EQ(end, info->position);
            BspHold own;
            const std::size_t hitIndex = std::size_t(info->polygon[0]);
            world::BspSweepTestPolygon(tree.Polygons()[hitIndex], info->polygon[0], Ray{start, move}, r, own);
            EXPECT_EQ(own.t, hold.t);
            ASSERT_NE(tree.GetNearestHitVertex(), nullptr);
        }
    }
    EXPECT_GT(hits, 300);
}

TEST(BSPTreeQuery, OnePolygonSweepMeetsTheFirstTouch) {
    // Face, edge and corner approaches to a triangle and a quad, against a search along the path
    // for where the distance first reaches r.
    const BspPolygon shapes[2] = {Tri({0, 0, 0}, {0, 0, 2}, {2, 0, 0}, 1),
                                  Quad({0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, 2)};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.5f, 3.5f), h(0.8f, 2.5f);
    int faces = 0, edges = 0;
    for (const BspPolygon& poly : shapes) {
        for (int k = 0; k < 2000; ++k) {
            const float r = 0.5f;
            const Vec3 start{u(rng), h(rng), u(rng)}, aim{u(rng), 0.0f, u(rng)};
            // The path overshoots its aim by 30%, so it can cross or pass the polygon.
            const Vec3 move = (aim - start) * 1.3f;
            // Starts already within the radius, with a 1% margin, are skipped.
            if (PolygonDistance(poly, start) <= r * 1.01f) continue;
            float first = -1.0f, nearest = 1e30f;
            const int steps = 1000;
            // 1000 coarse steps find the first step within r, then 30 halvings narrow it to about
            // 1e-12 of the path.
            for (int s = 1; s <= steps && first < 0.0f; ++s) {
                float t = float(s) / steps;
                const float d = PolygonDistance(poly, start + move * t);
                nearest = std::min(nearest, d);
                if (d <= r) {
                    float lo = float(s - 1) / steps, hi = t;
                    for (int b = 0; b < 30; ++b) {
                        const float mid = 0.5f * (lo + hi);
                        (PolygonDistance(poly, start + move * mid) <= r ? hi : lo) = mid;
                    }
                    first = hi;
                }
            }
            BspHold hold;
            const int code = world::BspSweepTestPolygon(poly, 0, Ray{start, move}, r, hold);
            // Paths that only graze the sphere's reach are left out: the search's steps may miss them.
            if (first < 0.0f && nearest < r + 0.02f) continue;
            // When the search finds no touch, or one only at the very end, the sweep may report a
            // hit only at t ≥ 0.99.
            if (first < 0.0f || first >= 0.999f) {
                if (code) {
                    EXPECT_GE(hold.t, 0.99f) << k;
                }
                continue;
            }
            ASSERT_NE(code, 0) << k << " first " << first;
            EXPECT_NEAR(hold.t, first, 2e-3f) << k;
            (code == 1 ? faces : edges)++;
        }
    }
    // Both kinds of approach must occur often enough to be tested.
    EXPECT_GT(faces, 200);
    EXPECT_GT(edges, 200);
}

// --- sliding ---------------------------------------------------------------------------------

TEST(BSPTreeSlide, SpheresAndCapsulesStayInsideAClosedRoom) {
    const float h = 5.0f;
    BSPTree tree;
    ASSERT_TRUE(Load(tree, CompileBsp(Room(h), 2)));
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f), m(-12.0f, 12.0f);
    for (int k = 0; k < 2000; ++k) {
        const float r = 0.5f;
        const bool capsule = k % 2 == 1;
        Vec3 pos{u(rng), u(rng), u(rng)};
        for (int step = 0; step < 5; ++step) {
            const Vec3 move{m(rng), m(rng), m(rng)};
            Vec3 end;
            if (capsule) tree.SweepCapsule(end, pos, move, r, 2.0f, 45.0f, 0, 0, false);
            else tree.SweepSphere(end, pos, move, r, 45.0f, 0, 0, false);
            // The test expects the capsule's centre to stay a further 1 from the floor and
            // ceiling.
            const float ymargin = capsule ? 1.0f : 0.0f;
            ASSERT_LT(std::fabs(end.x), h) << k;
            ASSERT_LT(std::fabs(end.y), h - ymargin) << k;
            ASSERT_LT(std::fabs(end.z), h) << k;
            // Sliding turns the movement; it never lengthens it.
            ASSERT_LE(Vec3Length(end - pos), Vec3Length(move) * 1.001f + 1e-3f) << k;
            pos = end;
        }
    }
}

TEST(BSPTreeSlide, RampsBelowTheSlopeLimitAreClimbed) {
    for (const float degrees : {20.0f, 60.0f}) {
        SCOPED_TRACE(degrees);
        // A ramp rising along +x from x = 0.
        const float s = std::tan(degrees * 3.1415927f / 180.0f);
        // A flat floor at y = 0 for x < 0, then a ramp rising to 10 × tan(angle) at x = 10.
        std::vector<BspPolygon> polys{Quad({-10, 0, -10}, {-10, 0, 10}, {0, 0, 10}, {0, 0, -10}),
                                      Quad({0, 0, -10}, {0, 0, 10}, {10, 10 * s, 10}, {10, 10 * s, -10})};
        BSPTree tree;
        ASSERT_TRUE(Load(tree, CompileBsp(polys, 1)));
        Vec3 end;
        // A sphere resting on the floor pushed 6 along +x with a 45-degree slope limit.
        EXPECT_TRUE(tree.SweepSphere(end, {-2, 0.5f, 0}, {6, 0, 0}, 0.5f, 45.0f, 0, 0, false));
        // 20 degrees is under the limit, so the sphere climbs. At 60 degrees it stays before the
        // ramp's foot.
        if (degrees < 45.0f) {
            EXPECT_GT(end.y, 0.6f);
            EXPECT_GT(end.x, 0.5f);
        } else {
            EXPECT_LT(end.x, 0.5f);
        }
        // Without a slope limit the first contact ends the move.
        EXPECT_TRUE(tree.SweepSphere(end, {-2, 0.5f, 0}, {6, 0, 0}, 0.5f, 0.0f, 0, 0, false));
        EXPECT_EQ(tree.GetHitInfo()->count, 1);
    }
}

TEST(BSPTreeSlide, ACornerGivesThreeContacts) {
    BSPTree tree;
    ASSERT_TRUE(Load(tree, CompileBsp(Room(5.0f), 4)));
    Vec3 end;
    // Moving toward the room's (+x, -y, +z) corner with radius 1, the centre ends at h - r = 4
    // from each of the three walls.
    ASSERT_TRUE(tree.SweepSphere(end, {0, 0, 0}, {20, -15, 18}, 1.0f, 80.0f, 0, 0, false));
    const world::BspContacts* info = tree.GetHitInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->count, 3);
    // Slot 3 is beyond the three contacts, so it answers 0 and null.
    EXPECT_EQ(tree.GetHitUserValue(3), 0);
    EXPECT_EQ(tree.GetHitNormal(3), nullptr);
    EXPECT_NEAR(end.x, 4.0f, 1e-3f);
    EXPECT_NEAR(end.y, -4.0f, 1e-3f);
    EXPECT_NEAR(end.z, 4.0f, 1e-3f);
}

TEST(BSPTreeSlide, ZeroMovementMakesNoContactAndNoNaN) {
    BSPTree tree;
    ASSERT_TRUE(Load(tree, CompileBsp(Room(5.0f), 4)));
    Vec3 end;
    EXPECT_FALSE(tree.SweepSphere(end, {0, 0, 0}, {0, 0, 0}, 1.0f, 45.0f, 0, 0, false));
    // With no movement the end is the start, the origin.
    EXPECT_EQ(end, Vec3{});
    // Resting against a wall, pushing into it.
    tree.SweepSphere(end, {3.5f, 0, 0}, {1e-9f, 0, 0}, 1.0f, 45.0f, 0, 0, false);
    EXPECT_TRUE(std::isfinite(end.x) && std::isfinite(tree.GetSlideVector().x));
}

// An owner with a floor at y = 0 that counts what it hears.
struct FloorOwner final : render::ICollisionOwner {
    bool SweepTest(const float p[3], const float d[3], std::uint32_t, std::uint32_t, render::CollisionHit& hit) override {
        // Only downward moves starting at or above the floor can meet it.
        if (!(d[1] < 0.0f) || p[1] < 0.0f) return false;
        // For example, p.y = 3 and d.y = -4 give t = 0.75.
        const float t = -p[1] / d[1];
        // Only a contact nearer than the best so far replaces it.
        if (!(t < hit.t)) return false;
        hit.t = t;
        hit.normal[1] = 1.0f;
        hit.value = 77;
        return true;
    }
    bool RayTest(const float p[3], const float d[3], std::uint32_t a, std::uint32_t b, render::CollisionHit& hit) override {
        return SweepTest(p, d, a, b, hit);
    }
    void OnContact(int slot, int kind) override { notices.push_back({slot, kind}); }
    std::vector<std::pair<int, int>> notices;
};

TEST(BSPTreeOwner, OwnerContactsAreRaisedByTheRadiusAndReported) {
    BSPTree tree;
    ASSERT_TRUE(Load(tree, CompileBsp({Quad({4, -5, -5}, {4, -5, 5}, {4, 5, 5}, {4, 5, -5}, 9)}, 1)));
    // The wall at x = 4 faces -x, toward the sphere's start.
    ASSERT_LT(tree.Polygons()[0].plane.normal.x, 0.0f);
    FloorOwner owner;
    tree.SetOwner(&owner);
    Vec3 end;
    ASSERT_TRUE(tree.SweepSphere(end, {0, 3, 0}, {0, -4, 0}, 1.0f, 0.0f, 0, 0, true));
    EXPECT_EQ(tree.GetHitInfo()->polygon[0], world::kBspOwnerContact);
    EXPECT_EQ(tree.GetHitUserValue(0), 77);
    // The owner's floor contact is raised by the radius, so the centre stops at y = 1.
    EXPECT_NEAR(end.y, 1.0f, 1e-5f);
    EXPECT_EQ(tree.GetNearestHitVertex(), nullptr);
    // Sliding along the floor into the wall: an owner contact, then a polygon one.
    ASSERT_TRUE(tree.SweepSphere(end, {0, 3, 0}, {6, -4, 0}, 1.0f, 80.0f, 0, 0, true));
    const world::BspContacts* info = tree.GetHitInfo();
    ASSERT_GE(info->count, 2);
    EXPECT_EQ(info->polygon[0], world::kBspOwnerContact);
    EXPECT_EQ(info->polygon[1], 0);
    EXPECT_EQ(tree.GetHitUserValue(1), 9);
    // The slide along the floor ends one radius before the wall at x = 4.
    EXPECT_NEAR(end.x, 3.0f, 1e-4f);
    ASSERT_GE(owner.notices.size(), 3u);
    EXPECT_EQ(owner.notices[0], (std::pair<int, int>{0, 1}));
    EXPECT_EQ(owner.notices[1], (std::pair<int, int>{0, 1}));
    EXPECT_EQ(owner.notices[2], (std::pair<int, int>{1, 0}));
    // Without the owner test only polygons count.
    EXPECT_FALSE(tree.SweepSphere(end, {0, 3, 0}, {0, -4, 0}, 1.0f, 0.0f, 0, 0, false));
    float t = 0.0f;
    ASSERT_TRUE(tree.RayCast(Ray{{0, 3, 0}, {0, -6, 0}}, &t, 0, 0, true));
    // A drop of 6 from y = 3 reaches the owner's floor at y = 0 halfway.
    EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(BSPTreeOwner, TheReferenceTerrainIsAnOwner) {
    std::unique_ptr<host::FlatTerrain> ground = host::FlatTerrain::Parse("flat 10 2");
    ASSERT_NE(ground, nullptr);
    ground->contactValue = 5;
    // A tree with no polygons, so only the owner can answer.
    BSPTree tree;  // no polygons: the owner alone answers
    tree.SetOwner(ground.get());
    Vec3 end;
    ASSERT_TRUE(tree.SweepCapsule(end, {1, 6, 1}, {0, -8, 0}, 0.5f, 2.0f, 0.0f, 0, 0, true));
    EXPECT_NEAR(end.y, 3.5f, 1e-5f);  // the lower sphere rests on the ground
    EXPECT_EQ(tree.GetHitInfo()->polygon[0], world::kBspOwnerContact);
    EXPECT_EQ(ground->calls.back(), "OnContact(0,1)");
    float t = 0.0f;
    ASSERT_TRUE(tree.RayCast(Ray{{1, 6, 1}, {0, -8, 0}}, &t, 0, 0, true));
    EXPECT_FLOAT_EQ(t, 0.5f);
    // Off the square nothing is hit.
    EXPECT_FALSE(tree.RayCast(Ray{{11, 6, 1}, {0, -8, 0}}, &t, 0, 0, true));
    // Moving up, away from the ground, meets nothing.
    EXPECT_FALSE(tree.SweepSphere(end, {1, 6, 1}, {0, 8, 0}, 0.5f, 0.0f, 0, 0, true));
}

}  // namespace
