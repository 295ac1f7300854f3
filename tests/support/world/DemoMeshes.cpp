/*
 * Builds the mesh descriptions that the demos and tests write out. Boxes and the glass panes are
 * made as Parts, each numbering its own vertices. Lod joins parts into one LOD, shifting their
 * indices and repeating positions once per animation frame. BoundsOf gives the seven-value bounds
 * stored per sub-mesh, per mesh and per frame. Each mesh then gets a material group naming its
 * sub-meshes in slot order, written into its blob. The glass geometry and DemoGlassTexture both
 * read kDemoGlassPanes, and a pane's texel index ties it to the colour written for it.
 */
#include "tests/support/world/DemoMeshes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/world/DemoGlass.h"
#include "tests/support/world/MaterialFileWriter.h"

namespace quor::test {

namespace {

// Geometry of one sub-mesh: positions, normals, uvs (one channel) and triangles, indices
// relative to its own first vertex.
struct Part {
    // The arrays run in step: three floats a vertex for positions and normals, two for uvs.
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices;
    std::uint32_t Vertices() const { return std::uint32_t(positions.size() / 3); }
    std::uint32_t Triangles() const { return std::uint32_t(indices.size() / 3); }
};

// An axis-aligned box of half size h around c, four vertices a face so each face has its own
// normal and full texture.
Part Box(const float c[3], const float h[3]) {
    Part p;
    // Each row names the face's u axis, v axis and normal axis. The two rows for an axis give its
    // positive face and its negative face.
    static const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
    for (int f = 0; f < 6; ++f) {
        const int n = axes[f][2], u = axes[f][0], v = axes[f][1];
        // Odd faces lie on the negative side, and there u is also multiplied by the sign, which
        // mirrors the corners. Example: face 0 sits at z = c.z + h.z with normal +z, and face 1
        // sits at z = c.z - h.z with x mirrored.
        const float sign = f % 2 ? -1.0f : 1.0f;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Indices are 16-bit and relative to the part; a box uses 24 vertices.
        const std::uint16_t base = std::uint16_t(p.Vertices());
        for (const auto& k : corners) {
            float pos[3];
            pos[n] = c[n] + sign * h[n];
            pos[u] = c[u] + k[0] * h[u] * sign;
            pos[v] = c[v] + k[1] * h[v];
            float nor[3] = {0, 0, 0};
            nor[n] = sign;
            p.positions.insert(p.positions.end(), pos, pos + 3);
            p.normals.insert(p.normals.end(), nor, nor + 3);
            // Corner (-1, -1) gets uv (0, 1) and corner (1, 1) gets (1, 0), so v runs opposite to
            // the face's v axis.
            p.uvs.push_back((k[0] + 1) * 0.5f);
            p.uvs.push_back((1 - k[1]) * 0.5f);
        }
        // Each face is two triangles, 0-1-2 and 0-2-3, over its four corners.
        p.indices.insert(p.indices.end(), {base, std::uint16_t(base + 1), std::uint16_t(base + 2), base,
                                           std::uint16_t(base + 2), std::uint16_t(base + 3)});
    }
    return p;
}

// The glass: its panes one after the other, each a square facing +z with the uv of its tint's
// texel.
Part Glass() {
    Part p;
    for (const DemoGlassPane& pane : kDemoGlassPanes) {
        const std::uint16_t base = std::uint16_t(p.Vertices());
        const float x0 = pane.x - pane.half, x1 = pane.x + pane.half, y0 = pane.y - pane.half, y1 = pane.y + pane.half;
        p.positions.insert(p.positions.end(), {x0, y0, pane.z, x1, y0, pane.z, x1, y1, pane.z, x0, y1, pane.z});
        // The uv aims at a texel centre of the 2 x 1 picture. Texel 0 gives u 0.25 and texel 1
        // gives u 0.75; v 0.5 is the middle of the single row.
        const float u = (float(pane.texel) + 0.5f) / 2.0f;
        for (int k = 0; k < 4; ++k) {
            p.normals.insert(p.normals.end(), {0, 0, 1});
            p.uvs.insert(p.uvs.end(), {u, 0.5f});
        }
        // Clockwise as seen from +z (x to the left there): the side the pane faces.
        p.indices.insert(p.indices.end(), {base, std::uint16_t(base + 1), std::uint16_t(base + 2), base,
                                           std::uint16_t(base + 2), std::uint16_t(base + 3)});
    }
    return p;
}

Bounds7 BoundsOf(const std::vector<float>& positions) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], positions[i + std::size_t(k)]);
            hi[k] = std::max(hi[k], positions[i + std::size_t(k)]);
        }
    // Bounds7 holds the centre in elements 0 to 2 and the half extents in 3 to 5. Element 6 is the
    // length of the half-extent vector. For the unit box around (0, 0.5, 0), that gives half
    // extents of 0.5 each and 6 about 0.866.
    Bounds7 b{};
    float r2 = 0;
    for (int k = 0; k < 3; ++k) {
        b[std::size_t(k)] = (lo[k] + hi[k]) * 0.5f;
        b[std::size_t(3 + k)] = (hi[k] - lo[k]) * 0.5f;
        r2 += b[std::size_t(3 + k)] * b[std::size_t(3 + k)];
    }
    b[6] = std::sqrt(r2);
    return b;
}

// One LOD of the parts; `frames` copies of the positions, frame f scaled by scales[f].
LodDesc Lod(const std::vector<Part>& parts, const std::vector<float>& scales) {
    LodDesc l;
    std::vector<float> positions, normals, uvs;
    for (const Part& p : parts) {
        // Each part becomes one sub-mesh entry, in part order, with one uv channel and no vertex
        // colour.
        l.vertexCounts.push_back(p.Vertices());
        l.triangleCounts.push_back(p.Triangles());
        l.uvChannels.push_back(1);
        l.hasColour.push_back(0);
        // Part indices are shifted by the vertices already merged. The box's 24 vertices come
        // first, so the glass's index 0 becomes 24.
        for (std::uint16_t i : p.indices) l.indices.push_back(std::uint16_t(l.vertexCount + i));
        l.vertexCount += p.Vertices();
        l.triangleCount += p.Triangles();
        positions.insert(positions.end(), p.positions.begin(), p.positions.end());
        normals.insert(normals.end(), p.normals.begin(), p.normals.end());
        uvs.insert(uvs.end(), p.uvs.begin(), p.uvs.end());
    }
    // Each scale adds a whole frame of positions in which only y, every third value starting from
    // the second, is scaled. Normals are copied unchanged for each frame, while uvs are stored
    // once.
    for (float s : scales) {
        for (std::size_t i = 0; i < positions.size(); ++i) l.positions.push_back(positions[i] * (i % 3 == 1 ? s : 1.0f));
        l.normals.insert(l.normals.end(), normals.begin(), normals.end());
    }
    l.uvs = {uvs};
    return l;
}

}  // namespace

MeshDesc DemoSampleMesh(bool animated) {
    MeshDesc m;
    m.version = 0x30011;
    m.type = animated ? 2 : 0;
    m.sorterType = 3;
    const float c[3] = {0, 0.5f, 0}, h[3] = {0.5f, 0.5f, 0.5f};
    const std::vector<Part> lod0 = {Box(c, h), Glass()};
    const float hc[3] = {0, 0.5f, 0}, hh[3] = {0.5f, 0.5f, 0.5f};
    // The second LOD repeats the first LOD's geometry.
    const std::vector<Part> lod1 = {Box(hc, hh), Glass()};
    // When animated, there are three frames, with y stretched by 1.5 in the middle one; they match
    // keyTimes 0, 500 and 1000 below.
    const std::vector<float> scales = animated ? std::vector<float>{1.0f, 1.5f, 1.0f} : std::vector<float>{1.0f};
    m.lods = {Lod(lod0, scales), Lod(lod1, scales)};
    // Sub-mesh s uses material slot s, so these names must stay in the order given to
    // MakeMaterialGroup below.
    const char* names[2] = {"body", "glass"};
    for (int s = 0; s < 2; ++s) {
        SubMeshDesc sub;
        sub.name = names[s];
        sub.bounds = BoundsOf(lod0[std::size_t(s)].positions);
        sub.uvChannels = 1;
        sub.materialSlot = std::uint32_t(s);
        m.subMeshes.push_back(sub);
    }
    std::vector<float> all;
    for (const Part& p : lod0) all.insert(all.end(), p.positions.begin(), p.positions.end());
    m.bounds = BoundsOf(all);
    if (animated) {
        m.keyTrack = true;
        m.keyTimes = {0, 500, 1000};
        // For each frame, frameBounds holds the whole mesh's bounds followed by each sub-mesh's
        // bounds. Three frames therefore give nine entries.
        for (float s : scales) {
            std::vector<float> scaled = all;
            for (std::size_t i = 1; i < scaled.size(); i += 3) scaled[i] *= s;
            m.frameBounds.push_back(BoundsOf(scaled));
            for (const Part& p : lod0) {
                std::vector<float> q = p.positions;
                for (std::size_t i = 1; i < q.size(); i += 3) q[i] *= s;
                m.frameBounds.push_back(BoundsOf(q));
            }
        }
    }
    SocketDesc top;
    top.name = "top";
    top.boneName = "root";
    top.bindType = 7;
    // Only element 13 is changed from the socket's default matrix.
    top.matrix[13] = 1.2f;
    m.sockets = {top};
    MaterialGroupDesc group = MakeMaterialGroup({"body", "glass"});
    group.slots[0].material.stages = {{0, "Tex0", "models\\sample.png"}};
    // The glass draws with a technique that blends, in the tints of its texture whatever the
    // lights.
    MaterialDesc& glass = group.slots[1].material;
    glass.technique = kDemoGlassTechnique;
    glass.stages = {{0, "Tex0", kDemoGlassTexture}};
    glass.transparent = true;
    glass.lit = false;
    m.blob = WriteMaterialGroup(group);
    return m;
}

std::vector<std::uint8_t> DemoGlassTexture() {
    // Uncompressed 32-bit, top row first: B, G, R, A a texel.
    std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28};
    // Header bytes 12 to 15 give width 2 and height 1, so eight pixel bytes follow. Each pane's
    // ARGB word is stored low byte first, giving B, G, R, A. Example: 0x991E46E6 at texel 0
    // becomes E6 46 1E 99.
    tga.resize(tga.size() + 8);
    for (const DemoGlassPane& pane : kDemoGlassPanes)
        for (int k = 0; k < 4; ++k) tga[18 + std::size_t(pane.texel) * 4 + std::size_t(k)] = std::uint8_t(pane.argb >> (8 * k));
    return tga;
}

MeshDesc DemoDefaultBox() {
    MeshDesc m;
    m.version = 0x30011;
    const float c[3] = {0, 0.5f, 0}, h[3] = {0.5f, 0.5f, 0.5f};
    const std::vector<Part> parts = {Box(c, h)};
    m.lods = {Lod(parts, {1.0f})};
    SubMeshDesc sub;
    sub.name = "box";
    sub.bounds = BoundsOf(parts[0].positions);
    sub.uvChannels = 1;
    m.subMeshes = {sub};
    m.bounds = sub.bounds;
    MaterialGroupDesc group = MakeMaterialGroup({"box"});
    // With its stages cleared, the box's material names no texture.
    group.slots[0].material.stages.clear();
    m.blob = WriteMaterialGroup(group);
    return m;
}

MeshDesc DemoGardenSky() {
    MeshDesc m;
    m.version = 0x30011;
    const float c[3] = {0, 0.5f, 0}, h[3] = {0.5f, 0.5f, 0.5f};
    Part sky = Box(c, h);
    // The texture runs from the zenith down to the ground on every face, inside its first and
    // last rows so that a wrapping sample never brings the zenith's blue to the horizon.
    for (std::size_t i = 0; i < sky.Vertices(); ++i) {
        // Both columns of the sky picture are alike, so u stays fixed at 0.5.
        sky.uvs[2 * i] = 0.5f;
        // v falls from 0.97 at the box's bottom (y 0) to 0.03 at its top (y 1).
        sky.uvs[2 * i + 1] = 0.97f - 0.94f * (sky.positions[3 * i + 1] - (c[1] - h[1])) / (2.0f * h[1]);
    }
    // Seen from inside: every face once more, wound the other way.
    const std::size_t outward = sky.indices.size();
    for (std::size_t i = 0; i < outward; i += 3)
        sky.indices.insert(sky.indices.end(), {sky.indices[i], sky.indices[i + 2], sky.indices[i + 1]});
    const std::vector<Part> parts = {sky};
    m.lods = {Lod(parts, {1.0f})};
    SubMeshDesc sub;
    sub.name = "sky";
    sub.bounds = BoundsOf(sky.positions);
    sub.uvChannels = 1;
    m.subMeshes = {sub};
    m.bounds = sub.bounds;
    MaterialGroupDesc group = MakeMaterialGroup({"sky"});
    group.slots[0].material.stages = {{0, "Tex0", "models\\garden_sky.tga"}};
    // The sky shows its own colours, whatever the lights.
    group.slots[0].material.lit = false;
    m.blob = WriteMaterialGroup(group);
    return m;
}

MeshDesc SquareMesh(std::uint16_t type) {
    MeshDesc m = MakeMesh(0x30011, type, 1, 1);
    LodDesc lod = MakeLod({4}, {2}, 1, false, type == 2 ? 3 : 1, 0);
    const float corners[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    // Every 12-float frame block of the positions that MakeLod sized gets the same square, from -1
    // to 1 in x and y at z 0. So all frames are alike.
    for (std::size_t f = 0; f < lod.positions.size() / 12; ++f)
        std::copy(corners, corners + 12, lod.positions.begin() + long(f * 12));
    // Two triangles cover the four corners.
    lod.indices = {0, 1, 2, 0, 2, 3};
    m.lods = {lod};
    m.sockets[0].name = "top";
    m.sockets[0].objectFile.clear();
    m.subMeshes[0].name = "body";
    m.subMeshes[0].extraName.clear();
    m.subMeshes[0].materialSlot = 0;
    MaterialGroupDesc group = MakeMaterialGroup({"body"});
    for (MaterialSlotDesc& slot : group.slots) slot.material.stages.clear();
    m.blob = WriteMaterialGroup(group);
    return m;
}

MeshDesc SocketSquareMesh(const std::string& naturalChild) {
    MeshDesc m = SquareMesh();
    m.sockets[0].bindType = 7;
    // The socket's matrix becomes the identity with element 13 set to 2, and its object file is
    // the given path.
    m.sockets[0].matrix = Identity16();
    m.sockets[0].matrix[13] = 2.0f;
    m.sockets[0].objectFile = naturalChild;
    return m;
}

}  // namespace quor::test
