/*
 * Cuts a mask image placed on the map into one two-texture quad per 256-pixel ground block it
 * overlaps, and also keeps the same image as an area map for point tests. Each part builds its
 * material from the process-wide effect current when the part is made, so LoadSharedEffect has to
 * run before any picture is loaded. Load reads the area map, then the texture, works out the
 * covered block range and creates the parts with the mask texture bound. The ground later gives
 * each part its block texture and a view offset. Render first draws the pictures recorded as
 * behind the mask, then the parts, and stamps the draw time.
 */
#include "world/scene/MaskPicture.h"

#include <algorithm>
#include <cmath>

#include "platform/host/IMaterial.h"
#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "platform/host/ITexture.h"
#include "platform/win32/Clock.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/fx/Picture.h"
#include "world/fx/SharedEffects.h"

namespace quor::world {

namespace {

constexpr std::uint32_t kTwoTextureQuadFormat = 0x244;  // XYZRHW | DIFFUSE | TEX2
constexpr float kBlockSize = 256.0f;
// Shared by every part's material; LoadSharedEffect leaves an existing one in place, so the
// variant of the first load stays until ReleaseSharedEffect.
render::IEffect* g_maskEffect = nullptr;

render::IRenderer* Renderer() { return Interfaces().renderer; }

}  // namespace

// --- MaskPart ---------------------------------------------------------------------------------

MaskPart::MaskPart(const float* rect, const float* baseUV, const float* markUV, std::int32_t column,
                   std::int32_t row)
    : m_column(column), m_row(row) {
    // Each of the three arrays must hold at least four floats.
    std::copy(rect, rect + 4, m_rect);
    std::copy(baseUV, baseUV + 4, m_baseUV);
    std::copy(markUV, markUV + 4, m_markUV);
    render::IRenderer* renderer = Renderer();
    // Without a renderer the part keeps its rectangles but gets no quad or material, so the
    // setters and Draw have nothing to act on.
    if (!renderer) return;
    m_quad = renderer->CreatePrimitive(7, kTwoTextureQuadFormat);
    if (m_quad) {
        m_quad->SetVertexCount(1, -1, 0, 1);
        const float origin[2] = {0.0f, 0.0f};
        // Until the ground supplies a view offset, the quad sits at the plain map rectangle.
        SetViewOffset(origin);
    }
    m_material = renderer->CreateMaterial(g_maskEffect);
    // The material is attached only when a quad exists; a material made without a quad is still
    // released in the destructor.
    if (m_quad) m_quad->SetMaterial(m_material);
}

MaskPart::~MaskPart() {
    render::IRenderer* renderer = Renderer();
    if (!renderer) return;
    if (m_quad) {
        m_quad->Release();
        renderer->ReleasePrimitive(m_quad);
    }
    // The material holds the stage textures; releasing it lets them go.
    if (m_material) renderer->ReleaseMaterial(m_material);
}

void MaskPart::SetBaseTexture(render::ITexture* texture) {
    m_baseTexture = texture;
    // The pointer is kept as well as bound, because Render skips parts whose base texture is still
    // null.
    if (m_material) m_material->SetTexture("BaseTex", texture);
}

void MaskPart::SetMarkTexture(render::ITexture* texture) {
    m_markTexture = texture;
    if (m_material) m_material->SetTexture("MarkTex", texture);
}

void MaskPart::SetViewOffset(const float* viewPos) {
    if (!m_quad || !viewPos) return;
    // Example: rect {300, 40, 512, 256} with view {-100, -20} gives {200, 20, 412, 236}.
    const float r[4] = {m_rect[0] + viewPos[0], m_rect[1] + viewPos[1], m_rect[2] + viewPos[0],
                        m_rect[3] + viewPos[1]};
    // A two-texture quad takes both texture rectangles: the ground block's, then the mask's.
    const float uv[8] = {m_baseUV[0], m_baseUV[1], m_baseUV[2], m_baseUV[3],
                         m_markUV[0], m_markUV[1], m_markUV[2], m_markUV[3]};
    // The quad is rebuilt from the stored map rectangle on each call, so the offset has to be
    // passed again whenever the view moves.
    m_quad->DrawEx(0, r, 0, uv);
}

void MaskPart::Draw() {
    if (m_quad) m_quad->Draw(-1, -1, 2);
}

// --- MaskPicture ------------------------------------------------------------------------------

void MaskPicture::LoadSharedEffect(bool showMark) {
    render::IRenderer* renderer = Renderer();
    // A second call with the other showMark value has no effect while an effect is loaded.
    if (!renderer || g_maskEffect) return;
    g_maskEffect = renderer->LoadEffect(
        showMark ? "res/builtin/shader/maskpictureshowmark.fx" : "res/builtin/shader/maskpicture.fx", "TAlpha");
}

void MaskPicture::ReleaseSharedEffect() {
    render::IRenderer* renderer = Renderer();
    if (renderer && g_maskEffect) renderer->ReleaseEffect(g_maskEffect);
    // Cleared even without a renderer, so the next LoadSharedEffect loads afresh.
    g_maskEffect = nullptr;
}

render::IEffect* MaskPicture::SharedEffect() { return g_maskEffect; }

// Any nonzero markMode selects the show-mark variant.
void CreateMaskPictureEffect(std::uint8_t markMode) { MaskPicture::LoadSharedEffect(markMode != 0); }
void ReleaseMaskPictureEffect() { MaskPicture::ReleaseSharedEffect(); }

MaskPicture::MaskPicture(const char* path, float x, float y)
    : m_x(x), m_y(y), m_path(path ? path : ""), m_lastDrawn(win32::timeGetTime()) {
    Load(path);
}

MaskPicture::~MaskPicture() {
    ReleaseParts();
    if (render::IRenderer* renderer = Renderer(); renderer && m_maskTexture) {
        // With a surface handle the texture is unloaded through it; otherwise the texture object
        // is released directly.
        if (m_textureHandle)
            renderer->UnloadTexture(m_textureHandle, 1);
        else
            renderer->ReleaseTexture(m_maskTexture);
    }
    m_maskTexture = nullptr;
    m_textureHandle = nullptr;
}

void MaskPicture::ReleaseParts() {
    for (MaskPart* part : m_parts) delete part;
    m_parts.clear();
    // All -1 is the "no blocks covered" state that GetBlockRange reports.
    std::fill(m_blockRange, m_blockRange + 4, -1);
}

bool MaskPicture::Load(const char* path) {
    render::IRenderer* renderer = Renderer();
    // Load runs once: after a successful load the texture is set, so any further call returns
    // false.
    if (!path || !renderer || !m_parts.empty() || m_maskTexture) return false;
    // The area map reports a missing file itself.
    if (!m_area.LoadFromBitmap(path)) return false;
    m_maskTexture = renderer->LoadTexture(path, 0, 0, -3, 0, 0, 0);
    if (!m_maskTexture) {
        LogWarning("遮罩层：%s 丢失", path);
        return false;
    }
    std::uint32_t width = 0, height = 0;
    m_maskTexture->GetSize(&width, &height);
    m_width = float(width);
    m_height = float(height);
    m_textureHandle = m_maskTexture->GetSurface();
    // A zero-sized texture still counts as loaded, with no parts and the range left at -1.
    if (m_width <= 0.0f || m_height <= 0.0f) return true;

    // The blocks holding the mask's pixels: a right or bottom edge on a block boundary adds
    // no block, and nothing left of or above the map counts.
    const float right = m_x + m_width, bottom = m_y + m_height;
    // Worked numbers: x 300, width 300 gives right 600; first(300) = floor(1.17) = 1 and last(600)
    // = ceil(2.34) - 1 = 2, so columns 1 to 2. With right 512, last gives ceil(2) - 1 = 1. A
    // negative x of -100 gives first = max(0, -1) = 0.
    const auto first = [](float v) { return std::max(0, std::int32_t(std::floor(v / kBlockSize))); };
    const auto last = [](float v) { return std::int32_t(std::ceil(v / kBlockSize)) - 1; };
    const std::int32_t range[4] = {first(m_x), first(m_y), last(right), last(bottom)};
    // A mask lying wholly left of or above the map gives an inverted range: the load succeeds with
    // no parts and the range stays -1.
    if (range[2] < range[0] || range[3] < range[1]) return true;
    std::copy(range, range + 4, m_blockRange);
    for (std::int32_t r = range[1]; r <= range[3]; ++r) {
        for (std::int32_t c = range[0]; c <= range[2]; ++c) {
            const float bx = float(c) * kBlockSize, by = float(r) * kBlockSize;
            // The part rectangle is the mask rectangle clipped to block (c, r).
            const float rect[4] = {std::max(m_x, bx), std::max(m_y, by), std::min(right, bx + kBlockSize),
                                   std::min(bottom, by + kBlockSize)};
            // Skips any block where the clipped rectangle has no area.
            if (rect[2] <= rect[0] || rect[3] <= rect[1]) continue;
            // Example: column 1 (bx 256) with a clipped left edge of 300 and right edge of 512
            // gives u from 44/256 ≈ 0.17 to 1.0.
            const float baseUV[4] = {(rect[0] - bx) / kBlockSize, (rect[1] - by) / kBlockSize,
                                     (rect[2] - bx) / kBlockSize, (rect[3] - by) / kBlockSize};
            // For the same part with x 300 and width 300, the mask u runs from 0 to 212/300 ≈
            // 0.71.
            const float markUV[4] = {(rect[0] - m_x) / m_width, (rect[1] - m_y) / m_height,
                                     (rect[2] - m_x) / m_width, (rect[3] - m_y) / m_height};
            auto* part = new MaskPart(rect, baseUV, markUV, c, r);
            // Only the mask texture is bound here; the ground's block texture arrives later
            // through SetBaseTexture, and until then Render skips the part.
            part->SetMarkTexture(m_maskTexture);
            m_parts.push_back(part);
        }
    }
    return true;
}

// Example: range {1, 0, 4, 3} clipped to a 3 x 2 grid becomes {1, 0, 2, 1}, and parts in column 3
// or 4 or in row 2 or 3 are deleted.
void MaskPicture::ClipToGrid(std::int32_t cols, std::int32_t rows) {
    auto outside = [&](MaskPart* part) {
        if (part->GetColumn() < cols && part->GetRow() < rows) return false;
        delete part;
        return true;
    };
    // The predicate deletes each part it rejects, and erase then drops those dangling pointers
    // from the vector.
    m_parts.erase(std::remove_if(m_parts.begin(), m_parts.end(), outside), m_parts.end());
    m_blockRange[2] = std::min(m_blockRange[2], cols - 1);
    m_blockRange[3] = std::min(m_blockRange[3], rows - 1);
    // When every part is gone, or the clipped range is inverted, the range returns to the all -1
    // "nothing covered" state.
    if (m_parts.empty() || m_blockRange[2] < m_blockRange[0] || m_blockRange[3] < m_blockRange[1])
        std::fill(m_blockRange, m_blockRange + 4, -1);
}

std::int32_t MaskPicture::IsBehind(const float* point) const {
    if (!point || !m_area.IsLoaded()) return 0;
    const float dx = point[0] - m_x, dy = point[1] - m_y;
    // The test is written negated, so a NaN coordinate also fails it and returns 0.
    if (!(dx >= 0.0f && dx <= m_width && dy >= 0.0f && dy <= m_height)) return 0;
    // The right and bottom edges belong to the mask: they read its last column and row.
    const std::int32_t x = std::min(std::int32_t(dx), std::max(0, m_area.Width() - 1));
    const std::int32_t y = std::min(std::int32_t(dy), std::max(0, m_area.Height() - 1));
    // Returns the stored area value itself, so any nonzero value means the point is on the masked
    // shape.
    return m_area.ValueAt(x, y);
}

void MaskPicture::ResetMarks() {
    m_groupMarked = false;
    m_behind.clear();
}

void MaskPicture::Render(std::set<PictureBase*>* drawn) {
    std::set<PictureBase*> own;
    // Without a caller's set, a local one still keeps a picture listed twice from being drawn
    // twice in this call.
    std::set<PictureBase*>& done = drawn ? *drawn : own;
    for (PictureBase* picture : m_behind) {
        // insert().second is true only on the first sighting. These pictures are drawn before the
        // parts so that the ground is redrawn over them.
        if (picture && done.insert(picture).second) picture->Render(true, true);
    }
    render::IRenderer* renderer = Renderer();
    // A mask texture the renderer is still making is waited for, not dropped; a part draws
    // only over a ground block it has the texture of.
    if (renderer && m_maskTexture && m_textureHandle && renderer->IsTextureReady(m_textureHandle)) {
        for (MaskPart* part : m_parts)
            if (part->GetBaseTexture()) part->Draw();
    }
    // Stamped even when no part was drawn.
    m_lastDrawn = win32::timeGetTime();
}

}  // namespace quor::world
