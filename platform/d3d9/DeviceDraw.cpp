// The device's textures, slots, states and its software drawing of pre-transformed triangles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/d3d9/Device.h"

namespace quor::d3d9 {

namespace {

// Vertex layout the indexed draw rasterises: position with reciprocal w, one packed diffuse colour
// and one 2D texture coordinate, 28 bytes per vertex in the order Vertex and ReadVertex use.
constexpr std::uint32_t kTexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Field order matches the byte offsets ReadVertex copies from, so a laid-out vertex is 7 four-byte
// values.
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};

// Each field is copied with memcpy, so the caller's vertex memory need not be aligned for float or
// uint32 reads.
Vertex ReadVertex(const std::uint8_t* p) {
    Vertex v;
    std::memcpy(&v.x, p, 4);
    std::memcpy(&v.y, p + 4, 4);
    std::memcpy(&v.z, p + 8, 4);
    std::memcpy(&v.rhw, p + 12, 4);
    std::memcpy(&v.colour, p + 16, 4);
    std::memcpy(&v.u, p + 20, 4);
    std::memcpy(&v.v, p + 24, 4);
    return v;
}

// Extracts one 8-bit channel of a packed ARGB value as 0..1; shift 16 is red, 8 green, 0 blue, 24
// alpha.
float Channel(std::uint32_t argb, int shift) { return float((argb >> shift) & 0xFF) / 255.0f; }

struct Rgba {
    float r, g, b, a;
};

Rgba Unpack(std::uint32_t argb) { return {Channel(argb, 16), Channel(argb, 8), Channel(argb, 0), Channel(argb, 24)}; }

// Only the low four bits select the argument; a texture argument yields the sampled value and
// anything else falls back to the interpolated diffuse.
float Arg(std::uint32_t arg, float diffuse, float texture) {
    switch (arg & 0xF) {
    case D3DTA_TEXTURE: return texture;
    default: return diffuse;  // diffuse, or the current value, which at stage 0 is the diffuse
    }
}

// Three operations are evaluated; any other op, including disable, passes the diffuse value
// through unchanged.
float Combine(std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2, float diffuse, float texture) {
    switch (op) {
    case D3DTOP_SELECTARG1: return Arg(arg1, diffuse, texture);
    case D3DTOP_SELECTARG2: return Arg(arg2, diffuse, texture);
    case D3DTOP_MODULATE: return Arg(arg1, diffuse, texture) * Arg(arg2, diffuse, texture);
    default: return diffuse;
    }
}

// Zero, source alpha and its inverse are handled; every other blend mode counts as a factor of 1.
float Factor(std::uint32_t blend, float srcAlpha) {
    switch (blend) {
    case D3DBLEND_ZERO: return 0.0f;
    case D3DBLEND_SRCALPHA: return srcAlpha;
    case D3DBLEND_INVSRCALPHA: return 1.0f - srcAlpha;
    default: return 1.0f;
    }
}

// Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
std::uint8_t Byte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Bilinear sampling between the four texels around (u, v), edges clamped.
Rgba SampleLinear(const IDirect3DSurface9& level, float u, float v) {
    // Texel centres sit at half-texel offsets, so u = 0.5 on a 4-texel row gives fx = 1.5, x0 = 1
    // and ax = 0.5, an even mix of texels 1 and 2.
    const long w = long(level.Width()), h = long(level.Height());
    const float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
    const long x0 = long(std::floor(fx)), y0 = long(std::floor(fy));
    const float ax = fx - float(x0), ay = fy - float(y0);
    auto at = [&](long x, long y) {
        // Neighbours past an edge are clamped to the last row or column rather than wrapped.
        return Unpack(level.Pixel(std::uint32_t(std::clamp(x, 0L, w - 1)), std::uint32_t(std::clamp(y, 0L, h - 1))));
    };
    const Rgba a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    auto mix = [&](float p, float q, float r, float t) {
        return (p * (1 - ax) + q * ax) * (1 - ay) + (r * (1 - ax) + t * ax) * ay;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

}  // namespace

// Resets to depth test and write on, opaque replace blending, counter-clockwise culling and an
// always-passing alpha test; stage 0 multiplies texture colour by the current (diffuse) colour and
// takes alpha from the texture, later stages are disabled, and every sampler uses point filtering.
void IDirect3DDevice9::DefaultStates() {
    m_renderStates[D3DRS_ZENABLE] = 1;
    m_renderStates[D3DRS_ZWRITEENABLE] = 1;
    m_renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    for (int stage = 0; stage < 8; ++stage) {
        m_stageStates[stage][D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        m_stageStates[stage][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        m_stageStates[stage][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        m_stageStates[stage][D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        m_stageStates[stage][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m_stageStates[stage][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    }
    for (auto& sampler : m_samplerStates) {
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    }
}

// Appends one "name(a,b,...)" line per call; the caller already holds m_mutex, since every caller
// records inside its own lock.
void IDirect3DDevice9::Record(const char* name, std::initializer_list<long long> args) {
    // The text is built only when it is kept.
    if (!m_recording) return;
    std::string s = name;
    s += '(';
    bool first = true;
    for (long long a : args) {
        if (!first) s += ',';
        s += std::to_string(a);
        first = false;
    }
    s += ')';
    // A long-running host keeps the latest calls only.
    if (m_calls.size() >= 65536) m_calls.erase(m_calls.begin(), m_calls.begin() + 32768);
    m_calls.push_back(std::move(s));
}

void IDirect3DDevice9::SetDrawing(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drawing = on;
}

void IDirect3DDevice9::SetRecording(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recording = on;
    // Swapping with an empty vector frees the stored text, not just the count.
    if (!on) std::vector<std::string>().swap(m_calls);
}

HRESULT IDirect3DDevice9::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                        std::uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DTexture9** out, void*) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Zero or over-8192 sizes, and formats with no known pixel size, fail before any lock is taken
    // or memory is counted.
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || BytesPerPixel(format) == 0)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Admit sees the pixel count; at the 8192 limit this is 2^26, which fits in 32 bits.
    if (const HRESULT hr = Admit(width * height); hr != D3D_OK) return hr;
    *out = new IDirect3DTexture9(this, width, height, levels, usage, format, pool);
    // The device keeps every texture it made, so LiveTextures can count them and Destroy can tell
    // its own pointers from others.
    m_textures.push_back(*out);
    Record("CreateTexture", {width, height, levels, usage, format, pool});
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                                    std::uint32_t, std::uint32_t, bool, IDirect3DSurface9** out,
                                                    void*) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Depth surfaces skip the format check that textures make, so any format is accepted.
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const HRESULT hr = Admit(width * height); hr != D3D_OK) return hr;
    *out = new IDirect3DSurface9(this, nullptr, width, height, format, D3DUSAGE_DEPTHSTENCIL);
    m_surfaces.push_back(*out);
    Record("CreateDepthStencilSurface", {width, height, format});
    return D3D_OK;
}

void IDirect3DDevice9::Destroy(IDirect3DTexture9* texture) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_textures.begin(), m_textures.end(), texture);
    // A pointer the device does not hold, including one already destroyed, is ignored rather than
    // deleted twice.
    if (it == m_textures.end()) return;
    m_textures.erase(it);
    delete texture;
}

void IDirect3DDevice9::Destroy(IDirect3DSurface9* surface) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_surfaces.begin(), m_surfaces.end(), surface);
    if (it == m_surfaces.end()) return;
    m_surfaces.erase(it);
    delete surface;
}

IDirect3DSurface9* IDirect3DDevice9::BackBuffer() {
    // The back buffer is made on first use with the size set by SetBackBufferSize, or the defaults
    // if none was set.
    if (!m_backBuffer) {
        m_backBuffer = new IDirect3DSurface9(nullptr, nullptr, m_backWidth, m_backHeight, D3DFMT_A8R8G8B8,
                                             D3DUSAGE_RENDERTARGET);
        // The device's own reference, never given up.
        m_backBuffer->m_refs = 1u << 30;
    }
    return m_backBuffer;
}

// Size changes are taken only before the back buffer exists and only when both sides are non-zero;
// afterwards the call does nothing.
void IDirect3DDevice9::SetBackBufferSize(std::uint32_t width, std::uint32_t height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_backBuffer && width > 0 && height > 0) {
        m_backWidth = width;
        m_backHeight = height;
    }
}

HRESULT IDirect3DDevice9::SetRenderTarget(std::uint32_t index, IDirect3DSurface9* surface) {
    IDirect3DSurface9* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("SetRenderTarget", {index, surface ? 1 : 0});
        // Only target 0 is kept; it can never be empty.
        if (index != 0 || !surface || !(surface->Usage() & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
        // The back buffer is stored as null, so a null m_renderTarget always means the back buffer
        // and no reference is added to it.
        if (surface == BackBuffer()) surface = nullptr;
        old = std::exchange(m_renderTarget, surface);
    }
    // The new surface is referenced before the old one is released, so setting the same surface
    // again never lets its count pass through zero.
    if (surface) surface->AddRef();
    if (old) old->Release();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(std::uint32_t index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *surface = nullptr;
    if (index != 0) return D3DERR_NOTFOUND;
    // With no separate target the back buffer is returned, so a caller always gets a surface for
    // index 0 and must Release it.
    IDirect3DSurface9* s = m_renderTarget ? m_renderTarget : BackBuffer();
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    IDirect3DSurface9* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("SetDepthStencilSurface", {surface ? 1 : 0});
        old = std::exchange(m_depthStencil, surface);
    }
    if (surface) surface->AddRef();
    if (old) old->Release();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *surface = m_depthStencil;
    if (!m_depthStencil) return D3DERR_NOTFOUND;
    m_depthStencil->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(std::uint32_t stage, IDirect3DTexture9* texture) {
    // Slots 0 to 7 only; the check comes before locking, so an invalid stage is neither stored nor
    // recorded.
    if (stage >= 8) return D3DERR_INVALIDCALL;
    IDirect3DTexture9* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("SetTexture", {stage, texture ? 1 : 0});
        // The slot holds its own reference: the new texture is referenced and the replaced one
        // released after the lock is dropped.
        old = std::exchange(m_stageTextures[stage], texture);
    }
    if (texture) texture->AddRef();
    if (old) old->Release();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTexture(std::uint32_t stage, IDirect3DTexture9** texture) {
    if (!texture || stage >= 8) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *texture = m_stageTextures[stage];
    // The caller gets a referenced texture, or null with D3D_OK when the slot is empty.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) {
    // Out-of-range states fail before indexing the state table and are not recorded.
    if (state >= 256) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("SetRenderState", {state, value});
    m_renderStates[state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, std::uint32_t* value) {
    if (state >= 256 || !value) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *value = m_renderStates[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                               std::uint32_t value) {
    // Both the stage and the state type are range-checked before indexing, and a rejected call is
    // not recorded.
    if (stage >= 8 || type >= 33) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("SetTextureStageState", {stage, type, value});
    m_stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                               std::uint32_t* value) {
    if (stage >= 8 || type >= 33 || !value) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *value = m_stageStates[stage][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(std::uint32_t sampler, D3DSAMPLERSTATETYPE type, std::uint32_t value) {
    // Sampler index and state type are range-checked before indexing; a rejected call is not
    // recorded.
    if (sampler >= 16 || type >= 14) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("SetSamplerState", {sampler, type, value});
    m_samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(std::uint32_t sampler, D3DSAMPLERSTATETYPE type, std::uint32_t* value) {
    if (sampler >= 16 || type >= 14 || !value) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *value = m_samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(std::uint32_t fvf) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("SetFVF", {fvf});
    // Any value is stored; the draw calls decide later whether it is one they rasterise.
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetFVF(std::uint32_t* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mutex);
    *fvf = m_fvf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The call is recorded before validation, so rejected fills still show in the call log.
    if (rect)
        Record("ColorFill", {rect->left, rect->top, rect->right, rect->bottom, colour});
    else
        Record("ColorFill", {colour});
    if (!surface || BytesPerPixel(surface->Format()) == 0 || surface->Locked()) return D3DERR_INVALIDCALL;
    RECT r{0, 0, std::int32_t(surface->Width()), std::int32_t(surface->Height())};
    if (rect) {
        // Rectangles must lie fully inside the surface; an empty one (left == right) passes and
        // fills nothing.
        if (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom ||
            std::uint32_t(rect->right) > surface->Width() || std::uint32_t(rect->bottom) > surface->Height())
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    // A host that never looks at the picture has no use for the fill's pixels either.
    if (!m_drawing) return D3D_OK;
    const std::uint32_t bpp = BytesPerPixel(surface->Format());
    const std::size_t width = std::size_t(r.right - r.left);
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        std::uint8_t* row = surface->Bits() + std::size_t(y) * surface->Pitch() + std::size_t(r.left) * bpp;
        // A 4-byte row of width 5 fills pixel 0, then copies 1, 2 and finally 1 more pixel, each
        // copy reading from already-filled pixels at the row start.
        if (bpp == 4) {
            // The first pixel, then doubling copies of what is already filled.
            if (width == 0) continue;
            std::memcpy(row, &colour, 4);
            for (std::size_t done = 1; done < width; done *= 2)
                std::memcpy(row + done * 4, row, std::min(done, width - done) * 4);
        } else {
            // Other pixel sizes are filled with the colour's top byte, width bytes per row.
            std::memset(row, int(colour >> 24), width);
        }
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t minIndex,
                                                 std::uint32_t vertexCount, std::uint32_t primitiveCount,
                                                 const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                                 std::uint32_t stride) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("DrawIndexedPrimitiveUP", {type, minIndex, vertexCount, primitiveCount, indexFormat, stride});
    // Missing pointers or zero counts fail; both index widths are accepted, and only after this
    // check do unsupported draws return.
    if (!indices || !vertices || primitiveCount == 0 || vertexCount == 0) return D3DERR_INVALIDCALL;
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    // Only indexed triangle lists in the 28-byte textured layout on an A8R8G8B8 target are
    // handled; anything else draws nothing but reports success.
    if (type != D3DPT_TRIANGLELIST || m_fvf != kTexFvf || stride < 28) return D3D_OK;
    IDirect3DSurface9* target = m_renderTarget ? m_renderTarget : BackBuffer();
    if (target->Format() != D3DFMT_A8R8G8B8 || target->Locked()) return D3D_OK;
    IDirect3DTexture9* texture = m_stageTextures[0];
    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    // Bytes per index: 2 for 16-bit indices, 4 for 32-bit.
    const std::uint32_t width = indexFormat == D3DFMT_INDEX16 ? 2 : 4;
    const auto* indexBytes = static_cast<const std::uint8_t*>(indices);
    // Without pixels, the vertices the indices reach are copied out in one block, as the
    // runtime copies a user-memory draw's vertices: every one is still read, at the cost of one
    // copy rather than three reads of each triangle's corners.
    std::uint32_t first = std::numeric_limits<std::uint32_t>::max(), last = 0;
    const auto copyVertices = [&] {
        // Covers vertices first through last plus the size of one Vertex, the span every used
        // vertex's bytes lie in.
        const std::size_t size = std::size_t(last - first) * stride + sizeof(Vertex);
        if (m_vertexCopy.size() < size) m_vertexCopy.resize(size);
        std::memcpy(m_vertexCopy.data(), bytes + std::size_t(first) * stride, size);
    };
    if (!m_drawing) {
        // The usual draw, every index inside the declared vertices, takes one pass over the
        // indices; one outside them sends the draw through the triangles below.
        const std::size_t indexCount = std::size_t(primitiveCount) * 3;
        for (std::size_t i = 0; i < indexCount; ++i) {
            std::uint32_t index = 0;
            if (width == 2) {
                std::uint16_t shortIndex = 0;
                std::memcpy(&shortIndex, indexBytes + 2 * i, 2);
                index = shortIndex;
            } else {
                std::memcpy(&index, indexBytes + 4 * i, 4);
            }
            first = std::min(first, index);
            last = std::max(last, index);
        }
        // The upper bound is widened to 64 bits so minIndex + vertexCount cannot wrap around.
        if (first >= minIndex && last < std::uint64_t(minIndex) + vertexCount) {
            copyVertices();
            return D3D_OK;
        }
        // Reset so the per-triangle pass below gathers its range from kept triangles only.
        first = std::numeric_limits<std::uint32_t>::max();
        last = 0;
    }
    for (std::uint32_t p = 0; p < primitiveCount; ++p) {
        std::uint32_t index[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t* at = indexBytes + (std::size_t(p) * 3 + k) * width;
            if (width == 2) {
                std::uint16_t shortIndex = 0;
                std::memcpy(&shortIndex, at, 2);
                index[k] = shortIndex;
            } else {
                std::memcpy(&index[k], at, 4);
            }
            // Indices outside the vertices the caller declared are skipped, not read.
            if (index[k] < minIndex || index[k] >= std::uint64_t(minIndex) + vertexCount) inside = false;
        }
        // A triangle with any corner out of range is dropped whole; its other corners are neither
        // drawn nor counted in the copy range.
        if (!inside) continue;
        if (m_drawing) {
            const std::uint8_t* corner[3];
            for (int k = 0; k < 3; ++k) corner[k] = bytes + std::size_t(index[k]) * stride;
            DrawTriangle(corner, target, texture);
            continue;
        }
        // Only triangles kept by the range check widen the block that copyVertices takes.
        for (const std::uint32_t i : index) {
            if (i < first) first = i;
            if (i > last) last = i;
        }
    }
    // While drawing, first is never lowered, so no copy is made; with no triangle kept the copy is
    // skipped too.
    if (first <= last) copyVertices();
    return D3D_OK;
}

void IDirect3DDevice9::DrawTriangle(const std::uint8_t* const corner[3], IDirect3DSurface9* target,
                                    IDirect3DTexture9* texture) {
    // The corners are read even when drawing is off, so every referenced vertex is still touched.
    const Vertex v0 = ReadVertex(corner[0]), v1 = ReadVertex(corner[1]), v2 = ReadVertex(corner[2]);
    if (!m_drawing) return;
    // Twice the signed area; positive winds clockwise on the screen (y down).
    const float area = (v1.x - v0.x) * (v2.y - v0.y) - (v1.y - v0.y) * (v2.x - v0.x);
    // Degenerate or non-finite triangles are dropped before any pixel loop.
    if (area == 0.0f || !std::isfinite(area)) return;
    const std::uint32_t cull = m_renderStates[D3DRS_CULLMODE];
    // Counter-clockwise culling drops negative-area triangles and clockwise culling positive ones;
    // any other mode draws both.
    if ((cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0)) return;
    const float minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
    const float minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
    // Pixel centres are at integer coordinates: a min x of 2.3 starts at column 3; bounds are
    // clamped to -1 and 1e6 before conversion so huge or negative floats cannot overflow long.
    const long x0 = std::max(0L, long(std::ceil(std::max(minX, -1.0f))));
    const long y0 = std::max(0L, long(std::ceil(std::max(minY, -1.0f))));
    const long x1 = std::min(long(target->Width()) - 1, long(std::floor(std::min(maxX, 1e6f))));
    const long y1 = std::min(long(target->Height()) - 1, long(std::floor(std::min(maxY, 1e6f))));
    // Only the first level of the stage-0 texture is sampled; with no texture the texture value is
    // white.
    IDirect3DSurface9* level = texture ? texture->Level(0) : nullptr;
    // Only stage 0 is evaluated; later stages' settings have no effect on the pixels.
    const std::uint32_t* stage = m_stageStates[0];
    const bool alphaTest = m_renderStates[D3DRS_ALPHATESTENABLE] != 0;
    const std::uint32_t alphaFunc = m_renderStates[D3DRS_ALPHAFUNC];
    const float alphaRef = float(m_renderStates[D3DRS_ALPHAREF] & 0xFF) / 255.0f;
    const bool blend = m_renderStates[D3DRS_ALPHABLENDENABLE] != 0;
    const std::uint32_t srcBlend = m_renderStates[D3DRS_SRCBLEND], dstBlend = m_renderStates[D3DRS_DESTBLEND];
    // Multiplying edge values by the sign makes inside pixels positive for both windings, so one
    // test serves front and back faces.
    const float sign = area > 0 ? 1.0f : -1.0f;
    const Vertex* v[3] = {&v0, &v1, &v2};
    // Top-left rule: a pixel centre exactly on an edge belongs to the triangle only for a top
    // or left edge, so two triangles sharing an edge cover each pixel once.
    bool topLeft[3];
    for (int e = 0; e < 3; ++e) {
        const Vertex& a = *v[(e + 1) % 3];
        const Vertex& b = *v[(e + 2) % 3];
        const float dx = (b.x - a.x) * sign, dy = (b.y - a.y) * sign;
        topLeft[e] = (dy == 0 && dx > 0) || dy < 0;
    }
    const Rgba d0 = Unpack(v0.colour), d1 = Unpack(v1.colour), d2 = Unpack(v2.colour);
    for (long py = y0; py <= y1; ++py) {
        std::uint8_t* row = target->Bits() + std::size_t(py) * target->Pitch();
        for (long px = x0; px <= x1; ++px) {
            float w[3];
            bool covered = true;
            for (int e = 0; e < 3 && covered; ++e) {
                const Vertex& a = *v[(e + 1) % 3];
                const Vertex& b = *v[(e + 2) % 3];
                // w[e] is the edge function of the edge opposite vertex e, so divided by the sum
                // it is that vertex's barycentric weight.
                w[e] = ((b.x - a.x) * (float(py) - a.y) - (b.y - a.y) * (float(px) - a.x)) * sign;
                covered = w[e] > 0 || (w[e] == 0 && topLeft[e]);
            }
            if (!covered) continue;
            const float sum = w[0] + w[1] + w[2];
            // b2 is taken as the remainder so the three weights sum to exactly 1.
            const float b0 = w[0] / sum, b1 = w[1] / sum, b2 = 1.0f - b0 - b1;
            Rgba diffuse{d0.r * b0 + d1.r * b1 + d2.r * b2, d0.g * b0 + d1.g * b1 + d2.g * b2,
                         d0.b * b0 + d1.b * b1 + d2.b * b2, d0.a * b0 + d1.a * b1 + d2.a * b2};
            Rgba tex{1, 1, 1, 1};
            if (level) {
                const float u = v0.u * b0 + v1.u * b1 + v2.u * b2;
                const float t = v0.v * b0 + v1.v * b1 + v2.v * b2;
                if (m_samplerStates[0][D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR) {
                    tex = SampleLinear(*level, u, t);
                } else {
                    // Point sampling picks the texel containing the coordinate: u = 0.5 on a
                    // width-4 level gives column 2; coordinates outside 0..1 clamp to the edge
                    // texel.
                    const long tx = std::clamp(long(std::floor(u * float(level->Width()))), 0L, long(level->Width()) - 1);
                    const long ty = std::clamp(long(std::floor(t * float(level->Height()))), 0L, long(level->Height()) - 1);
                    const std::uint32_t texel = level->Pixel(std::uint32_t(tx), std::uint32_t(ty));
                    tex = Unpack(texel);
                }
            }
            Rgba src;
            src.r = Combine(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2], diffuse.r, tex.r);
            src.g = Combine(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2], diffuse.g, tex.g);
            src.b = Combine(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2], diffuse.b, tex.b);
            src.a = Combine(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2], diffuse.a, tex.a);
            if (alphaTest) {
                // Only always, greater-or-equal and greater are evaluated; any other compare
                // function rejects every pixel while the test is on.
                const bool pass = alphaFunc == D3DCMP_ALWAYS || (alphaFunc == D3DCMP_GREATEREQUAL && src.a >= alphaRef) ||
                                  (alphaFunc == D3DCMP_GREATER && src.a > alphaRef);
                if (!pass) continue;
            }
            std::uint8_t* pixel = row + std::size_t(px) * 4;
            if (blend) {
                std::uint32_t dst;
                std::memcpy(&dst, pixel, 4);
                const Rgba d = Unpack(dst);
                // Both factors take the source alpha; the destination is read back from the target
                // before blending.
                const float sf = Factor(srcBlend, src.a), df = Factor(dstBlend, src.a);
                src = {src.r * sf + d.r * df, src.g * sf + d.g * df, src.b * sf + d.b * df, src.a * sf + d.a * df};
            }
            // The result is repacked as ARGB with each channel clamped and rounded by Byte.
            const std::uint32_t out = std::uint32_t(Byte(src.a)) << 24 | std::uint32_t(Byte(src.r)) << 16 |
                                      std::uint32_t(Byte(src.g)) << 8 | Byte(src.b);
            std::memcpy(pixel, &out, 4);
            // Counts pixels written, after the alpha test and any blend, for DrawnPixels.
            ++m_drawnPixels;
        }
    }
}

std::vector<std::string> IDirect3DDevice9::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so the caller can read it while the device keeps recording.
    return m_calls;
}

void IDirect3DDevice9::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string>().swap(m_calls);
}

int IDirect3DDevice9::LiveTextures() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_textures.size());
}

int IDirect3DDevice9::LiveSurfaces() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_surfaces.size());
}

// Sets the flag without taking m_mutex.
void IDirect3DDevice9::FailTextureLocks(bool fail) { m_failLocks = fail; }

std::uint64_t IDirect3DDevice9::DrawnPixels() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_drawnPixels;
}

// --- the frame: cooperative level, clear, scene bracket, present, strips ----------------------------

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    // Returns whatever FailCooperativeLevel last set; Present also reads it to decide whether to
    // report the device lost.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cooperativeLevel;
}

void IDirect3DDevice9::FailCooperativeLevel(HRESULT code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cooperativeLevel = code;
}

HRESULT IDirect3DDevice9::Clear(std::uint32_t count, const RECT* rects, std::uint32_t flags, D3DCOLOR colour, float z,
                                std::uint32_t stencil) {
    IDirect3DSurface9* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Depth is recorded as an integer, so fractional z values appear truncated in the log.
        Record("Clear", {count, flags, colour, static_cast<long long>(z), stencil});
        target = m_renderTarget ? m_renderTarget : BackBuffer();
    }
    // Depth and stencil flags are recorded but otherwise ignored; only a target clear changes
    // pixels.
    if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
    // ColorFill is called with the lock released, since it takes m_mutex itself and the mutex is
    // not recursive.
    if (count == 0 || !rects) return ColorFill(target, nullptr, colour);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each rectangle is clipped to the target: (-5, 0, 10, 10) on an 8x8 target becomes (0, 0,
        // 8, 8); rectangles clipped to nothing are skipped.
        RECT r = rects[i];
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, std::int32_t(target->Width()));
        r.bottom = std::min(r.bottom, std::int32_t(target->Height()));
        if (r.left < r.right && r.top < r.bottom) ColorFill(target, &r, colour);
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::BeginScene() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("BeginScene", {});
    // Nested begins fail, but the attempt is still recorded; only successful begins are counted.
    if (m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = true;
    ++m_sceneBegins;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("EndScene", {});
    if (!m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const RECT*, const RECT*, void*, const void*) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("Present", {});
    ++m_presents;
    // A failing cooperative level still counts the present but leaves the previous image
    // unchanged.
    if (m_cooperativeLevel != D3D_OK) return D3DERR_DEVICELOST;
    // The back buffer is copied even when another render target is set.
    IDirect3DSurface9* back = BackBuffer();
    m_presentedWidth = back->Width();
    m_presentedHeight = back->Height();
    // The image is zeroed first, so a back buffer in another format presents as all zero pixels.
    m_presented.assign(std::size_t(m_presentedWidth) * m_presentedHeight, 0);
    if (back->Format() == D3DFMT_A8R8G8B8) std::memcpy(m_presented.data(), back->Bits(), m_presented.size() * 4);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertices,
                                          std::uint32_t stride) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("DrawPrimitiveUP", {type, primitiveCount, stride});
    if (!vertices || primitiveCount == 0) return D3DERR_INVALIDCALL;
    // Diffuse colour is optional here: with it the layout is 28 bytes, without it 24, and no other
    // FVF bits may be set.
    const bool diffuse = (m_fvf & D3DFVF_DIFFUSE) != 0;
    const std::uint32_t wanted = D3DFVF_XYZRHW | D3DFVF_TEX1 | (diffuse ? D3DFVF_DIFFUSE : 0);
    if (m_fvf != wanted || stride < (diffuse ? 28u : 24u)) return D3D_OK;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP) return D3D_OK;
    IDirect3DSurface9* target = m_renderTarget ? m_renderTarget : BackBuffer();
    if (target->Format() != D3DFMT_A8R8G8B8 || target->Locked()) return D3D_OK;
    // A list of n triangles reads 3n vertices, a strip n + 2.
    const std::uint32_t count = type == D3DPT_TRIANGLELIST ? primitiveCount * 3 : primitiveCount + 2;
    // Every vertex in the layout the rasteriser reads, white where no colour is given.
    std::vector<std::uint8_t> laid(std::size_t(count) * 28);
    const auto* in = static_cast<const std::uint8_t*>(vertices);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* src = in + std::size_t(i) * stride;
        std::uint8_t* dst = laid.data() + std::size_t(i) * 28;
        std::memcpy(dst, src, 16);
        const std::uint32_t white = 0xFFFFFFFFu;
        if (diffuse) {
            std::memcpy(dst + 16, src + 16, 12);
        } else {
            std::memcpy(dst + 16, &white, 4);
            // Without diffuse, the texture coordinate sits at offset 16 in the source and is moved
            // to offset 20.
            std::memcpy(dst + 20, src + 16, 8);
        }
    }
    for (std::uint32_t p = 0; p < primitiveCount; ++p) {
        std::uint32_t a = p * 3, b = p * 3 + 1, c = p * 3 + 2;
        if (type == D3DPT_TRIANGLESTRIP) {
            // Odd triangles of a strip swap two corners to keep the strip's winding.
            a = p, b = p + 1, c = p + 2;
            // Triangle 1 of a strip uses vertices 1, 2, 3, reordered to 2, 1, 3 so its area has
            // the same sign as triangle 0 for culling.
            if (p % 2) std::swap(a, b);
        }
        const std::uint8_t* corner[3] = {laid.data() + std::size_t(a) * 28, laid.data() + std::size_t(b) * 28,
                                         laid.data() + std::size_t(c) * 28};
        // Unlike the indexed draw, the triangles go to DrawTriangle even with drawing off, where
        // they return after reading their corners.
        DrawTriangle(corner, target, m_stageTextures[0]);
    }
    return D3D_OK;
}

int IDirect3DDevice9::Presents() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_presents;
}

int IDirect3DDevice9::SceneBegins() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sceneBegins;
}

bool IDirect3DDevice9::InScene() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inScene;
}

std::vector<std::uint32_t> IDirect3DDevice9::PresentedImage(std::uint32_t* width, std::uint32_t* height) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (width) *width = m_presentedWidth;
    if (height) *height = m_presentedHeight;
    // Returns a copy of the last presented pixels, width times height values in row order, empty
    // before any successful present.
    return m_presented;
}

std::uint32_t IDirect3DDevice9::PresentedPixel(std::uint32_t x, std::uint32_t y) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Coordinates outside the last presented image give 0 rather than failing.
    if (x >= m_presentedWidth || y >= m_presentedHeight) return 0;
    return m_presented[std::size_t(y) * m_presentedWidth + x];
}

}  // namespace quor::d3d9
