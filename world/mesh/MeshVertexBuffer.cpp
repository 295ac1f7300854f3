/*
 * Holds the Direct3D 9 vertex and index buffers of a mesh and the renderer stream object that
 * draws them, for a layout fixed at construction: either a single 68-byte skinned vertex stream,
 * or separate position-normal, uv-colour and tangent streams. InitStreamFormat declares the vertex
 * elements on the stream, Create makes the managed-pool buffers and CreateDefaultPool the
 * default-pool ones, and each buffer is attached to its stream slot as it is made. AddRange then
 * hands out consecutive vertex and triangle ranges, the Lock methods map the buffers, and the
 * Write methods copy data into the mapped memory at each range's offset until Unlock. m_bytes
 * tracks the bytes of all live buffers.
 */
#include "world/mesh/MeshVertexBuffer.h"

#include <cstring>

#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/WorldSettings.h"
#include "world/mesh/MeshVertexData.h"

namespace quor {

namespace {

using namespace d3d9;

// AddRange compares the range's end against this, so the last vertex a range may reach is 65535.
constexpr std::uint32_t kMaxVertices = 65536;  // what 16-bit indices can name

// Writes through memcpy because the destinations are unaligned byte offsets inside locked buffers.
void Put(std::uint8_t* at, const void* value, std::size_t bytes) { std::memcpy(at, value, bytes); }

}  // namespace

// Makes no buffers. uvChannels above 4 is clamped to 4. The uv-colour stride follows from the
// layout: with colour and 2 channels it is 4 + 16 = 20 bytes.
MeshVertexBuffer::MeshVertexBuffer(std::uint32_t vertices, std::uint32_t triangles, std::uint8_t uvChannels,
                                   bool hasColour, bool hasTangent, bool hardwareSkin, IDirect3DDevice9* device)
    : m_device(device ? device : static_cast<IDirect3DDevice9*>(Settings().device)),
      m_hasColour(hasColour ? 1 : 0),
      m_hasTangent(hasTangent ? 1 : 0),
      m_hardwareSkin(hardwareSkin ? 1 : 0),
      m_uvChannels(uvChannels > 4 ? 4 : uvChannels),
      m_vertexCapacity(vertices),
      m_triangleCapacity(triangles),
      m_uvColourStride((hasColour ? 4u : 0u) + 8u * m_uvChannels) {}

// Releases the buffers first so their stream slots are cleared on the stream before the stream
// itself goes back to the renderer.
MeshVertexBuffer::~MeshVertexBuffer() {
    ReleaseBuffers();
    if (m_stream) {
        if (render::IRenderer* renderer = Interfaces().renderer) renderer->ReleaseVertexBuffer(m_stream);
        m_stream = nullptr;
    }
}

bool MeshVertexBuffer::InitStreamFormat() {
    render::IRenderer* renderer = Interfaces().renderer;
    // An existing stream is kept, so a second call re-declares the elements on the same object.
    if (!m_stream && renderer) m_stream = renderer->CreateVertexBuffer();
    if (!m_stream) {
        LogError("Failed to init stream format!");
        return false;
    }
    m_stream->SetName("MeshVertexBuffer");
    using namespace render;
    std::vector<VertexElement> e;
    // Stream 0 holds the position at bytes 0 to 11 and the normal at 12 to 23, which matches
    // kPositionNormalStride.
    e.push_back({0, 0, kElementFloat3, 0, kUsePosition, 0});
    e.push_back({0, 12, kElementFloat3, 0, kUseNormal, 0});
    // Skinned layout: colour at 24, uv at 28, four weights at 36 and four bone indices as floats
    // at 52, 68 bytes in all. WriteSkinVertices writes these same offsets.
    if (m_hardwareSkin) {
        e.push_back({0, 24, kElementColour, 0, kUseColour, 0});
        e.push_back({0, 28, kElementFloat2, 0, kUseTexCoord, 0});
        e.push_back({0, 36, kElementFloat4, 0, kUseTexCoord, 1});
        e.push_back({0, 52, kElementFloat4, 0, kUseTexCoord, 2});
    } else {
        // Stream 1 puts the colour first and uv channel i at 4 + 8i when there is colour (8i
        // without), matching m_uvColourStride. With colour and 2 channels, uv1 sits at byte 12.
        if (m_hasColour) e.push_back({1, 0, kElementColour, 0, kUseColour, 0});
        for (std::uint8_t i = 0; i < m_uvChannels; ++i) {
            e.push_back({1, std::uint16_t((m_hasColour ? 4 : 0) + 8 * i), kElementFloat2, 0, kUseTexCoord, i});
        }
        if (m_hasTangent) e.push_back({2, 0, kElementFloat3, 0, kUseTangent, 0});
    }
    if (!m_stream->SetVertexElements(e.data(), std::uint32_t(e.size()))) {
        LogError("Failed to init stream format!");
        // The stream is dropped on failure, so the next call creates a new one.
        renderer->ReleaseVertexBuffer(m_stream);
        m_stream = nullptr;
        return false;
    }
    return true;
}

bool MeshVertexBuffer::MakeVertexBuffer(IDirect3DVertexBuffer9*& buffer, std::uint32_t length, std::uint32_t usage,
                                        std::uint32_t fvf, D3DPOOL pool, const char* failText) {
    // With no device the call takes the failure path with D3DERR_INVALIDCALL; failText receives
    // the result code through its %08x.
    const HRESULT hr = m_device ? m_device->CreateVertexBuffer(length, usage, fvf, pool, &buffer, nullptr)
                                : D3DERR_INVALIDCALL;
    if (hr != D3D_OK || !buffer) {
        buffer = nullptr;
        LogError(failText, static_cast<unsigned>(hr));
        return false;
    }
    // Only successful buffers count toward m_bytes; the Release methods subtract them again.
    m_bytes += length;
    return true;
}

bool MeshVertexBuffer::MakeIndexBuffer(std::uint32_t usage, D3DPOOL pool) {
    // Six bytes per triangle, three 16-bit indices: 100 triangles take 600 bytes.
    const std::uint32_t length = m_triangleCapacity * 6;
    const HRESULT hr = m_device ? m_device->CreateIndexBuffer(length, usage, D3DFMT_INDEX16, pool, &m_index, nullptr)
                                : D3DERR_INVALIDCALL;
    if (hr != D3D_OK || !m_index) {
        m_index = nullptr;
        LogError("Failed to create index buffer, error code: %08x!", static_cast<unsigned>(hr));
        return false;
    }
    m_bytes += length;
    if (m_stream) m_stream->SetIndexBuffer(m_index);
    return true;
}

// Returns at once once it has succeeded. Buffers in the default pool are left to
// CreateDefaultPool, except the skinned stream, which is made here in whatever pool is set.
bool MeshVertexBuffer::Create() {
    if (m_created) return true;
    const std::uint32_t v = m_vertexCapacity;
    bool ok = true;
    if (m_hardwareSkin) {
        ok = MakeVertexBuffer(m_pn, v * kSkinStride, m_pnUsage, 0, m_pnPool,
                              "Failed to create hardware skin buffer, error code: %08x!");
        if (ok && m_stream) m_stream->SetStreamSource(0, m_pn, kSkinStride);
    } else {
        if (m_pnPool != D3DPOOL_DEFAULT) {
            ok = MakeVertexBuffer(m_pn, v * kPositionNormalStride, m_pnUsage, D3DFVF_XYZ | D3DFVF_NORMAL, m_pnPool,
                                  "Failed to create position-normal buffer, error code: %08x!");
            if (ok && m_stream) m_stream->SetStreamSource(0, m_pn, kPositionNormalStride);
        }
        if (ok && (m_hasColour || m_uvChannels)) {
            // With colour and 2 channels this is D3DFVF_DIFFUSE | D3DFVF_TEX(2).
            const std::uint32_t fvf = (m_hasColour ? D3DFVF_DIFFUSE : 0) | D3DFVF_TEX(m_uvChannels);
            ok = MakeVertexBuffer(m_uvColour, v * m_uvColourStride, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED,
                                  "Failed to create uv-color buffer, error code: %08x!");
            if (ok && m_stream) m_stream->SetStreamSource(1, m_uvColour, m_uvColourStride);
        }
    }
    if (ok && m_indexPool != D3DPOOL_DEFAULT) ok = MakeIndexBuffer(m_indexUsage, m_indexPool);
    if (ok && m_hasTangent && !m_hardwareSkin) {
        ok = MakeVertexBuffer(m_tangent, v * kTangentStride, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                              "Failed to create tangent buffer, error code: %08x!");
        if (ok && m_stream) m_stream->SetStreamSource(2, m_tangent, kTangentStride);
    }
    // ReleaseBuffers also clears m_created and m_defaultCreated, so Create starts over on the next
    // call.
    if (!ok) {
        // The buffers made before the failure would otherwise stay half a part.
        ReleaseBuffers();
        return false;
    }
    m_created = 1;
    return true;
}

// A zero vertex capacity fails. Only buffers set to the default pool and not yet present are made.
bool MeshVertexBuffer::CreateDefaultPool() {
    if (!m_vertexCapacity) return false;
    if (m_defaultCreated) return true;
    bool ok = true;
    if (m_pnPool == D3DPOOL_DEFAULT && !m_pn) {
        ok = MakeVertexBuffer(m_pn, m_vertexCapacity * kPositionNormalStride, m_pnUsage, D3DFVF_XYZ | D3DFVF_NORMAL,
                              m_pnPool, "Failed to create position-normal buffer, error code: %08x!");
        if (ok && m_stream) {
            m_stream->SetStreamSource(0, m_pn, kPositionNormalStride);
            // The stream's counts are reapplied from the used ranges, because ReleaseDefaultPool
            // set them to zero.
            m_stream->SetVertexCount(m_usedVertices);
        }
        // A new buffer holds no data, so the ranges must be written again.
        m_pnFilled = 0;
    }
    if (ok && m_indexPool == D3DPOOL_DEFAULT && !m_index) {
        ok = MakeIndexBuffer(m_indexUsage, m_indexPool);
        if (ok && m_stream) m_stream->SetIndexCount(3 * m_usedTriangles);
        m_indexFilled = 0;
    }
    if (!ok) {
        // This drops the managed buffers from Create as well, so Create must run again before use.
        ReleaseBuffers();
        return false;
    }
    m_defaultCreated = 1;
    return true;
}

// The subtraction is clamped so m_bytes cannot wrap below zero. Clearing the stream slot keeps the
// stream from pointing at the released buffer.
void MeshVertexBuffer::ReleaseVertex(IDirect3DVertexBuffer9*& buffer, std::uint32_t stream) {
    if (!buffer) return;
    m_bytes -= std::min(m_bytes, buffer->Length());
    buffer->Release();
    buffer = nullptr;
    if (m_stream) m_stream->SetStreamSource(stream, nullptr, 0);
}

void MeshVertexBuffer::ReleaseIndex() {
    if (!m_index) return;
    m_bytes -= std::min(m_bytes, m_index->Length());
    m_index->Release();
    m_index = nullptr;
    if (m_stream) m_stream->SetIndexBuffer(nullptr);
}

// Releases only the default-pool buffers; managed ones and their data stay. The lock pointers are
// cleared because they point into the released memory.
void MeshVertexBuffer::ReleaseDefaultPool() {
    if (m_pn && m_pnPool == D3DPOOL_DEFAULT) {
        ReleaseVertex(m_pn, 0);
        m_pnAt = nullptr;
        if (m_stream) m_stream->SetVertexCount(0);
        m_pnFilled = 0;
    }
    if (m_index && m_indexPool == D3DPOOL_DEFAULT) {
        ReleaseIndex();
        m_indexAt = nullptr;
        if (m_stream) m_stream->SetIndexCount(0);
        m_indexFilled = 0;
    }
    m_defaultCreated = 0;
}

// Lock pointers are reset without Unlock, since their buffers are already released. Ranges and
// used counts are kept.
void MeshVertexBuffer::ReleaseBuffers() {
    ReleaseVertex(m_pn, 0);
    ReleaseVertex(m_uvColour, 1);
    ReleaseVertex(m_tangent, 2);
    ReleaseIndex();
    m_pnAt = m_uvColourAt = m_tangentAt = m_indexAt = nullptr;
    m_created = 0;
    m_defaultCreated = 0;
    m_pnFilled = 0;
    m_indexFilled = 0;
    m_bytes = 0;
}

// The old buffers are dropped but the ranges stay; Create must be called again for the new
// capacity.
void MeshVertexBuffer::Resize(std::uint32_t vertices, std::uint32_t triangles) {
    ReleaseBuffers();
    m_vertexCapacity = vertices;
    m_triangleCapacity = triangles;
}

// The sums are taken in 64 bits so they cannot wrap. With 65000 vertices used, adding 600 gives
// 65600, which exceeds kMaxVertices, so the call returns -1. Otherwise it returns the new range's
// index for the Write methods.
int MeshVertexBuffer::AddRange(std::uint32_t vertices, std::uint32_t triangles) {
    const std::uint64_t v = std::uint64_t(m_usedVertices) + vertices;
    const std::uint64_t t = std::uint64_t(m_usedTriangles) + triangles;
    // Past vertex 65535 the rebased 16-bit indices would wrap: such a range is a full buffer.
    if (v > m_vertexCapacity || t > m_triangleCapacity || v > kMaxVertices) return -1;
    m_ranges.push_back({m_usedVertices, m_usedTriangles, vertices, triangles});
    m_usedVertices = std::uint32_t(v);
    m_usedTriangles = std::uint32_t(t);
    if (m_stream) {
        m_stream->SetVertexCount(m_usedVertices);
        m_stream->SetIndexCount(3 * m_usedTriangles);
    }
    return int(m_ranges.size()) - 1;
}

// Buffers and the stream's counts are left as they are.
void MeshVertexBuffer::ClearRanges() {
    m_ranges.clear();
    m_usedVertices = 0;
    m_usedTriangles = 0;
}

// A buffer that is already mapped returns true without a second Lock. Only the bytes from offset 0
// up to the end of the used ranges are mapped.
bool MeshVertexBuffer::Lock(Direct3DBuffer* buffer, std::uint32_t bytes, bool discard, std::uint8_t*& at) {
    if (!buffer) return false;
    if (at) return true;
    void* p = nullptr;
    if (buffer->Lock(0, bytes, &p, discard ? D3DLOCK_DISCARD : 0) != D3D_OK) return false;
    at = static_cast<std::uint8_t*>(p);
    return true;
}

void MeshVertexBuffer::Unlock(Direct3DBuffer* buffer, std::uint8_t*& at) {
    if (buffer && at) buffer->Unlock();
    at = nullptr;
}

bool MeshVertexBuffer::LockPositionNormal() {
    const std::uint32_t stride = m_hardwareSkin ? kSkinStride : kPositionNormalStride;
    // Default-pool buffers are locked with discard; managed ones are not.
    return Lock(m_pn, m_usedVertices * stride, m_pnPool == D3DPOOL_DEFAULT, m_pnAt);
}
void MeshVertexBuffer::UnlockPositionNormal() { Unlock(m_pn, m_pnAt); }
bool MeshVertexBuffer::LockUvColour() { return Lock(m_uvColour, m_usedVertices * m_uvColourStride, false, m_uvColourAt); }
void MeshVertexBuffer::UnlockUvColour() { Unlock(m_uvColour, m_uvColourAt); }
bool MeshVertexBuffer::LockTangent() { return Lock(m_tangent, m_usedVertices * kTangentStride, false, m_tangentAt); }
void MeshVertexBuffer::UnlockTangent() { Unlock(m_tangent, m_tangentAt); }
bool MeshVertexBuffer::LockIndices() {
    return Lock(m_index, m_usedTriangles * 6, m_indexPool == D3DPOOL_DEFAULT, m_indexAt);
}
void MeshVertexBuffer::UnlockIndices() { Unlock(m_index, m_indexAt); }

// Every lock is tried even after one fails, so on false some buffers may still be mapped and
// UnlockAll is needed. The position-normal and index locks fail when their buffer has not been
// made yet.
bool MeshVertexBuffer::LockAll() {
    bool ok = LockPositionNormal();
    if (m_uvColour) ok = LockUvColour() && ok;
    if (m_tangent) ok = LockTangent() && ok;
    return LockIndices() && ok;
}

// Each Unlock does nothing for a buffer that is missing or not mapped.
void MeshVertexBuffer::UnlockAll() {
    UnlockPositionNormal();
    UnlockUvColour();
    UnlockTangent();
    UnlockIndices();
}

// Negative or past-the-end indices give null, and the Write methods then do nothing.
const MeshVertexBuffer::Range* MeshVertexBuffer::RangeAt(int range) const {
    return range >= 0 && std::size_t(range) < m_ranges.size() ? &m_ranges[std::size_t(range)] : nullptr;
}

void MeshVertexBuffer::WritePositionsNormals(int range, const Vec3* positions, const Vec3* normals) {
    const Range* r = RangeAt(range);
    if (!r || !m_pnAt || m_hardwareSkin || !positions || !normals) return;
    // A range starting at vertex 10 begins at byte 240. Skinned buffers are written only by
    // WriteSkinVertices.
    std::uint8_t* at = m_pnAt + std::size_t(r->firstVertex) * kPositionNormalStride;
    for (std::uint32_t v = 0; v < r->vertexCount; ++v, at += kPositionNormalStride) {
        Put(at, &positions[v], 12);
        Put(at + 12, &normals[v], 12);
    }
    m_pnFilled = 1;
}

void MeshVertexBuffer::WriteUV(int range, int channel, const float* uvs) {
    const Range* r = RangeAt(range);
    if (!r || !m_uvColourAt || !uvs || channel < 0 || channel >= m_uvChannels) return;
    // With colour, stride 20 and firstVertex 5, channel 1 starts at 5*20 + 4 + 8 = 112. uvs holds
    // packed (u, v) pairs, one per vertex.
    std::uint8_t* at = m_uvColourAt + std::size_t(r->firstVertex) * m_uvColourStride + (m_hasColour ? 4 : 0) + 8 * channel;
    for (std::uint32_t v = 0; v < r->vertexCount; ++v, at += m_uvColourStride) Put(at, uvs + 2 * v, 8);
}

void MeshVertexBuffer::CommitColor(int range, const std::uint32_t* colours) {
    // Without a colour channel this returns without a warning.
    if (!m_hasColour) return;
    if (!colours) {
        LogWarning("MeshVertexBuffer::CommitColor color = NULL!");
        return;
    }
    const Range* r = RangeAt(range);
    if (!r || !m_uvColourAt) return;
    std::uint8_t* at = m_uvColourAt + std::size_t(r->firstVertex) * m_uvColourStride;
    for (std::uint32_t v = 0; v < r->vertexCount; ++v, at += m_uvColourStride) Put(at, colours + v, 4);
}

void MeshVertexBuffer::WriteTangents(int range, const Vec3* tangents) {
    const Range* r = RangeAt(range);
    if (!r || !m_tangentAt || !tangents) return;
    // Tangents are packed at 12 bytes, so one copy covers the whole range.
    std::memcpy(m_tangentAt + std::size_t(r->firstVertex) * kTangentStride, tangents, std::size_t(r->vertexCount) * 12);
}

// Every index is checked before any is written, so a failure leaves the buffer untouched. For
// example, with sourceFirstVertex 100 and a range starting at 40, index 103 becomes 43.
bool MeshVertexBuffer::WriteIndices(int range, const std::uint16_t* indices, std::uint32_t sourceFirstVertex) {
    const Range* r = RangeAt(range);
    if (!r || !m_indexAt || !indices) return false;
    const std::size_t n = std::size_t(r->triangleCount) * 3;
    // The loaders refuse indices outside their sub-mesh; one here would rebase below zero.
    for (std::size_t i = 0; i < n; ++i) {
        if (indices[i] < sourceFirstVertex || indices[i] - sourceFirstVertex >= r->vertexCount) {
            LogError("MeshVertexBuffer::WriteIndices index %u outside the range!", unsigned(indices[i]));
            return false;
        }
    }
    std::uint8_t* at = m_indexAt + std::size_t(r->firstTriangle) * 6;
    for (std::size_t i = 0; i < n; ++i, at += 2) {
        const std::uint16_t value = std::uint16_t(indices[i] - sourceFirstVertex + r->firstVertex);
        Put(at, &value, 2);
    }
    m_indexFilled = 1;
    return true;
}

void MeshVertexBuffer::WriteSkinVertices(int range, const MeshSkelVertexData& data, std::uint32_t sourceFirstVertex) {
    const Range* r = RangeAt(range);
    if (!r || !m_pnAt || !m_hardwareSkin) return;
    // The source slice must lie inside the data's vertex count.
    if (std::uint64_t(sourceFirstVertex) + r->vertexCount > data.vertexCount) return;
    std::uint8_t* at = m_pnAt + std::size_t(r->firstVertex) * kSkinStride;
    for (std::uint32_t v = 0; v < r->vertexCount; ++v, at += kSkinStride) {
        const std::size_t s = std::size_t(sourceFirstVertex) + v;
        // Zeroing first gives zero position, normal, uv, weights and bone indices for any array
        // too short for this vertex.
        std::memset(at, 0, kSkinStride);
        if (s < data.positions.size()) Put(at, &data.positions[s], 12);
        if (s < data.normals.size()) Put(at + 12, &data.normals[s], 12);
        // Without colour data the vertex is white.
        const std::uint32_t colour = data.hasColour && s < data.colours.size() ? data.colours[s] : 0xFFFFFFFFu;
        Put(at + 24, &colour, 4);
        // Only uv channel 0 has a slot in this layout.
        if (data.uvChannelCount > 0 && 2 * s + 1 < data.uvs[0].size()) Put(at + 28, &data.uvs[0][2 * s], 8);
        // A vertex without four bone entries keeps zero weights.
        if (4 * s + 3 >= data.boneIndices.size() || 4 * s + 3 >= data.weights.size()) continue;
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t bone = data.boneIndices[4 * s + k];
            // Bone 255 ends the influence list; the remaining slots keep their zeroes.
            if (bone == 255) break;
            // The bone index is stored as a float because its element is declared as float4.
            const float index = bone;
            Put(at + 36 + 4 * k, &data.weights[4 * s + k], 4);
            Put(at + 52 + 4 * k, &index, 4);
        }
    }
    m_pnFilled = 1;
}

}  // namespace quor
