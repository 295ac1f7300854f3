/*
 * Draws a picture as one cell of a sprite sheet at a time. Load reads the sheet's grid and timing,
 * takes its texture and sizes the picture to one cell. Each Render then writes the current cell's
 * texture rectangle into the quad, draws it and counts renders toward the next cell. Timing is
 * kept in renders, not milliseconds: the sheet's length, divided by the frame time and by the cell
 * count, gives how many renders a cell stays. Every sprite's primitive uses one effect, made by
 * the first constructor and freed by ReleasePictureMaterial along with the picture's shared
 * material.
 */
#include "world/fx/UVSprite.h"

#include <cmath>

#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "platform/host/ITexture.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/fx/SharedEffects.h"
#include "world/fx/SheetFile.h"

namespace quor::world {

render::IEffect* MakePictureEffect();

namespace {

render::IEffect* g_spriteEffect = nullptr;

}  // namespace

// Calling this twice is harmless because the pointer is cleared. Without a renderer the effect is
// only forgotten, and the next sprite constructed makes a new one.
void UVSprite::ReleaseSharedEffect() {
    render::IRenderer* renderer = Interfaces().renderer;
    if (g_spriteEffect && renderer) renderer->ReleaseEffect(g_spriteEffect);
    g_spriteEffect = nullptr;
}

// The quad starts 256 by 256 with the whole texture mapped corner to corner in white; Load later
// resizes it to one cell.
UVSprite::UVSprite(IScene* owner) : Picture(owner) {
    if (!g_spriteEffect) g_spriteEffect = MakePictureEffect();
    if (m_primitive) {
        m_primitive->SetEffect(g_spriteEffect);
        const float corners[4][2] = {{0.0f, 0.0f}, {256.0f, 0.0f}, {256.0f, 256.0f}, {0.0f, 256.0f}};
        const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        for (int i = 0; i < 4; ++i) {
            const float p[3] = {corners[i][0], corners[i][1], 0.0f};
            m_primitive->SetVertexUV(i, p, uv[i][0], uv[i][1], 0xFFFFFFFFu);
        }
    }
}

// Falls back to 1000/60, about 16.7 ms, while the frame time is not yet positive.
float UVSprite::MsPerFrame() {
    const double ms = FrameTimeControl::Instance().FrameMilliseconds();
    return ms > 0.0 ? static_cast<float>(ms) : 1000.0f / 60.0f;
}

// Example: 1000 ms over 10 cells at 16.7 ms per frame gives about 6. With fewer than one cell the
// rate is 0, and Render then steps every second render.
void UVSprite::SetAnimDuration(float milliseconds) {
    m_length = milliseconds;
    m_framesPerCell = m_frames >= 1.0f ? milliseconds / MsPerFrame() / m_frames : 0.0f;
}

// Setting the loop also resumes stepping, so a non-looping sheet that stopped at its end plays
// again.
void UVSprite::SetAnimLoop(bool loop) {
    m_loop = loop;
    m_stepping = true;
}

void UVSprite::NextAnimFrame() { m_cell = m_cells.Next(m_cell); }

float UVSprite::U() const {
    float u0, v0, u1, v1;
    m_cells.Rect(m_cell, u0, v0, u1, v1);
    return u0;
}

float UVSprite::V() const {
    float u0, v0, u1, v1;
    m_cells.Rect(m_cell, u0, v0, u1, v1);
    return v0;
}

bool UVSprite::Load(const char* path) {
    SheetFile sheet;
    const SheetResult result = ReadSheetFile(path, sheet);
    // Counts below 1 would divide by zero in the cell sizes and the stepping.
    if (result != SheetResult::kOk || !(sheet.columns >= 1.0f) || !(sheet.rows >= 1.0f) ||
        !(sheet.third >= 1.0f) || !std::isfinite(sheet.columns) || !std::isfinite(sheet.rows) ||
        !std::isfinite(sheet.third)) {
        LogError("Sprite texture file %s is not found!", path ? path : "");
        return false;
    }
    render::IRenderer* renderer = Interfaces().renderer;
    // If the sheet's texture cannot be loaded, the renderer creates one instead, so the sprite
    // still has a texture to draw with.
    render::ITexture* texture = renderer ? renderer->LoadTexture(sheet.texture.c_str(), 0, 0, -3, 0, 0, 0) : nullptr;
    if (!texture && renderer) texture = renderer->CreateTexture(256, 256, 0, 0, 1, 0);
    m_columns = sheet.columns;
    m_rows = sheet.rows;
    m_frames = sheet.third;
    m_lastRowCells = sheet.fourth;
    m_length = sheet.length;
    m_loop = sheet.loop;
    m_counter = 0.0f;
    m_cells = SheetCells(m_columns, m_rows, m_lastRowCells);
    m_cell = 0;
    // This is the same rate SetAnimDuration computes; the checks above keep m_frames at 1 or more.
    m_framesPerCell = m_length / MsPerFrame() / m_frames;
    SetTextureName(sheet.texture.c_str());
    TakeTexture(texture);
    // One cell's share of the picture. Example: a 4 by 2 grid over 256 by 256 gives 64 by 128.
    SetSize(m_width / m_columns, m_height / m_rows);
    return true;
}

void UVSprite::Render(bool draw, bool /*drawShadow*/) {
    if (!draw || !m_primitive) return;
    // Past the sheet's last cell: the first again, where a sheet that does not loop stays.
    if (m_cell >= m_cells.Count()) {
        m_cell = 0;
        if (!m_loop) m_stepping = false;
    }
    float u0, v0, u1, v1;
    m_cells.Rect(m_cell, u0, v0, u1, v1);
    WriteQuad(u0, v0, u1, v1);
    // Trace with framesPerCell 6: the counter climbs from 0 to 7 and the eighth render steps, so
    // each cell is drawn in eight renders. While stopped, the counter keeps rising, so PlayAnim
    // steps on the very next render.
    if (m_counter > m_framesPerCell && m_stepping) {
        m_counter = 0.0f;
        NextAnimFrame();
    } else {
        m_counter += 1.0f;
    }
    m_primitive->Commit();
    m_primitive->Draw(-1, -1, 0);
}

void CreatePictureMaterial() { Picture::CreateSharedMaterial(); }

void ReleasePictureMaterial() {
    Picture::ReleaseSharedMaterial();
    UVSprite::ReleaseSharedEffect();
}

}  // namespace quor::world
