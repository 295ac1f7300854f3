/*
 * Exercises the quor::d3d9 device in memory. It covers texture and depth-surface reference counts
 * and slots, rectangle locks and ColorFill clipping. It also rasterises indexed user-pointer
 * triangle lists into the back buffer with source-alpha blending, stage colour and alpha
 * operations, and the default culling. Each test builds its own device; Quad, kQuad and Draw give
 * every draw test the same two-triangle layout. SetRecording and SetDrawing are checked to turn
 * off only the call log and the pixels, and a sanitizer death test checks that every vertex byte
 * is read either way.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/Device.h"

namespace {

using namespace quor::d3d9;

// A pre-transformed position with rhw, a packed colour and one texture coordinate pair: 28 bytes,
// the stride Draw passes and the recorded calls show.
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};

// A quad of pre-transformed vertices with the half-pixel offset: pixels [l, r) x [t, b).
std::vector<Vertex> Quad(float l, float t, float r, float b, std::uint32_t colour) {
    // Subtracting 0.5 puts the edges l and r on pixel centres, so exactly pixels l to r - 1 are
    // covered: Quad(2, 3, 10, 7) covers 8 x 4 = 32. The vertices run bottom-left, top-left,
    // bottom-right, top-right.
    return {{l - 0.5f, b - 0.5f, 0, 1, colour, 0, 1},
            {l - 0.5f, t - 0.5f, 0, 1, colour, 0, 0},
            {r - 0.5f, b - 0.5f, 0, 1, colour, 1, 1},
            {r - 0.5f, t - 0.5f, 0, 1, colour, 1, 0}};
}

// Two triangles that share the edge from vertex 1 to vertex 2, both wound the way the default cull
// mode keeps.
const std::uint16_t kQuad[6] = {0, 1, 2, 2, 1, 3};

HRESULT Draw(IDirect3DDevice9& device, const std::vector<Vertex>& v, const std::uint16_t* indices, std::uint32_t tris) {
    // The vertex range runs from 0 over all of v with 16-bit indices; indices must hold 3 * tris
    // entries.
    return device.DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, std::uint32_t(v.size()), tris, indices, D3DFMT_INDEX16,
                                         v.data(), sizeof(Vertex));
}

TEST(DeviceTextures, ReferencesSlotsAndLocks) {
    IDirect3DDevice9 device;
    IDirect3DTexture9* texture = nullptr;
    // One 16 x 8 alpha-only level; the creator holds the first reference.
    ASSERT_EQ(D3DXCreateTexture(&device, 16, 8, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(device.LiveTextures(), 1);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // GetSurfaceLevel adds a reference to the texture, released again below.
    EXPECT_EQ(texture->RefCount(), 2u);
    EXPECT_NE(texture->GetSurfaceLevel(1, &level), D3D_OK);
    // A GetSurfaceLevel that fails for a missing level clears the out pointer.
    EXPECT_EQ(level, nullptr);
    D3DLOCKED_RECT locked;
    const RECT cell{4, 2, 8, 6};
    ASSERT_EQ(texture->LockRect(0, &locked, &cell, 0), D3D_OK);
    // At one byte per pixel the pitch is the texture's 16 pixels, and pBits points at the
    // rectangle's top-left pixel (4, 2).
    EXPECT_EQ(locked.Pitch, 16);
    static_cast<std::uint8_t*>(locked.pBits)[0] = 200;
    EXPECT_NE(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);  // already locked
    texture->UnlockRect(0);
    // Pixel returns the alpha-only value in the top byte of a 32-bit colour: 200 << 24.
    EXPECT_EQ(texture->Level(0)->Pixel(4, 2), 200u << 24);
    const RECT outside{10, 0, 17, 1};
    // The right edge 17 is past the width of 16.
    EXPECT_NE(texture->LockRect(0, &locked, &outside, 0), D3D_OK);
    device.FailTextureLocks(true);
    EXPECT_NE(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    device.FailTextureLocks(false);
    // The stage slot holds a reference of its own.
    device.SetTexture(0, texture);
    // The two releases match the creation reference and the GetSurfaceLevel reference, so only the
    // stage slot keeps the texture alive.
    texture->Release();
    texture->Release();
    EXPECT_EQ(device.LiveTextures(), 1);
    device.SetTexture(0, nullptr);
    EXPECT_EQ(device.LiveTextures(), 0);
    // A zero width is refused.
    EXPECT_NE(device.CreateTexture(0, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);

    IDirect3DSurface9* depth = nullptr;
    IDirect3DSurface9* got = nullptr;
    // No depth surface has been set yet.
    EXPECT_EQ(device.GetDepthStencilSurface(&got), D3DERR_NOTFOUND);
    ASSERT_EQ(device.CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, 0, 0, false, &depth, nullptr), D3D_OK);
    device.SetDepthStencilSurface(depth);
    // Like a texture stage, the depth slot holds its own reference, so the surface lives on until
    // the slot is cleared.
    depth->Release();
    EXPECT_EQ(device.LiveSurfaces(), 1);
    device.SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device.LiveSurfaces(), 0);
}

TEST(DeviceTextures, ColorFillClipsToItsRectangle) {
    IDirect3DDevice9 device;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device.CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* s = target->Level(0);
    ASSERT_EQ(device.ColorFill(s, nullptr, 0xFF102030u), D3D_OK);
    // The rectangle 2..5 by 3..4 is 3 x 1 pixels, the only ones cleared to 0.
    const RECT r{2, 3, 5, 4};
    ASSERT_EQ(device.ColorFill(s, &r, 0), D3D_OK);
    int cleared = 0;
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) cleared += s->Pixel(x, y) == 0;
    EXPECT_EQ(cleared, 3);
    const RECT bad{6, 0, 9, 1};
    EXPECT_NE(device.ColorFill(s, &bad, 0), D3D_OK);
    // A refused fill is still logged with its rectangle and colour.
    EXPECT_EQ(device.Calls().back(), "ColorFill(6,0,9,1,0)");
    target->Release();
}

// With drawing off a fill answers as it would with drawing on and writes no pixel.
TEST(DeviceTextures, ColorFillWithDrawingOffAnswersAndWritesNothing) {
    IDirect3DDevice9 device;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device.CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* s = target->Level(0);
    ASSERT_EQ(device.ColorFill(s, nullptr, 0xFF102030u), D3D_OK);
    device.SetDrawing(false);
    const RECT good{2, 3, 5, 4}, bad{6, 0, 9, 1};
    EXPECT_EQ(device.ColorFill(s, &good, 0), D3D_OK);
    EXPECT_EQ(device.ColorFill(s, nullptr, 0), D3D_OK);
    // With drawing off, a rectangle past the 8-pixel width and a null surface are still refused,
    // as with drawing on.
    EXPECT_NE(device.ColorFill(s, &bad, 0), D3D_OK);
    EXPECT_NE(device.ColorFill(nullptr, nullptr, 0), D3D_OK);
    int kept = 0;
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) kept += s->Pixel(x, y) == 0xFF102030u;
    EXPECT_EQ(kept, 64);
    target->Release();
}

// Two triangles of a quad cover every pixel of it once: half-transparent white blended twice
// would show on the shared edge.
TEST(DeviceDraw, QuadsCoverTheirPixelsOnceAndBlendBySourceAlpha) {
    IDirect3DDevice9 device;
    device.SetBackBufferSize(16, 16);
    device.SetFVF(0x144);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(Draw(device, Quad(2, 3, 10, 7, 0x80FFFFFFu), kQuad, 2), D3D_OK);
    IDirect3DSurface9* target = nullptr;
    device.GetRenderTarget(0, &target);
    int covered = 0;
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::uint32_t p = target->Pixel(x, y);
            const bool inside = x >= 2 && x < 10 && y >= 3 && y < 7;
            if (inside) {
                ++covered;
                // Source alpha 0x80 is about half, so white over black blends to 128. A pixel on
                // the shared edge blended twice would reach about 192.
                EXPECT_EQ((p >> 16) & 0xFF, 128u) << x << "," << y;
            } else {
                EXPECT_EQ(p, 0u) << x << "," << y;
            }
        }
    EXPECT_EQ(covered, 32);
    // DrawnPixels equals the 32 covered pixels, so no pixel was written twice.
    EXPECT_EQ(device.DrawnPixels(), 32u);
    target->Release();
}

TEST(DeviceDraw, TextureAlphaTimesDiffuseCullingAndBadIndices) {
    IDirect3DDevice9 device;
    device.SetBackBufferSize(8, 8);
    IDirect3DTexture9* page = nullptr;
    ASSERT_EQ(D3DXCreateTexture(&device, 4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &page), D3D_OK);
    D3DLOCKED_RECT locked;
    page->LockRect(0, &locked, nullptr, 0);
    // All 16 texels of the 4 x 4 alpha texture set to 255.
    std::memset(locked.pBits, 255, 16);
    page->UnlockRect(0);
    device.SetTexture(0, page);
    device.SetFVF(0x144);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    ASSERT_EQ(Draw(device, Quad(0, 0, 2, 2, 0x4000FF00u), kQuad, 2), D3D_OK);
    IDirect3DSurface9* target = nullptr;
    device.GetRenderTarget(0, &target);
    // Alpha is texture 255 times diffuse 0x40, which gives 0x40; colour is the diffuse green, and
    // with blending off the pixel is stored as it is.
    EXPECT_EQ(target->Pixel(1, 1), 0x4000FF00u);
    // Wound the other way: culled by the default mode.
    const std::uint16_t reversed[6] = {0, 2, 1, 2, 3, 1};
    ASSERT_EQ(Draw(device, Quad(4, 4, 6, 6, 0xFFFFFFFFu), reversed, 2), D3D_OK);
    EXPECT_EQ(target->Pixel(5, 5), 0u);
    // Indices past the vertices given are skipped, not read.
    const std::uint16_t wild[6] = {0, 1, 900, 2, 1, 3};
    ASSERT_EQ(Draw(device, Quad(4, 4, 6, 6, 0xFFFFFFFFu), wild, 2), D3D_OK);
    // The triangle with index 900 is skipped, yet the call is logged with its arguments as given:
    // list type, minimum index 0, 4 vertices, 2 triangles, index format, stride 28.
    EXPECT_EQ(device.Calls().back(), "DrawIndexedPrimitiveUP(4,0,4,2,101,28)");
    target->Release();
    device.SetTexture(0, nullptr);
    page->Release();
}

// A host that never reads the calls or the picture turns both off: the draw still succeeds,
// and switched back on, recording and drawing go on as before.
TEST(DeviceDraw, RecordingAndDrawingSwitchOff) {
    IDirect3DDevice9 device;
    device.SetBackBufferSize(8, 8);
    device.SetFVF(0x144);
    device.SetRecording(false);
    device.SetDrawing(false);
    ASSERT_EQ(Draw(device, Quad(0, 0, 2, 2, 0xFF00FF00u), kQuad, 2), D3D_OK);
    EXPECT_TRUE(device.Calls().empty());
    EXPECT_EQ(device.DrawnPixels(), 0u);
    device.SetRecording(true);
    device.SetDrawing(true);
    ASSERT_EQ(Draw(device, Quad(0, 0, 2, 2, 0xFF00FF00u), kQuad, 2), D3D_OK);
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"DrawIndexedPrimitiveUP(4,0,4,2,101,28)"});
    // The 2 x 2 quad covers 4 pixels.
    EXPECT_EQ(device.DrawnPixels(), 4u);
}

#if defined(__SANITIZE_ADDRESS__)
// Drawing on or off, a draw reads every byte of each vertex its indices reach: a last vertex cut
// short by four bytes shows under the address sanitizer.
TEST(DeviceDrawDeathTest, EveryVertexIsReadWithDrawingOnOrOff) {
    for (bool drawing : {true, false}) {
        SCOPED_TRACE(drawing);
        const std::vector<Vertex> quad = Quad(0, 0, 2, 2, 0xFF00FF00u);
        // Four bytes short of four vertices, copied into a heap block of exactly that size, so any
        // read past it is reported.
        const std::size_t size = quad.size() * sizeof(Vertex) - 4;
        EXPECT_DEATH(
            {
                IDirect3DDevice9 device;
                device.SetBackBufferSize(8, 8);
                device.SetFVF(0x144);
                device.SetDrawing(drawing);
                auto* bytes = new std::uint8_t[size];
                std::memcpy(bytes, quad.data(), size);
                device.DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kQuad, D3DFMT_INDEX16, bytes,
                                              sizeof(Vertex));
                delete[] bytes;
            },
            "heap-buffer-overflow");
    }
}
#endif

}  // namespace
