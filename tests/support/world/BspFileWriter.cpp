/*
 * Builds collision trees from polygons and turns them into bytes. MakeBspPolygon fills a polygon
 * and derives its plane, and the random scene and the solid generators both produce polygons
 * through it. CompileBsp turns a polygon list into nodes: at each step it picks a splitter from a
 * few randomly sampled candidates and partitions the rest of the set around it. WriteBspSection
 * lays out polygons, nodes and root in the byte order of a given version, and WriteBspFile puts
 * the magic and that version in front. Given the same seed and input, the same tree comes out,
 * because the only randomness is the seeded generator.
 */
#include "tests/support/world/BspFileWriter.h"

#include <algorithm>
#include <random>

#include "tests/support/world/MeshFileWriter.h"

namespace quor::test {

// The caller must supply four vertices for a quad and three otherwise. The plane is derived only
// after the vertices are copied, because it is computed from them.
world::BspPolygon MakeBspPolygon(const Vec3* vertices, bool quad, std::int32_t userValue) {
    world::BspPolygon p;
    p.flags = quad ? world::BspPolygon::kQuad : 0;
    p.userValue = userValue;
    for (int i = 0; i < (quad ? 4 : 3); ++i) p.vertices[i] = vertices[i];
    world::BspPlaneFromVertices(p);
    return p;
}

namespace {

// -1 all behind (or in) the plane, 1 all in front (or in), 2 straddling, 0 in the plane.
int Classify(const world::BspPolygon& splitter, const world::BspPolygon& p) {
    // A vertex exactly on the plane sets neither flag. So a polygon that touches the plane at one
    // corner still counts as wholly on the other side.
    bool front = false, back = false;
    for (int i = 0; i < p.VertexCount(); ++i) {
        const float d = splitter.plane.DistanceTo(p.vertices[i]);
        front = front || d > 0.0f;
        back = back || d < 0.0f;
    }
    if (front && back) return 2;
    if (front) return 1;
    if (back) return -1;
    return 0;
}

}  // namespace

BspTreeDesc CompileBsp(const std::vector<world::BspPolygon>& polygons, std::uint32_t seed) {
    BspTreeDesc tree;
    tree.polygons = polygons;
    if (polygons.empty()) return tree;
    std::mt19937 rng(seed);
    struct Work {
        std::vector<std::int32_t> set;
        std::int32_t parent;
        bool positive;
    };
    // Work items form a stack of index sets. Each item remembers the node that will own it and on
    // which side. A set is pushed only when it is non-empty, so front() and the modulo below never
    // see an empty set.
    std::vector<Work> work;
    Work first{{}, -1, false};
    for (std::size_t i = 0; i < polygons.size(); ++i) first.set.push_back(std::int32_t(i));
    work.push_back(std::move(first));
    while (!work.empty()) {
        Work w = std::move(work.back());
        work.pop_back();
        std::int32_t best = w.set.front();
        long bestScore = -1;
        // Five candidates are drawn with replacement, so a polygon may be scored twice. Each
        // straddler costs 8 and imbalance costs 1 a polygon; straddlers also count as front.
        // Example: 3 straddling, 10 front and 4 back scores 24 + |10 - 4| = 30.
        for (int k = 0; k < 5; ++k) {
            const std::int32_t c = w.set[rng() % w.set.size()];
            long straddle = 0, front = 0, back = 0;
            // Every (1 + n/64)-th polygon is sampled. A set of 200 checks indices 0, 4, 8 ... 196,
            // which is 50 polygons; sets under 64 are checked in full. The candidate lies in its
            // own plane, so it adds one to front.
            for (std::size_t j = 0; j < w.set.size(); j += 1 + w.set.size() / 64) {
                const int side = Classify(polygons[std::size_t(c)], polygons[std::size_t(w.set[j])]);
                straddle += side == 2, front += side >= 0, back += side == -1;
            }
            const long score = straddle * 8 + std::abs(front - back);
            if (bestScore < 0 || score < bestScore) best = c, bestScore = score;
        }
        // A node's index is its position in tree.nodes, assigned in the order work items are
        // popped. Its child links stay -1 until a child's item is popped and links itself to its
        // parent.
        const std::int32_t node = std::int32_t(tree.nodes.size());
        tree.nodes.push_back({best, -1, -1});
        if (w.parent < 0) tree.root = node;
        else if (w.positive) tree.nodes[std::size_t(w.parent)].positive = node;
        else tree.nodes[std::size_t(w.parent)].negative = node;
        Work neg{{}, node, false}, pos{{}, node, true};
        // The splitter itself is left out of both sets. A straddler goes into both sets, and a
        // polygon lying in the plane goes only into the positive one.
        for (std::int32_t j : w.set) {
            if (j == best) continue;
            const int side = Classify(polygons[std::size_t(best)], polygons[std::size_t(j)]);
            if (side == -1 || side == 2) neg.set.push_back(j);
            if (side >= 0) pos.set.push_back(j);
        }
        if (!neg.set.empty()) work.push_back(std::move(neg));
        // Positive is pushed last, so it is popped next. Each positive subtree is therefore
        // numbered before its negative sibling.
        if (!pos.set.empty()) work.push_back(std::move(pos));
    }
    return tree;
}

std::vector<std::uint8_t> WriteBspSection(const BspTreeDesc& tree, std::uint32_t v) {
    ByteWriter w;
    w.U32(std::uint32_t(tree.polygons.size()));
    // With no polygons, only the zero count is written; no node count and no root follow.
    if (tree.polygons.empty()) return w.bytes;
    auto vec = [&w](const Vec3& p) { w.F32(p.x), w.F32(p.y), w.F32(p.z); };
    auto plane = [&w, &vec](const Plane& p) { vec(p.normal), w.F32(p.d); };
    for (const world::BspPolygon& p : tree.polygons) {
        // Layouts before 0x10006 have a fixed size. All four vertex slots and all vertex values
        // are written, even for a triangle. The user value and the three filler words appear only
        // from 0x10003 on.
        if (v < 0x10006) {
            for (const Vec3& x : p.vertices) vec(x);
            if (v >= 0x10003) {
                w.I32(p.userValue);
                w.U32(0xAAAAAAAAu), w.U32(0xBBBBBBBBu), w.U32(0xCCCCCCCCu);
            }
            for (float f : p.vertexValues) w.F32(f);
            plane(p.plane);
            w.U32(p.flags);
            continue;
        }
        // Version 0x10006 still stores the plane and a 32-bit flags word. Later versions store the
        // flags in one byte and no plane.
        if (v == 0x10006) {
            plane(p.plane);
            w.U32(p.flags);
        } else {
            w.U8(std::uint8_t(p.flags));
        }
        // From 0x10022 on, the user value is written once per polygon. Before that, each vertex
        // carries a word: the user value on the first vertex and filler on the rest.
        if (v >= 0x10022) w.I32(p.userValue);
        for (int i = 0; i < p.VertexCount(); ++i) {
            vec(p.vertices[i]);
            if (v < 0x10022) w.U32(i == 0 ? std::uint32_t(p.userValue) : 0xDDDDDDDDu);
            w.F32(p.vertexValues[i]);
        }
    }
    w.U32(std::uint32_t(tree.nodes.size()));
    for (const world::BspNode& n : tree.nodes) {
        // From 0x10007 on, a node is one word holding the polygon index in its low 30 bits. Bit 31
        // is set when a negative child follows and bit 30 when a positive one does; then only the
        // present child indices are written. Example: polygon 5 with only positive child 3 writes
        // 0x40000005, then 3.
        if (v >= 0x10007) {
            std::uint32_t word = std::uint32_t(n.polygon) & 0x3FFFFFFFu;
            if (n.negative != -1) word |= 0x80000000u;
            if (n.positive != -1) word |= 0x40000000u;
            w.U32(word);
            if (n.negative != -1) w.I32(n.negative);
            if (n.positive != -1) w.I32(n.positive);
        } else {
            w.I32(n.polygon), w.I32(n.negative), w.I32(n.positive);
        }
    }
    w.I32(tree.root);
    return w.bytes;
}

std::vector<world::BspPolygon> RandomBspScene(std::uint32_t count, float half, float size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-half, half), off(-size, size);
    std::vector<world::BspPolygon> out;
    // Draws repeat until count polygons pass the check below. Rejected draws cost extra random
    // numbers but never shrink the result.
    while (out.size() < count) {
        const Vec3 c{pos(rng), pos(rng), pos(rng)};
        // About one polygon in three is a quad.
        const bool quad = rng() % 3 == 0;
        Vec3 v[4];
        if (quad) {
            // A planar parallelogram.
            const Vec3 a{off(rng), off(rng), off(rng)}, b{off(rng), off(rng), off(rng)};
            v[0] = c - a - b, v[1] = c + a - b, v[2] = c + a + b, v[3] = c - a + b;
        } else {
            for (int i = 0; i < 3; ++i) v[i] = c + Vec3{off(rng), off(rng), off(rng)};
        }
        world::BspPolygon p = MakeBspPolygon(v, quad, std::int32_t(rng() % 8));
        // A polygon whose derived normal came out short is dropped, and another is drawn in its
        // place.
        if (Vec3LengthSq(p.plane.normal) < 0.5f) continue;
        out.push_back(p);
    }
    return out;
}

std::vector<std::uint8_t> WriteBspFile(const BspTreeDesc& tree, std::uint32_t version) {
    ByteWriter w;
    w.Raw("QBSP", 4);
    w.U32(version);
    // The section's layout follows the same version that is written in the header.
    const std::vector<std::uint8_t> section = WriteBspSection(tree, version);
    w.bytes.insert(w.bytes.end(), section.begin(), section.end());
    return w.bytes;
}

BspSolid BspBoxSolid(const Vec3& lo, const Vec3& hi) {
    BspSolid s;
    // Bits 0, 1 and 2 of the corner index choose hi rather than lo for x, y and z. Corner 6, for
    // instance, is (lo.x, hi.y, hi.z).
    for (int i = 0; i < 8; ++i) s.corners.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    s.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    return s;
}

BspSolid BspRampSolid(const Vec3& lo, const Vec3& hi) {
    BspSolid s;
    s.corners = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                 {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}};
    s.faces = {{0, 1, 2}, {3, 5, 4}, {0, 3, 4, 1}, {1, 4, 5, 2}, {0, 2, 5, 3}};
    return s;
}

std::vector<world::BspPolygon> BspSolidPolygons(const BspSolid& solid, bool triangles, std::int32_t userValue) {
    Vec3 centre;
    // The corner average lies inside a convex solid. So a face whose plane has the centre in front
    // of it is facing inward.
    for (const Vec3& c : solid.corners) centre += c;
    centre *= 1.0f / float(solid.corners.size());
    std::vector<world::BspPolygon> out;
    auto add = [&](std::vector<Vec3> v) {
        world::BspPolygon p = MakeBspPolygon(v.data(), v.size() == 4, userValue);
        if (p.plane.DistanceTo(centre) > 0.0f) {
            // Reversing the vertex order and rebuilding the polygon flips the winding its plane is
            // derived from, so the polygon then faces out.
            std::reverse(v.begin(), v.end());
            p = MakeBspPolygon(v.data(), v.size() == 4, userValue);
        }
        out.push_back(p);
    };
    for (const std::vector<int>& f : solid.faces) {
        std::vector<Vec3> v;
        for (int i : f) v.push_back(solid.corners[std::size_t(i)]);
        if (v.size() == 4 && triangles) {
            // The two triangles share the diagonal from corner 0 to corner 2 and keep the quad's
            // winding.
            add({v[0], v[1], v[2]});
            add({v[2], v[3], v[0]});
        } else {
            add(v);
        }
    }
    return out;
}

}  // namespace quor::test
