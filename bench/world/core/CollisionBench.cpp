// Collision queries through the tree against the loop over every polygon with the same
// per-polygon test ("ref"), at 10^4 and 10^5 triangles in a 200-unit cube: rays and sphere
// sweeps of 1% of the scene ("BspShortRay", "BspShortSweep") and rays across it
// ("BspLongRay", reported only). Triangle-tree picks of a box 1% of the mesh's size against
// testing every triangle box ("PolyPick").
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/world/BspFileWriter.h"
#include "world/core/BSPTree.h"
#include "world/core/PolyTree.h"

namespace {

using namespace quor;
using world::BspPolygon;
using world::BSPTree;

// Half the side of the cube: scene polygons, ray origins and pick queries are drawn from -100 to
// 100 on each axis.
constexpr float kHalf = 100.0f;

// Builds the tree for n polygons once, on first use, and keeps it in a static map keyed by n, so
// building stays out of every timed loop and the ray and sweep benchmarks for one count share the
// same scene.
BSPTree& Tree(int n) {
    static std::map<int, std::unique_ptr<BSPTree>> trees;
    auto& slot = trees[n];
    if (!slot) {
        slot = std::make_unique<BSPTree>();
        test::BspTreeDesc desc = test::CompileBsp(test::RandomBspScene(std::uint32_t(n), kHalf, 1.0f, 42), 7);
        slot->Assign(std::move(desc.polygons), std::move(desc.nodes), desc.root);
    }
    return *slot;
}

// Fixed seed 5, so the tree and the reference loop of each pair see the same 256 rays.
std::vector<Ray> Rays(float length, int count) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> p(-kHalf, kHalf), d(-1.0f, 1.0f);
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        Vec3 dir{d(rng), d(rng), d(rng)};
        Vec3SetLength(dir, length);
        const Vec3 o{p(rng), p(rng), p(rng)};
        // A long ray (400 units against a 200-unit cube) starts half its length behind the random
        // point, so it runs from o - dir/2 to o + dir/2 and crosses the whole scene; a short ray
        // starts at the point.
        rays.push_back(length > kHalf ? Ray{o - dir * 0.5f, dir} : Ray{o, dir});
    }
    return rays;
}

void RayTree(benchmark::State& state, float length) {
    BSPTree& tree = Tree(int(state.range(0)));
    const std::vector<Ray> rays = Rays(length, 256);
    // Index into the 256 rays, wrapped by the modulo below so any iteration count cycles through
    // them.
    std::size_t i = 0;
    for (auto _ : state) {
        float t = 0.0f;
        benchmark::DoNotOptimize(tree.RayCast(rays[i++ % rays.size()], &t, 0, 0, false));
    }
}

void RayRef(benchmark::State& state, float length) {
    BSPTree& tree = Tree(int(state.range(0)));
    const std::vector<Ray> rays = Rays(length, 256);
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& ray = rays[i++ % rays.size()];
        // best starts at 1.0 and drops to each hit's t, so later polygons must hit nearer to count
        // and the loop ends with the nearest hit of the linear scan.
        float best = 1.0f, t = 0.0f;
        for (const BspPolygon& p : tree.Polygons())
            if (world::BspRayTestPolygon(p, ray, best, t)) best = t;
        benchmark::DoNotOptimize(best);
    }
}

void SweepTree(benchmark::State& state) {
    BSPTree& tree = Tree(int(state.range(0)));
    const std::vector<Ray> rays = Rays(2.0f, 256);
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        Vec3 end;
        // A sphere of radius 0.5 swept along a 2-unit ray; end receives where the sweep stops.
        benchmark::DoNotOptimize(tree.SweepSphere(end, r.origin, r.direction, 0.5f, 0.0f, 0, 0, false));
    }
}

void SweepRef(benchmark::State& state) {
    BSPTree& tree = Tree(int(state.range(0)));
    const std::vector<Ray> rays = Rays(2.0f, 256);
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        world::BspHold hold;
        const Vec3 end = r.origin + r.direction;
        for (std::size_t k = 0; k < tree.Polygons().size(); ++k) {
            const BspPolygon& p = tree.Polygons()[k];
            // Only polygons whose plane the sweep end is nearer to than its start are tested:
            // those it moves towards.
            if (p.plane.DistanceTo(end) < p.plane.DistanceTo(r.origin))
                world::BspSweepTestPolygon(p, std::int32_t(k), r, 0.5f, hold);
        }
        benchmark::DoNotOptimize(hold.t);
    }
}

struct PickMesh {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    PolyTree tree;
    // Points into the tree's built result and is passed back to each Pick.
    const PolyTree::Result* result = nullptr;
    std::vector<PolyTreeBox> queries;
};

PickMesh& Mesh(int n) {
    static std::map<int, std::unique_ptr<PickMesh>> meshes;
    auto& slot = meshes[n];
    if (!slot) {
        slot = std::make_unique<PickMesh>();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> p(-kHalf, kHalf), o(-1.0f, 1.0f);
        // 60000 vertices form 20000 separate triangles, each corner within 1 unit of a random
        // centre; the largest index, 59999, fits the 16-bit indices.
        const int vertices = 60000;
        for (int v = 0; v < vertices / 3; ++v) {
            const float c[3] = {p(rng), p(rng), p(rng)};
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a) slot->positions.push_back(c[a] + o(rng));
        }
        for (int t = 0; t < n; ++t) {
            // Triangles reuse the 20000 in turn: at n = 100000 each appears five times.
            const int base = 3 * (t % (vertices / 3));
            for (int k = 0; k < 3; ++k) slot->indices.push_back(std::uint16_t(base + k));
        }
        // The build box reaches kHalf + 1 around the origin to hold the corners' jitter of up to 1
        // unit past the centres' range.
        slot->result = slot->tree.Build({0, 0, 0}, {kHalf + 1, kHalf + 1, kHalf + 1}, slot->indices.data(),
                                        slot->positions.data(), std::uint32_t(n), vertices, 16);
        for (int q = 0; q < 256; ++q) {
            const float c[3] = {p(rng), p(rng), p(rng)};
            // 256 query boxes, each reaching 2 units either side of a random point.
            slot->queries.push_back({{c[0] + 2, c[1] + 2, c[2] + 2}, {c[0] - 2, c[1] - 2, c[2] - 2}});
        }
    }
    return *slot;
}

void PickTree(benchmark::State& state) {
    PickMesh& m = Mesh(int(state.range(0)));
    // Room for 4096 triangles of three vertices of three floats; the pick is limited to 3 * 4096
    // vertices.
    std::vector<float> out(9 * 4096);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.tree.Pick(m.result, m.queries[i++ % m.queries.size()], out.data(), 3 * 4096));
}

void PickRef(benchmark::State& state) {
    PickMesh& m = Mesh(int(state.range(0)));
    std::vector<float> out(9 * 4096);
    std::size_t i = 0;
    const std::uint32_t n = std::uint32_t(state.range(0));
    for (auto _ : state) {
        const PolyTreeBox& q = m.queries[i++ % m.queries.size()];
        int written = 0;
        for (std::uint32_t t = 0; t < n; ++t) {
            const PolyTreeBox& b = m.tree.Boxes()[t];
            bool overlap = true;
            for (int a = 0; a < 3; ++a) overlap = overlap && b.min[a] < q.max[a] && b.max[a] > q.min[a];
            // Overlap is strict on every axis; once the next triangle would reach the vertex
            // limit, further overlaps are skipped but the scan still tests every box.
            if (!overlap || written + 3 >= 3 * 4096) continue;
            for (int v = 0; v < 3; ++v)
                for (int a = 0; a < 3; ++a) out[std::size_t(3 * (written + v) + a)] = m.positions[3 * m.indices[3 * t + std::uint32_t(v)] + std::uint32_t(a)];
            written += 3;
        }
        benchmark::DoNotOptimize(written);
    }
}

}  // namespace

// Each operation registers its reference loop and its tree at 10^4 and 10^5 polygons, so the two
// results stand side by side.
BENCHMARK_CAPTURE(RayRef, short, 2.0f)->Name("BspShortRay.ref")->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(RayTree, short, 2.0f)->Name("BspShortRay.tree")->Arg(10000)->Arg(100000);
BENCHMARK(SweepRef)->Name("BspShortSweep.ref")->Arg(10000)->Arg(100000);
BENCHMARK(SweepTree)->Name("BspShortSweep.tree")->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(RayRef, long, 400.0f)->Name("BspLongRay.ref")->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(RayTree, long, 400.0f)->Name("BspLongRay.tree")->Arg(10000)->Arg(100000);
BENCHMARK(PickRef)->Name("PolyPick.ref")->Arg(10000)->Arg(100000);
BENCHMARK(PickTree)->Name("PolyPick.tree")->Arg(10000)->Arg(100000);
