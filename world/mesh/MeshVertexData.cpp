#include "world/mesh/MeshVertexData.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "world/core/CollisionMeshRecord.h"

#include "world/core/Log.h"

namespace quor {

namespace {
constexpr std::uint32_t kPerLodChannelsVersion = 0x30008;  // channel count and colour flag per LOD
constexpr std::uint32_t kUnrotatedVersion = 0x20002;

constexpr bool kHostLittle = std::endian::native == std::endian::little;

// A little-endian 32-bit value at p, which the caller has bounded.
template <class T>
T LoadLittle32(const std::uint8_t* p) {
    static_assert(sizeof(T) == 4);
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (!kHostLittle) v = __builtin_bswap32(v);
    return std::bit_cast<T>(v);
}

// count little-endian 32-bit values from p, which the caller has bounded.
template <class T>
void CopyLittle32s(T* out, const std::uint8_t* p, std::size_t count) {
    if constexpr (kHostLittle) {
        if (count) std::memcpy(out, p, count * 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = LoadLittle32<T>(p + 4 * i);
    }
}

// Copies n little-endian indices from `src` to `out` and answers whether all lie in
// [low, high). Every index of every file passes through here, so the check rides on the copy
// instead of reading the indices a second time: v lies inside when v - low (wrapping) is at
// most span - 1, which SSE2 tests with an unsigned saturating subtraction. Sub-meshes are
// often small, so the last partial vector is done again overlapping the one before it.
inline bool CopyIndicesInside(std::uint16_t* out, const std::uint8_t* src, std::size_t n, std::uint32_t low,
                              std::uint64_t high) {
    if (n == 0) return true;
    if (low > 0xFFFF || high <= low) return false;
    const std::uint32_t span = std::uint32_t(std::min<std::uint64_t>(high, 0x10000) - low);  // 1 to 65536
    const std::uint16_t base = std::uint16_t(low), last = std::uint16_t(span - 1);
#if defined(__SSE2__)
    if (kHostLittle && n >= 8) {
        const __m128i vBase = _mm_set1_epi16(std::int16_t(base)), vLast = _mm_set1_epi16(std::int16_t(last));
        __m128i past0 = _mm_setzero_si128(), past1 = _mm_setzero_si128();
        auto step = [&](std::size_t i, __m128i& past) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
            past = _mm_or_si128(past, _mm_subs_epu16(_mm_sub_epi16(v, vBase), vLast));
        };
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            step(i, past0);
            step(i + 8, past1);
            step(i + 16, past0);
            step(i + 24, past1);
        }
        for (; i + 8 <= n; i += 8) step(i, past0);
        if (i < n) step(n - 8, past1);
        const __m128i past = _mm_or_si128(past0, past1);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(past, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    std::uint16_t past = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t v;
        std::memcpy(&v, src + 2 * i, 2);
        if constexpr (!kHostLittle) v = std::uint16_t((v >> 8) | (v << 8));
        out[i] = v;
        past |= std::uint16_t(std::uint16_t(v - base) > last);
    }
    return past == 0;
}

// Copies n bone bytes from `src` to `out` and answers whether one lies in [first, 254]: a bone
// index at or past the skeleton that is not "none".
bool CopyBonesAnyPast(std::uint8_t* out, const std::uint8_t* src, std::size_t n, std::uint32_t first) {
    if (first >= 255) {
        if (n) std::memcpy(out, src, n);
        return false;
    }
    // b - first (wrapping) is at most 254 - first exactly there; saturating subtraction leaves
    // zero for those.
    const std::uint8_t base = std::uint8_t(first), last = std::uint8_t(254 - first);
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i vBase = _mm_set1_epi8(std::int8_t(base)), vLast = _mm_set1_epi8(std::int8_t(last));
        const __m128i zero = _mm_setzero_si128();
        __m128i hit0 = zero, hit1 = zero;
        auto step = [&](std::size_t i, __m128i& hit) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), b);
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(b, vBase), vLast), zero));
        };
        std::size_t i = 0;
        for (; i + 64 <= n; i += 64) {
            step(i, hit0);
            step(i + 16, hit1);
            step(i + 32, hit0);
            step(i + 48, hit1);
        }
        for (; i + 16 <= n; i += 16) step(i, hit0);
        if (i < n) step(n - 16, hit1);
        return _mm_movemask_epi8(_mm_or_si128(hit0, hit1)) != 0;
    }
#endif
    std::uint8_t hit = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = src[i];
        hit |= std::uint8_t(std::uint8_t(src[i] - base) <= last);
    }
    return hit != 0;
}

std::atomic<std::uint64_t> g_maxDatalessBytes{MeshVertexData::kMaxDatalessBytes};

}  // namespace

void MeshVertexData::SetMaxDatalessBytes(std::uint64_t bytes) { g_maxDatalessBytes.store(bytes, std::memory_order_relaxed); }

std::uint64_t MeshVertexData::MaxDatalessBytes() { return g_maxDatalessBytes.load(std::memory_order_relaxed); }

void MeshVertexData::SetSubMeshCount(std::uint32_t count) {
    subMeshCount = count;
    ranges.assign(count, SubMeshRange{});
}

void MeshVertexData::FreeColours() { colours.clear(); }

void MeshVertexData::FreeArrays() {
    positions.clear();
    normals.clear();
    indices.clear();
    for (auto& uv : uvs) uv.clear();
    FreeColours();
}

bool MeshVertexData::Read(BinaryReader& in, std::uint32_t version, std::uint32_t frames) {
    FreeArrays();
    if (frames == 0) {
        in.Fail();
        return false;
    }
    frameCount = frames;
    const bool perLod = version >= kPerLodChannelsVersion;
    // Counts per sub-mesh: 8 bytes, 10 with the per-LOD channel bytes.
    const std::size_t entry = perLod ? 10 : 8;
    if (!in.CheckCount(ranges.size(), entry)) return false;
    const std::uint8_t* table = in.Span(ranges.size() * entry);
    if (!table) return false;
    std::uint64_t vertexSum = 0, triangleSum = 0;
    bool anyColour = false;
    std::uint8_t maxChannels = 0;
    for (SubMeshRange& r : ranges) {
        r.vertexCount = LoadLittle32<std::uint32_t>(table);
        r.triangleCount = LoadLittle32<std::uint32_t>(table + 4);
        if (perLod) {
            r.uvChannelCount = table[8];
            r.hasColour = table[9];
        }
        table += entry;
        r.firstVertex = std::uint32_t(vertexSum);
        r.firstTriangle = std::uint32_t(triangleSum);
        vertexSum += r.vertexCount;
        triangleSum += r.triangleCount;
        if (r.uvChannelCount > kMaxUvChannels) in.Fail();
        maxChannels = std::max(maxChannels, r.uvChannelCount);
        anyColour = anyColour || r.hasColour != 0;
    }
    hasData = in.U32();
    vertexCount = in.U32();
    triangleCount = in.U32();
    if (!perLod) anyColour = (in.U32() != 0) || anyColour;
    // Every range must lie inside the LOD's arrays: the uv and colour data is written at each
    // sub-mesh's first vertex, and the buffers are filled range by range.
    if (!in.Ok() || vertexSum > vertexCount || triangleSum > triangleCount) {
        in.Fail();
        return false;
    }
    hasColour = anyColour ? 1 : 0;
    uvChannelCount = maxChannels;
    uvColourStride = (hasColour ? 4 : 0) + 8u * uvChannelCount;

    const std::uint64_t perVertex = 24ull * frames + 8ull * uvChannelCount + (hasColour ? 4 : 0);
    const std::uint64_t arrayBytes = perVertex * vertexCount + 6ull * triangleCount;
    if (hasData) {
        // The file holds at least the frames' positions and normals and the indices.
        if (!in.CheckCount(24ull * frames * vertexCount + 6ull * triangleCount, 1)) return false;
    } else if (arrayBytes > MaxDatalessBytes()) {
        in.Fail();
        return false;
    }

    const std::size_t v = vertexCount;
    if (!hasData) {
        // Defaults: uv (0, 0), white, zero positions, normals and indices.
        bool made = positions.AllocateZeroed(v * frames) && normals.AllocateZeroed(v * frames) &&
                    indices.AllocateZeroed(std::size_t(triangleCount) * 3);
        for (int c = 0; c < uvChannelCount; ++c) made = made && uvs[c].AllocateZeroed(v * 2);
        if (hasColour) made = made && colours.Assign(v, 0xFFFFFFFFu);
        // A sub-mesh's default triangles sit on its own first vertex (index 0 would name another
        // sub-mesh's vertex); a sub-mesh with triangles has a vertex a 16-bit index can name.
        for (const SubMeshRange& r : ranges) {
            if (r.triangleCount == 0) continue;
            made = made && r.vertexCount != 0 && r.firstVertex <= 0xFFFF;
            if (!made) break;
            std::fill_n(indices.data() + std::size_t(r.firstTriangle) * 3, std::size_t(r.triangleCount) * 3,
                        std::uint16_t(r.firstVertex));
        }
        // Triangles past the ranges keep index 0, which needs a vertex.
        if (triangleSum < triangleCount && vertexCount == 0) made = false;
        if (!made) {
            in.Fail();
            FreeArrays();
            return false;
        }
        return true;
    }
    // Overwritten whole: by the read below, and the vertices no sub-mesh writes by the
    // defaults after it.
    bool made = positions.AllocateUninitialised(v * frames) && normals.AllocateUninitialised(v * frames) &&
                indices.AllocateUninitialised(std::size_t(triangleCount) * 3);
    for (int c = 0; c < uvChannelCount; ++c) made = made && uvs[c].AllocateUninitialised(v * 2);
    if (hasColour) made = made && colours.AllocateUninitialised(v);
    if (!made) {
        in.Fail();
        FreeArrays();
        return false;
    }

    in.Vec3s(positions.data(), v);
    in.Vec3s(normals.data(), v);
    const bool indicesInside = ReadIndices(in);
    // The uv channels, then the colours, sub-mesh by sub-mesh: each section is bounded once.
    std::uint64_t uvBytes = 0, colourBytes = 0;
    for (const SubMeshRange& r : ranges) {
        uvBytes += 8ull * r.vertexCount * r.uvChannelCount;
        colourBytes += r.hasColour ? 4ull * r.vertexCount : 0;
    }
    if (const std::uint8_t* p = in.CheckCount(uvBytes, 1) ? in.Span(std::size_t(uvBytes)) : nullptr) {
        for (const SubMeshRange& r : ranges) {
            for (int c = 0; c < r.uvChannelCount; ++c, p += 8 * std::size_t(r.vertexCount)) {
                CopyLittle32s(uvs[c].data() + std::size_t(r.firstVertex) * 2, p, std::size_t(r.vertexCount) * 2);
            }
        }
    }
    if (const std::uint8_t* p = in.CheckCount(colourBytes, 1) ? in.Span(std::size_t(colourBytes)) : nullptr) {
        for (const SubMeshRange& r : ranges) {
            if (!r.hasColour) continue;
            CopyLittle32s(colours.data() + r.firstVertex, p, r.vertexCount);
            p += 4 * std::size_t(r.vertexCount);
        }
    }
    // Channels and colours a sub-mesh does not have, and vertices past the last range, keep
    // the defaults: uv (0, 0), white.
    auto fill = [this](std::size_t first, std::size_t count, int fromChannel, bool colour) {
        for (int c = fromChannel; c < uvChannelCount; ++c) std::fill_n(uvs[c].data() + first * 2, count * 2, 0.0f);
        if (colour) std::fill_n(colours.data() + first, count, 0xFFFFFFFFu);
    };
    for (const SubMeshRange& r : ranges) fill(r.firstVertex, r.vertexCount, r.uvChannelCount, hasColour && !r.hasColour);
    fill(std::size_t(vertexSum), v - std::size_t(vertexSum), 0, hasColour != 0);
    for (std::uint32_t f = 1; f < frames && in.Ok(); ++f) {
        in.Vec3s(positions.data() + v * f, v);
        in.Vec3s(normals.data() + v * f, v);
    }
    if (!in.Ok() || !indicesInside) {
        in.Fail();
        FreeArrays();
        return false;
    }
    return true;
}

bool MeshVertexData::ReadIndices(BinaryReader& in) {
    // Each sub-mesh's triangles name only its own vertices: the buffers are filled range by
    // range and the indices moved with their range, so a triangle reaching into another
    // sub-mesh would draw the wrong vertices or wrap as a 16-bit index. The ranges follow one
    // another from the first triangle on.
    const std::uint8_t* src = in.Span(indices.size() * 2);
    if (!src) return false;
    bool inside = true;
    std::size_t covered = 0;
    for (const SubMeshRange& r : ranges) {
        const std::size_t first = std::size_t(r.firstTriangle) * 3, n = std::size_t(r.triangleCount) * 3;
        inside = CopyIndicesInside(indices.data() + first, src + 2 * first, n, r.firstVertex,
                                   std::uint64_t(r.firstVertex) + r.vertexCount) && inside;
        covered = first + n;
    }
    // Triangles past the last range belong to no sub-mesh; they still name LOD vertices.
    return CopyIndicesInside(indices.data() + covered, src + 2 * covered, indices.size() - covered, 0, vertexCount) &&
           inside;
}

bool MeshSkelVertexData::Read(BinaryReader& in, std::uint32_t version, std::uint32_t frames) {
    boneIndices.clear();
    weights.clear();
    if (!MeshVertexData::Read(in, version, frames)) return false;
    const std::size_t v = vertexCount;
    bool anyPast = false;
    if (hasData) {
        if (!in.CheckCount(v, 20) || !boneIndices.AllocateUninitialised(v * 4) ||
            !weights.AllocateUninitialised(v * 4)) {
            in.Fail();
            FreeArrays();
            return false;
        }
        const std::uint8_t* bones = in.Span(boneIndices.size());
        anyPast = bones && CopyBonesAnyPast(boneIndices.data(), bones, boneIndices.size(), boneCount);
        in.F32s(weights.data(), weights.size());
    } else {
        if (!boneIndices.AllocateZeroed(v * 4) || !weights.AllocateZeroed(v * 4)) in.Fail();
    }
    // A palette lookup for an influence that names a bone past the skeleton would read past
    // the palette. Writers fill unused slots with bone 0 and weight 0, which never looks one
    // up, so only influences that carry weight must name a bone; 255 always means none.
    if (anyPast && in.Ok()) {
        for (std::size_t i = 0, n = boneIndices.size(); i < n; ++i) {
            const std::uint8_t b = boneIndices[i];
            if (b != kNoBone && b >= boneCount && weights[i] != 0.0f) {
                in.Fail();
                break;
            }
        }
    }
    if (!in.Ok()) {
        FreeArrays();
        return false;
    }
    if (hasData && version < kUnrotatedVersion) {
        // The oldest exporter faced the other way: turn frame 0 half a turn about y.
        const float angle = 3.1415927f;
        const float c = std::cos(angle), s = std::sin(angle);
        for (std::size_t i = 0; i < v; ++i) {
            for (Vec3* p : {&positions[i], &normals[i]}) {
                const float x = p->x, z = p->z;
                p->x = x * c + z * s;
                p->z = -x * s + z * c;
            }
        }
    }
    return true;
}

void MeshSkelVertexData::FreeArrays() {
    MeshVertexData::FreeArrays();
    boneIndices.clear();
    weights.clear();
}

}  // namespace quor
