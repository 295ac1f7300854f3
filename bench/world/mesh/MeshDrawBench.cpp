// Per-frame work of mesh objects against bare loops doing the same memory work: the stream
// refill against memcpy of the same position and normal bytes, the key-frame blend against a
// plain lerp loop, and drawing many objects that share one mesh against submitting the same
// ranges directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/d3d9/Device.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingResources.h"
#include "tests/support/world/BoundHost.h"
#include "tests/support/world/MaterialFileWriter.h"
#include "tests/support/world/MeshFileWriter.h"
#include "world/core/InterfaceTable.h"
#include "world/core/PrimitiveBatch.h"
#include "world/core/math/Matrix.h"
#include "world/mesh/KeyFramePlayer.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/MeshData.h"
#include "world/mesh/MeshSegment.h"
#include "world/mesh/MeshVertexBuffer.h"
#include "world/mesh/MeshVertexData.h"
#include "world/mesh/ModelTechniqueTemplates.h"

namespace {

using namespace quor;

// One sub-mesh of n vertices (16-bit indices cap a buffer at 65535) over `frames` key frames.
std::vector<std::uint8_t> MeshFile(std::uint32_t n, std::uint32_t frames) {
    // For more than one frame the second argument is 2, otherwise 0, and only then are the key
    // times and frame bounds below rewritten.
    test::MeshDesc desc = test::MakeMesh(0x30011, frames > 1 ? 2 : 0, 1, 1);
    desc.sorterType = 0;
    desc.subMeshes[0].extraName.clear();
    // A single LOD with n in the first list and n / 2 in the second (10000 and 5000 for the
    // smallest size), with `frames` passed on.
    desc.lods = {test::MakeLod({n}, {n / 2}, 1, true, frames, 1)};
    if (frames > 1) {
        desc.keyTimes.clear();
        // Key times run 0, 100, 200, … in steps of 100, so three frames give 0, 100 and 200.
        for (std::uint32_t f = 0; f < frames; ++f) desc.keyTimes.push_back(100.0f * float(f));
        // Two bounds records per frame, all alike, so three frames need six.
        desc.frameBounds.assign(std::size_t(frames) * 2, {0, 0, 0, 1, 1, 1, 1});
    }
    test::MaterialGroupDesc group = test::MakeMaterialGroup({desc.subMeshes[0].name});
    // The material keeps its slot but has no stages.
    group.slots[0].material.stages.clear();
    // The written material group travels inside the mesh file as its blob.
    desc.blob = test::WriteMaterialGroup(group);
    return test::WriteMom(desc);
}

// The renderer is published in the interface table before the technique templates are registered,
// and it only counts what it is given.
struct Host {
    Host() : bound(std::make_unique<host::MemoryFileSystem>()) {
        Interfaces().renderer = &bound.host.renderer;
        world::RegisterModelTechniqueTemplates();
        bound.host.renderer.SetRecordLimit(0);  // counting only
    }
    test::BoundHost bound;
    // Each mesh built in MeshOf is constructed on this device.
    d3d9::IDirect3DDevice9 device;
};

Host& TheHost() {
    // Never deleted, so it outlives the static mesh map in MeshOf, whose meshes were built on its
    // device.
    static Host* host = new Host();  // lives to the end of the process
    return *host;
}

// Meshes held by MeshPtr are released through Destroy, never through delete.
struct MeshDelete {
    void operator()(MeshBase* m) const { m->Destroy(); }
};
using MeshPtr = std::unique_ptr<MeshBase, MeshDelete>;

// Builds one mesh per (n, frames) on first request and hands back the same one afterwards, so a
// .ref and a .mesh benchmark with the same arguments work on the same mesh.
MeshBase& MeshOf(std::uint32_t n, std::uint32_t frames) {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, MeshPtr> meshes;
    MeshPtr& slot = meshes[{n, frames}];
    if (!slot) {
        Host& host = TheHost();
        slot.reset(new Mesh(&host.device));
        const auto bytes = MeshFile(n, frames);
        const std::string name = "bench" + std::to_string(n) + "_" + std::to_string(frames) + ".mom";
        // A mesh that fails to load ends the process before any timing.
        if (!slot->LoadMeshFromMemory(name.c_str(), bytes.data(), bytes.size())) std::abort();
        Matrix world = MatrixIdentity();
        // Two renders with the identity matrix run here, outside every timed loop.
        slot->Render(world, nullptr);
        slot->Render(world, nullptr);
    }
    return *slot;
}

void Sizes(benchmark::internal::Benchmark* b) {
    // All three sizes stay under the 65535 vertices a 16-bit index can reach.
    for (std::int64_t n : {10000, 30000, 60000}) b->Arg(n);
}

// ---- refill: every segment changed -----------------------------------------------------------

void FillStreamsRef(benchmark::State& state) {
    MeshBase& m = MeshOf(std::uint32_t(state.range(0)), 1);
    MeshSegment& part = *m.GetPart(0);
    // The count comes from the loaded LOD, not from the benchmark argument.
    const std::uint32_t n = part.Lod()->vertexCount;
    std::vector<std::uint8_t> target(std::size_t(n) * MeshVertexBuffer::kPositionNormalStride);
    for (auto _ : state) {
        // The buffer interleaves position and normal per vertex, as the fill writes them.
        std::uint8_t* at = target.data();
        const Vec3* p = part.Positions();
        const Vec3* nn = part.Normals();
        // Position goes at the start of each stride and the normal right after it, sizeof(Vec3)
        // bytes in.
        for (std::uint32_t v = 0; v < n; ++v, at += MeshVertexBuffer::kPositionNormalStride) {
            std::memcpy(at, p + v, sizeof(Vec3));
            std::memcpy(at + sizeof(Vec3), nn + v, sizeof(Vec3));
        }
        // Without these the compiler could drop copies whose result is never read.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}

void FillStreamsMesh(benchmark::State& state) {
    MeshBase& m = MeshOf(std::uint32_t(state.range(0)), 1);
    MeshSegment& part = *m.GetPart(0);
    for (auto _ : state) {
        part.SetSorterType(0);  // marks the geometry changed, as an animated frame does
        // FillStreams is the work being compared with the memcpy loop above.
        m.FillStreams();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * part.Lod()->vertexCount);
}

// ---- key-frame blend ---------------------------------------------------------------------------

void BlendRef(benchmark::State& state) {
    // A three-frame mesh, whose frames sit one after another in the LOD's arrays.
    MeshBase& m = MeshOf(std::uint32_t(state.range(0)), 3);
    const MeshVertexData& lod = *m.GetPart(0)->Lod();
    const std::size_t n = lod.vertexCount;
    std::vector<Vec3> positions(n), normals(n);
    const float t = 0.375f;
    for (auto _ : state) {
        const Vec3* p0 = lod.positions.data();
        // Frame 1 begins n entries after frame 0, and only frames 0 and 1 are blended.
        const Vec3* p1 = p0 + n;
        const Vec3* n0 = lod.normals.data();
        const Vec3* n1 = n0 + n;
        for (std::size_t i = 0; i < n; ++i) {
            positions[i] = Vec3(p0[i].x + (p1[i].x - p0[i].x) * t, p0[i].y + (p1[i].y - p0[i].y) * t,
                                p0[i].z + (p1[i].z - p0[i].z) * t);
            // Normals are blended and then renormalized; for example (1,0,0) and (0,1,0) at t =
            // 0.375 give (0.625,0.375,0), length about 0.729, which becomes about (0.857,0.514,0).
            Vec3 v(n0[i].x * (1 - t) + n1[i].x * t, n0[i].y * (1 - t) + n1[i].y * t, n0[i].z * (1 - t) + n1[i].z * t);
            const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            // A zero-length blend is stored as it is rather than divided by zero.
            if (len > 0) v = Vec3(v.x / len, v.y / len, v.z / len);
            normals[i] = v;
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

void BlendMesh(benchmark::State& state) {
    MeshBase& m = MeshOf(std::uint32_t(state.range(0)), 3);
    MeshSegment& part = *m.GetPart(0);
    // The clock is set to 0 and the current key is asked for once, both outside the timed loop.
    part.KeyPlayer()->Clock().time = 0.0;
    part.KeyPlayer()->GetCurrentKey();
    for (auto _ : state) {
        // Same t as the reference loop, so both do one blend per vertex per iteration.
        part.BlendKeyFrames(0.375f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * part.Lod()->vertexCount);
}

// ---- drawing N objects sharing one mesh --------------------------------------------------------

void Objects(benchmark::internal::Benchmark* b) {
    for (std::int64_t n : {100, 1000, 10000}) b->Arg(n);
}

std::vector<Matrix> Matrices(std::size_t n) {
    std::vector<Matrix> out(n, MatrixIdentity());
    // Element 12 is set to the index (0, 1, 2, …), so every object gets a different matrix.
    for (std::size_t i = 0; i < n; ++i) out[i].m[12] = float(i);
    return out;
}

void DrawRef(benchmark::State& state) {
    MeshBase& m = MeshOf(1000, 1);
    const std::vector<Matrix> worlds = Matrices(std::size_t(state.range(0)));
    render::IRenderer* renderer = Interfaces().renderer;
    // Only the first draw-list entry is drawn, copied once before timing.
    const MeshDrawEntry entry = m.DrawList()[0];
    render::IVertexBuffer* stream = m.GetCurrentVertexBuffer()->Stream();
    for (auto _ : state) {
        for (const Matrix& w : worlds) {
            entry.renderable->SetWorldMatrix(w.m);
            render::DrawRange range;
            range.firstVertex = entry.firstVertex;
            range.primitiveCount = entry.triangleCount;
            range.vertexCount = entry.vertexCount;
            // The first index is three per triangle; an entry starting at triangle 10 starts at
            // index 30.
            range.firstIndex = 3 * entry.firstTriangle;
            // One range per record, on the stream of the mesh's current vertex buffer.
            entry.renderable->SetDrawRecord(stream, &range, 1);
            renderer->Submit(entry.renderable);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void DrawMesh(benchmark::State& state) {
    MeshBase& m = MeshOf(1000, 1);
    const std::vector<Matrix> worlds = Matrices(std::size_t(state.range(0)));
    // The two references taken here are given back after the loop, leaving the count as it was.
    m.AddRef();
    m.AddRef();
    for (auto _ : state) {
        // One DrawSubMeshes call per world matrix, matched against one Submit per matrix in
        // DrawRef.
        for (const Matrix& w : worlds) m.DrawSubMeshes(w);
    }
    m.DecRef();
    m.DecRef();
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// Each pair shares a name prefix, with .ref for the bare loop and .mesh for the mesh code.
BENCHMARK(FillStreamsRef)->Name("FillStreams.ref")->Apply(Sizes);
BENCHMARK(FillStreamsMesh)->Name("FillStreams.mesh")->Apply(Sizes);
BENCHMARK(BlendRef)->Name("BlendKeyFrames.ref")->Apply(Sizes);
BENCHMARK(BlendMesh)->Name("BlendKeyFrames.mesh")->Apply(Sizes);
BENCHMARK(DrawRef)->Name("SharedMeshDraw.ref")->Apply(Objects);
BENCHMARK(DrawMesh)->Name("SharedMeshDraw.mesh")->Apply(Objects);

}  // namespace
