/*
 * Tests PolyTree, which builds a tree of boxes over an indexed triangle mesh and answers Pick by
 * writing the positions of each triangle whose bounding box overlaps a query box. The helpers
 * build random meshes and a plain answer: TriBox gives a triangle's box, Overlap is a strict
 * overlap test, and ExpectPicksLikeEveryBox compares the tree's sorted output with what testing
 * every box yields. Further tests cover triangles outside the given root box, sets kept in the
 * root, refused inputs, the output limit, the order of output, and picks from several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/world/LogCapture.h"
#include "world/core/PolyTree.h"

namespace {

using namespace quor;
using namespace quor::test;

struct Mesh {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    // The bounds start inverted at ±1e30 so that the first position sets both; Centre and Half
    // then give the root box passed to Build.
    Vec3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    std::uint32_t Triangles() const { return std::uint32_t(indices.size() / 3); }
    std::uint32_t Vertices() const { return std::uint32_t(positions.size() / 3); }
    Vec3 Centre() const { return (min + max) * 0.5f; }
    Vec3 Half() const { return (max - min) * 0.5f; }
};

// Small random triangles over shared vertices, positions on a coarse grid so that faces touch.
Mesh RandomMesh(std::uint32_t triangles, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grid(-200, 200), step(-3, 3);
    Mesh m;
    // Indices are 16-bit, so the vertices are capped at 65535. For 65535 triangles that leaves
    // 21845 vertex triples, and the triangles past them reuse a random triple.
    const std::uint32_t vertices = std::min<std::uint32_t>(65535, triangles * 3);
    for (std::uint32_t t = 0; t < vertices / 3; ++t) {
        const int x = grid(rng), y = grid(rng), z = grid(rng);
        for (int k = 0; k < 3; ++k) {
            // Corners sit on a 0.25 grid within -50..50, jittered by at most 0.75, so positions
            // often coincide and faces touch; the queries below are centred in the same span.
            const float p[3] = {float(x + step(rng)) * 0.25f, float(y + step(rng)) * 0.25f, float(z + step(rng)) * 0.25f};
            for (int a = 0; a < 3; ++a) {
                m.positions.push_back(p[a]);
                m.min[a] = std::min(m.min[a], p[a]);
                m.max[a] = std::max(m.max[a], p[a]);
            }
        }
    }
    std::uniform_int_distribution<std::uint32_t> any(0, vertices / 3 - 1);
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const std::uint32_t base = 3 * (t < vertices / 3 ? t : any(rng));
        for (int k = 0; k < 3; ++k) m.indices.push_back(std::uint16_t(base + std::uint32_t(k)));
    }
    return m;
}

PolyTreeBox TriBox(const Mesh& m, std::uint32_t t) {
    PolyTreeBox b;
    for (int a = 0; a < 3; ++a) {
        b.min[a] = 1e30f, b.max[a] = -1e30f;
        for (int k = 0; k < 3; ++k) {
            const float v = m.positions[3 * m.indices[3 * t + std::uint32_t(k)] + std::uint32_t(a)];
            b.min[a] = std::min(b.min[a], v), b.max[a] = std::max(b.max[a], v);
        }
    }
    return b;
}

// Both comparisons are strict, so boxes that only touch on a face do not overlap, matching what
// the one-triangle pick in EdgeCasesOfBuildAndPick expects.
bool Overlap(const PolyTreeBox& a, const PolyTreeBox& q) {
    for (int k = 0; k < 3; ++k)
        if (!(a.min[k] < q.max[k] && a.max[k] > q.min[k])) return false;
    return true;
}

using Triangle = std::array<float, 9>;

// The triangles a pick wrote, as sorted vertex-position triples.
std::vector<Triangle> Written(const std::vector<float>& out, int count) {
    // count is in positions, three per triangle. Sorting makes the comparison blind to the order
    // Pick wrote them in.
    std::vector<Triangle> s(std::size_t(count / 3));
    for (std::size_t i = 0; i < s.size(); ++i) std::copy_n(out.begin() + std::ptrdiff_t(9 * i), 9, s[i].begin());
    std::sort(s.begin(), s.end());
    return s;
}

// Random query boxes pick what testing every triangle's box picks.
void ExpectPicksLikeEveryBox(const PolyTree& tree, const PolyTree::Result* r, const Mesh& m, std::mt19937& rng,
                             int queries) {
    std::uniform_real_distribution<float> c(-50.0f, 50.0f), h(0.0f, 12.0f);
    const std::uint32_t count = m.Triangles();
    // Each triangle's box and positions once: the plain reading tests them against every query.
    std::vector<PolyTreeBox> boxes(count);
    std::vector<Triangle> triangles(count);
    for (std::uint32_t t = 0; t < count; ++t) {
        boxes[t] = TriBox(m, t);
        for (int v = 0; v < 3; ++v)
            for (int a = 0; a < 3; ++a)
                triangles[t][std::size_t(3 * v + a)] = m.positions[3 * m.indices[3 * t + std::uint32_t(v)] + std::uint32_t(a)];
    }
    // The buffer has room for every triangle plus one more, since an output exactly as large as
    // the answer is refused with -1.
    std::vector<float> out(3 * 3 * std::size_t(count) + 9);
    std::vector<Triangle> expect;
    for (int k = 0; k < queries; ++k) {
        const float cx = c(rng), cy = c(rng), cz = c(rng), hx = h(rng), hy = h(rng), hz = h(rng);
        // The brace list gives the upper corner first and then the lower, so this box spans the
        // centre ± the half sizes.
        const PolyTreeBox q{{cx + hx, cy + hy, cz + hz}, {cx - hx, cy - hy, cz - hz}};
        expect.clear();
        for (std::uint32_t t = 0; t < count; ++t)
            if (Overlap(boxes[t], q)) expect.push_back(triangles[t]);
        std::sort(expect.begin(), expect.end());
        const int n = tree.Pick(r, q, out.data(), int(out.size() / 3));
        // Pick returns a count of positions, three for each triangle.
        ASSERT_EQ(n, int(expect.size() * 3)) << k;
        EXPECT_EQ(Written(out, n), expect);
    }
}

TEST(PolyTree, PicksTheSameTrianglesAsTestingEveryBox) {
    std::mt19937 rng(4);
    // 65535 is the most triangles a mesh can have here; each count also seeds its own mesh.
    for (std::uint32_t count : {1u, 37u, 5000u, 65535u}) {
        SCOPED_TRACE(count);
        const Mesh m = RandomMesh(count, count);
        PolyTree tree;
        const PolyTree::Result* r = tree.Build(m.Centre(), m.Half(), m.indices.data(), m.positions.data(), m.Triangles(),
                                               m.Vertices(), 16);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->triangleCount, count);
        ExpectPicksLikeEveryBox(tree, r, m, rng, 200);
    }
}

// A mesh's stored bounds may be narrower than its collision triangles, or off to one side of
// them: every triangle is still found.
TEST(PolyTree, TrianglesOutsideTheGivenRootBoxAreFound) {
    std::mt19937 rng(8);
    for (std::uint32_t count : {37u, 5000u}) {
        const Mesh m = RandomMesh(count, count + 1);
        struct Root {
            Vec3 centre, half;
        };
        // Each root misses triangles differently: one is half the mesh's size, one is small and
        // shifted 30 along x, and one has zero size at the origin.
        const Root roots[] = {{m.Centre(), m.Half() * 0.5f}, {m.Centre() + Vec3{30, 0, 0}, {5, 5, 5}}, {Vec3{}, Vec3{}}};
        for (const Root& root : roots) {
            SCOPED_TRACE(testing::Message() << count << " root " << root.centre.x << " half " << root.half.x);
            PolyTree tree;
            const PolyTree::Result* r = tree.Build(root.centre, root.half, m.indices.data(), m.positions.data(),
                                                   m.Triangles(), m.Vertices(), 16);
            ASSERT_NE(r, nullptr);
            ExpectPicksLikeEveryBox(tree, r, m, rng, 100);
        }
    }
}

TEST(PolyTree, TheBuildKeepsSmallAndStraddlingSetsInTheRoot) {
    LogCapture log;
    const Mesh small = RandomMesh(10, 1);
    PolyTree tree;
    ASSERT_NE(tree.Build(small.Centre(), small.Half(), small.indices.data(), small.positions.data(), 10, small.Vertices(), 16),
              nullptr);
    // With 16 as the last argument, ten triangles stay in the single root node.
    ASSERT_EQ(tree.Nodes().size(), 1u);
    EXPECT_EQ(tree.Nodes()[0]->triangles.size(), 10u);
    EXPECT_TRUE(log.Contains("Create polytree for 10 triangles, ")) << log.Joined();
    // The timer made during the build must be gone once it ends.
    EXPECT_EQ(log.bound.host.utils.timersLive.load(), 0);
    EXPECT_GE(log.bound.host.utils.timersMade.load(), 1);
    // Forty triangles all crossing x = 0, the largest extent of the root.
    Mesh cross;
    for (int i = 0; i < 40; ++i) {
        const float y = float(i) * 0.1f;
        // Each triangle runs from x = -5 to 5 at its own height y, so all of them cross the middle
        // of the root box along x, its widest side.
        for (float v : {-5.0f, y, 0.0f, 5.0f, y, 0.0f, 0.0f, y + 0.05f, 0.0f}) cross.positions.push_back(v);
        for (int k = 0; k < 3; ++k) cross.indices.push_back(std::uint16_t(3 * i + k));
    }
    ASSERT_NE(tree.Build({0, 2, 0}, {5, 2, 1}, cross.indices.data(), cross.positions.data(), 40, 120, 4), nullptr);
    ASSERT_EQ(tree.Nodes().size(), 1u);
    EXPECT_EQ(tree.Nodes()[0]->triangles.size(), 40u);
}

TEST(PolyTree, EdgeCasesOfBuildAndPick) {
    const Mesh m = RandomMesh(100, 2);
    PolyTree tree;
    // Refused inputs.
    EXPECT_EQ(tree.Build(m.Centre(), m.Half(), nullptr, m.positions.data(), 100, m.Vertices(), 4), nullptr);
    EXPECT_EQ(tree.Build(m.Centre(), m.Half(), m.indices.data(), nullptr, 100, m.Vertices(), 4), nullptr);
    EXPECT_EQ(tree.Build(m.Centre(), m.Half(), m.indices.data(), m.positions.data(), 0, m.Vertices(), 4), nullptr);
    EXPECT_EQ(tree.Build(m.Centre(), m.Half(), m.indices.data(), m.positions.data(), 100, m.Vertices(), 0), nullptr);
    {
        LogCapture log;
        // One vertex fewer than the indices reference must fail, and the failure is logged.
        EXPECT_EQ(tree.Build(m.Centre(), m.Half(), m.indices.data(), m.positions.data(), 100, m.Vertices() - 1, 4),
                  nullptr);
        EXPECT_TRUE(log.Contains("Failed to create polytree")) << log.Joined();
    }
    // One triangle: a box touching its box on a face selects nothing; an output of exactly its
    // three positions answers -1.
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
    const std::uint16_t idx[3] = {0, 1, 2};
    // The triangle's box is the unit cube from 0 to 1 on every axis.
    const PolyTree::Result* r = tree.Build({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, idx, tri, 1, 3, 4);
    ASSERT_NE(r, nullptr);
    float out[12] = {};
    // This query starts at x = 1, where the triangle's box ends, so it only touches.
    EXPECT_EQ(tree.Pick(r, PolyTreeBox{{3, 3, 3}, {1, -1, -1}}, out, 4), 0);
    EXPECT_EQ(tree.Pick(r, PolyTreeBox{{3, 3, 3}, {0.5f, -1, -1}}, out, 4), 3);
    // Index 3 is the x of the second vertex, (1, 0, 0).
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(tree.Pick(r, PolyTreeBox{{3, 3, 3}, {0.5f, -1, -1}}, out, 3), -1);
    tree.Clear();
    EXPECT_TRUE(tree.Nodes().empty());
}

// A pick writes a node's own triangles, then those under its child A, then those under its
// child B: the order a walk from the root meets them.
TEST(PolyTree, PickWritesTrianglesInTheOrderOfTheTree) {
    // Triangle 0 lies left of x = 0 (child A), 1 right of it (child B), 2 straddles it (root).
    const float positions[27] = {-9, 0, 0, -8, 0, 0, -9, 1, 0,   //
                                 8, 0, 0, 9, 0, 0, 8, 1, 0,      //
                                 -1, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::uint16_t indices[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    PolyTree tree;
    // With 1 as the last argument the root splits once at x = 0 into two children, giving three
    // nodes.
    const PolyTree::Result* r = tree.Build({0, 0.5f, 0}, {9, 0.5f, 0.5f}, indices, positions, 3, 9, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(tree.Nodes().size(), 3u);
    float out[27] = {};
    // The query covers all three triangles: nine positions.
    ASSERT_EQ(tree.Pick(r, PolyTreeBox{{10, 2, 1}, {-10, -1, -1}}, out, 10), 9);
    EXPECT_EQ(out[0], -1.0f) << "the root's own triangle first";
    EXPECT_EQ(out[9], -9.0f) << "then child A's";
    EXPECT_EQ(out[18], 8.0f) << "then child B's";
}

TEST(PolyTree, ThreadsPickingAtOnceGetTheirOwnAnswers) {
    const Mesh m = RandomMesh(3000, 8);
    PolyTree tree;
    const PolyTree::Result* r =
        tree.Build(m.Centre(), m.Half(), m.indices.data(), m.positions.data(), m.Triangles(), m.Vertices(), 8);
    ASSERT_NE(r, nullptr);
    const PolyTreeBox boxes[2] = {{{10, 10, 10}, {-30, -30, -30}}, {{40, 40, 40}, {0, 0, 0}}};
    int expect[2];
    std::vector<float> out(9 * 3000);
    // The expected counts for both boxes are taken on this thread before any other thread starts.
    for (int i = 0; i < 2; ++i) expect[i] = tree.Pick(r, boxes[i], out.data(), 3 * 3001);
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            std::vector<float> mine(9 * 3000);
            // Each thread writes into its own buffer and alternates between the two boxes by its
            // index; any count that differs from the single-thread answer is tallied as bad.
            for (int k = 0; k < 50; ++k) bad[std::size_t(i)] += tree.Pick(r, boxes[i % 2], mine.data(), 3 * 3001) != expect[i % 2];
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace
