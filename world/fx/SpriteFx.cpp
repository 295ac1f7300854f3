/*
 * Draws a camera-facing textured quad as an effect node. LoadFromXml reads the node's attributes,
 * loads either a plain texture or a sheet file and builds a primitive, an optional material and
 * render state. LoadTexture swaps the texture later, and TakeSheet and TakeTextureTiming derive
 * the sheet stepping and the timing of animated textures. UpdateCulling computes the facing axes,
 * bounds and frustum test from the active camera, and Render then writes the four corners with a
 * colour from the colour keys and the UV of the current sheet cell. Update follows an animated
 * texture's phase so that a lingering node finishes at the end of a loop.
 */
#include "world/fx/SpriteFx.h"
#include "world/fx/KeyLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "platform/host/IMaterial.h"
#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "platform/host/ITexture.h"
#include "platform/host/IXmlNode.h"
#include "platform/win32/Clock.h"
#include "world/core/Camera.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/XmlNodePtr.h"
#include "world/fx/SheetFile.h"

namespace quor::world {

namespace {

constexpr int kQuads = 7;
constexpr std::uint32_t kVertexFormat = 0x142;

// A sheet count that divides: below 1 (or not a number) counts as 1.
float Divisor(float value) { return std::isfinite(value) && value >= 1.0f ? value : 1.0f; }

// Renders a sheet cell stays for, from the sheet length in ms; 0 (a cell per other render)
// while the frame time is not known.
float CellRenders(float length, float frames) {
    // Length 1000 ms, a 16.67 ms frame and 10 frames give about 6 renders per cell.
    const double ms = GetFrameMilliseconds();
    const double per = ms > 0.0 ? length / ms / frames : 0.0;
    return std::isfinite(per) ? static_cast<float>(per) : 0.0f;
}

// Unlike IsSheetName, only ".ems" is accepted, in any case; name must not be null.
bool IsEmsName(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot, ".ems") == 0;
}

}  // namespace

SpriteFx::SpriteFx() { m_kind = kFxKindSprite; }

// Each pointer is nulled once released, so this call finds nothing of the sprite's own left after
// an earlier Release.
SpriteFx::~SpriteFx() { SpriteFx::Release(); }

render::ITexture* SpriteFx::LoadOrBlank(const char* path) {
    render::IRenderer* renderer = Interfaces().renderer;
    // The renderer must be non-null here; a missing file falls back to a created 256 x 256 texture
    // so the sprite still has one.
    render::ITexture* texture = renderer->LoadTexture(path, 0, 0, -3, 0, 0, 0);
    if (!texture) {
        LogError("Spr贴图：%s 丢失", path);
        texture = renderer->CreateTexture(256, 256, 0, 0, 1, 0);
    }
    return texture;
}

void SpriteFx::TakeSheet(float columns, float rows, float frames, float lastRowCells, float length, bool loop) {
    m_columns = Divisor(columns);
    m_rows = Divisor(rows);
    m_frames = Divisor(frames);
    m_lastRowCells = lastRowCells;
    m_length = std::isfinite(length) ? length : 0.0f;
    m_sheetLoop = loop;
    // The counter and cell are reset, so a new sheet starts at its first cell.
    m_counter = 0.0f;
    m_cells = SheetCells(m_columns, m_rows, m_lastRowCells);
    m_cell = 0;
    m_framesPerCell = CellRenders(m_length, m_frames);
}

void SpriteFx::TakeTextureTiming() {
    if (!m_texture) return;
    const float seconds = m_texture->GetDuration();
    // Whole seconds; a duration that is not a sane positive number is a still texture.
    m_animLength = std::isfinite(seconds) && seconds > 0.0f && seconds < 2.0e6f
                       ? static_cast<std::int32_t>(std::trunc(seconds)) * 1000
                       : 0;
    // A still texture would make the life span negative: only an animation sets it.
    if (m_lifeSpan < 0.01f && m_animLength > 0) m_lifeSpan = static_cast<float>(m_animLength - 10) / 1000.0f;
    std::uint32_t width = 0, height = 0;
    m_texture->GetSize(&width, &height);
    // The aspect scales the quad's height, so a 256 x 128 texture gives 0.5.
    if (width > 0) m_aspect = static_cast<float>(height) / static_cast<float>(width);
    m_surface = m_texture->GetSurface();
}

bool SpriteFx::LoadFromXml(common::IXmlNode* node, std::uint32_t flags) {
    if (!FxBase::LoadFromXml(node, flags)) return false;
    render::IRenderer* renderer = Interfaces().renderer;
    m_dirType = node->GetIntAttribute("", "DirType", 0);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float direction[3];
    ReadXmlFloat3(node, "", "Direction", direction, up);
    m_direction = Vec3(direction[0], direction[1], direction[2]);
    m_radius = ReadFxFloat(node, "Radius", 0.0f);
    m_startScale = ReadFxFloat(node, "StartScale", 1.0f);
    m_endScale = ReadFxFloat(node, "EndScale", 1.0f);
    m_blendMode = node->GetIntAttribute("", "BlendMode", 1);
    m_zEnabled = node->GetBoolAttribute("", "EnableZBuffer", true) ? 1 : 0;
    m_zKey = m_zEnabled;
    char texture[256] = {};
    node->GetStringAttribute("", "Texture", texture, sizeof texture, "");
    // Terminates the buffer even when the attribute filled it completely.
    texture[sizeof texture - 1] = '\0';
    m_textureName = texture;
    m_depthOffset = ReadFxFloat(node, "RoundRadius", 0.0f);
    const bool zWrite = node->GetBoolAttribute("", "ZWriteEnable", false);
    m_zWrite = zWrite ? 1 : 0;
    m_colors.Clear();
    XmlNodePtr colours(node->FirstChildElement("ColorFrame"));
    if (colours) {
        ReadColorKeyList(colours.Get(), m_colors);
    } else {
        m_colors.SetKey(0.0f, kColorWhite);
        m_colors.SetKey(1.0f, kColorWhite);
    }
    // An empty texture fails the load after the other attributes were read.
    if (!texture[0]) {
        LogWarning("Sprite's texture is empty!");
        return false;
    }
    if (!renderer) return false;
    m_sheetLoop = true;
    m_stepping = true;
    if (IsSheetName(texture)) {
        m_wholeTexture = false;
        SheetFile sheet;
        const SheetResult read = ReadSheetFile(texture, sheet);
        // Unreadable numbers fail the load, while a missing file goes on with default sheet values
        // and no texture.
        if (read == SheetResult::kBadNumbers) {
            LogError("Sprite texture file %s is not found!", texture);
            return false;
        }
        if (read == SheetResult::kMissing) {
            LogError("Sprite texture file %s is not found!", texture);
            // The defaults give a 1 x 1 grid with zero cells, so Render keeps the cell at 0.
            sheet = SheetFile();
        } else {
            m_sheetPath = sheet.texture;
            m_texture = LoadOrBlank(m_sheetPath.c_str());
        }
        TakeSheet(sheet.columns, sheet.rows, sheet.third, sheet.fourth, sheet.length, sheet.loop);
    } else {
        m_wholeTexture = true;
        m_sheetPath = texture;
        m_texture = LoadOrBlank(texture);
    }
    TakeTextureTiming();
    m_up = m_right = m_facing = Vec3();
    m_boundMin = m_boundMax = Vec3();
    // The effect is shared by blend mode; only a z-writing sprite gets its own material, with the
    // texture set on it as on the primitive.
    m_effect = SharedMaterialForBlend(m_blendMode, 1, zWrite);
    m_primitive = renderer->CreatePrimitive(kQuads, kVertexFormat);
    if (!m_primitive) {
        LogError("Sprite %s: no primitive", m_name);
        // Releases whatever was loaded so far, including the texture, before reporting failure.
        SpriteFx::Release();
        return false;
    }
    m_primitive->SetVertexCount(1, -1, 0, 0);
    m_primitive->SetEffect(m_effect);
    m_primitive->SetTexture(0, m_texture);
    if (zWrite && m_effect) {
        m_material = renderer->CreateMaterial(m_effect);
        if (m_material) {
            m_material->SetTexture("Tex0", m_texture);
            m_primitive->SetMaterial(m_material);
        }
    }
    m_drawState = m_primitive->GetVertexBuffer();
    m_depthOffsetObject = nullptr;
    if (m_drawState) {
        m_drawState->SetFlags(96);
        // The depth-bias object is fetched only when RoundRadius is non-zero.
        if (m_depthOffset != 0.0f) m_depthOffsetObject = m_drawState->GetDepthBiasState();
    }
    // Without z-writing the node's render state is applied; with it, z-writing is switched on in
    // the draw state.
    if (!zWrite)
        ApplyRenderState(0, -1);
    else if (m_drawState)
        m_drawState->SetZWriteEnable(true);
    m_loaded = 1;
    return true;
}

// Keeps the texture, its surface, the primitive and the material in step, so each later drop or
// draw sees the same texture.
void SpriteFx::SetTextureEverywhere(render::ITexture* texture) {
    m_texture = texture;
    m_surface = texture ? texture->GetSurface() : nullptr;
    if (m_primitive) m_primitive->SetTexture(0, texture);
    if (m_material) m_material->SetTexture("Tex0", texture);
}

void SpriteFx::DropTexture() {
    render::IRenderer* renderer = Interfaces().renderer;
    // The texture is released only when the renderer reports its surface ready; otherwise it is
    // only logged and the pointer forgotten.
    if (m_texture && renderer && renderer->IsTextureReady(m_surface)) {
        // The material holds the texture too; it lets go first.
        if (m_material) m_material->SetTexture("Tex0", nullptr);
        renderer->ReleaseTexture(m_texture);
    } else if (m_texture) {
        LogWarning("SpriteFx释放时的粒子纹理不存在！");
    }
    m_texture = nullptr;
    m_surface = nullptr;
}

void SpriteFx::LoadTexture(const char* name) {
    render::IRenderer* renderer = Interfaces().renderer;
    if (!name || !renderer) return;
    m_sheetLoop = true;
    m_stepping = true;
    if (IsEmsName(name)) {
        SheetFile sheet;
        if (ReadSheetFile(name, sheet) != SheetResult::kOk) {
            LogError("Sprite texture file %s is not found!", name);
            return;
        }
        m_textureName = sheet.texture;
        m_sheetPath = sheet.texture;
        // The old texture is dropped before the sheet's texture loads, so a failed load leaves the
        // sprite without one.
        DropTexture();
        SetTextureEverywhere(renderer->LoadTexture(sheet.texture.c_str(), 0, 0, -3, 0, 0, 0));
        TakeSheet(sheet.columns, sheet.rows, sheet.third, sheet.fourth, sheet.length, sheet.loop);
        m_wholeTexture = false;
        // Stays 1 only when there is no texture; TakeTextureTiming sets it from the texture's
        // size.
        m_aspect = 1.0f;
    } else {
        // The old texture stays when the new one does not load.
        const std::string path(name, std::min<std::size_t>(std::strlen(name), SheetFile::kMaxTexture));
        render::ITexture* texture = renderer->LoadTexture(path.c_str(), 0, 0, -3, 0, 0, 0);
        m_wholeTexture = true;
        if (texture) {
            m_sheetPath = path;
            DropTexture();
            SetTextureEverywhere(texture);
        } else {
            LogError("Spr贴图：%s 丢失", path.c_str());
        }
    }
    TakeTextureTiming();
    // The axes stay zero until the next UpdateCulling recomputes them.
    m_up = m_right = m_facing = Vec3();
    m_effect = SharedMaterialForBlend(m_blendMode, 1, m_zWrite != 0);
    if (m_primitive) m_primitive->SetEffect(m_effect);
    ApplyRenderState(0, -1);
}

void SpriteFx::SetPlaying(bool play) {
    FxBase::SetPlaying(play);
    if (!play) return;
    // Restarting the clock and the texture time puts Update's phase back at 0.
    m_playStart = win32::timeGetTime();
    if (m_texture) m_texture->SetTime(0.0f);
}

void SpriteFx::Deactivate() {
    FxBase::Deactivate();
    // Only a lingering node with an animated texture of at least 2 frames keeps finishing; Update
    // ends it when the loop wraps.
    m_state = m_linger && m_texture && m_texture->GetFrameCount() >= 2 ? kFxFinishing : kFxInactive;
}

void SpriteFx::Release() {
    render::IRenderer* renderer = Interfaces().renderer;
    if (m_primitive && renderer) renderer->ReleasePrimitive(m_primitive);
    m_primitive = nullptr;
    m_drawState = nullptr;
    m_depthOffsetObject = nullptr;
    if (m_texture) DropTexture();
    if (m_material && renderer) renderer->ReleaseMaterial(m_material);
    m_material = nullptr;
    FxBase::Release();
}

void SpriteFx::Update() {
    FxBase::Update();
    std::int32_t phase = m_phase;
    if (m_animLength > 0)
        phase = static_cast<std::int32_t>((win32::timeGetTime() - m_playStart) % static_cast<std::uint32_t>(m_animLength));
    // A phase smaller than the last one means a loop has ended.
    if (m_state == kFxFinishing && (m_animLength == 0 || phase < m_phase)) m_state = kFxInactive;
    m_phase = phase;
}

void SpriteFx::Render() {
    if (m_culled || !m_primitive) return;
    UpdateDepthOffset();
    // A life span of 0 gives t = 1, the colour at the last key.
    const float t = m_lifeSpan > 0.0f ? std::min(1.0f, m_time / m_lifeSpan) : 1.0f;
    const std::uint32_t colour = ColorKeyList::Lookup(m_colors, t);
    const Vec3& P = m_posOffset;
    // Corner order is top left, top right, bottom right, bottom left, matching the uv pairs.
    const Vec3 corners[4] = {P + m_up - m_right, P + m_up + m_right, P - m_up + m_right, P - m_up - m_right};
    float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    if (!m_wholeTexture) {
        // Past the sheet's last cell: the first again, where a sheet that does not loop stays.
        if (m_cell >= m_cells.Count()) {
            m_cell = 0;
            if (!m_sheetLoop) m_stepping = false;
        }
        float u0, v0, u1, v1;
        m_cells.Rect(m_cell, u0, v0, u1, v1);
        const float cells[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        std::memcpy(uv, cells, sizeof uv);
        // The cell advances once the counter passes framesPerCell: with 6 a cell lasts 8 renders,
        // and with 0 every second render.
        if (m_counter <= m_framesPerCell || !m_stepping) {
            m_counter += 1.0f;
        } else {
            m_counter = 0.0f;
            m_cell = m_cells.Next(m_cell);
        }
    }
    for (int i = 0; i < 4; ++i) m_primitive->SetVertexUV(i, &corners[i].x, uv[i][0], uv[i][1], colour);
    m_primitive->SetTransform(GetWorldMatrix().m);
    m_primitive->Draw(-1, -1, 0);
    FxBase::Render();
}

void SpriteFx::SetPlaySpeed(float speed) {
    FxBase::SetPlaySpeed(speed);
    // The speed is taken as the sheet length in milliseconds and the renders per cell are
    // recomputed.
    m_length = speed;
    m_framesPerCell = CellRenders(m_length, m_frames);
}

void SpriteFx::SetTextureAnimLength(float length) {
    m_length = length;
    m_framesPerCell = CellRenders(m_length, m_frames);
    FxBase::SetTextureAnimLength(length);
}

void SpriteFx::GetTextureAnimInfo(float* columns, float* rows, float* third, float* fourth, char* name,
                                  float* length, bool* flag) {
    if (columns) *columns = m_columns;
    if (rows) *rows = m_rows;
    if (third) *third = m_frames;
    if (fourth) *fourth = m_lastRowCells;
    if (name) {
        const std::size_t n = std::min<std::size_t>(m_textureName.size(), SheetFile::kMaxTexture);
        // name must hold at least 256 bytes: up to 255 characters and the terminator.
        std::memcpy(name, m_textureName.data(), n);
        name[n] = '\0';
    }
    if (length) *length = m_length;
    if (flag) *flag = m_sheetLoop;
}

bool SpriteFx::GetBoundingBox(Vec3* min, Vec3* max) {
    // The bounds are those of the last UpdateCulling; the call always succeeds.
    if (min) *min = m_boundMin;
    if (max) *max = m_boundMax;
    return true;
}

// Returns true when the sprite is culled.
bool SpriteFx::UpdateCulling() {
    Camera* camera = ActiveFxCamera();
    // Nothing to face and nothing to draw for.
    if (!camera) {
        m_culled = 1;
        return true;
    }
    Vec3 position;
    GetWorldPosition(position);
    const Vec3 centre = position + m_posOffset;
    // For DirType 0 and 1 the sprite faces the camera, using the negated third rotation row when
    // GetParam20 is non-zero and otherwise the vector to the eye; other types keep the previous
    // facing.
    if (m_dirType == 0 || m_dirType == 1) {
        if (camera->GetParam20() != 0) {
            Matrix rotation;
            camera->GetWorldRotation(rotation);
            m_facing = -rotation.Row(2);
        } else {
            Vec3 eye;
            camera->GetWorldPosition(eye);
            m_facing = eye - centre;
        }
    }
    Vec3 first, second;
    ResolveDirection(m_direction, m_direction, m_dirType, true, m_facing, first, second);
    m_right = second * m_radius;
    // The up half-axis is scaled by the aspect, so the quad's height follows the texture's.
    m_up = first * (m_radius * m_aspect);
    // Judged where Render puts the quad: its corners about "PosOffset", placed by the node's
    // world matrix, which turns and scales the half-axes and the offset alike.
    const Matrix& world = GetWorldMatrix();
    Vec3 drawnCentre, a, b;
    TransformCoord(m_posOffset, world, drawnCentre);
    TransformNormal(m_up, world, a);
    TransformNormal(m_right, world, b);
    // Each half extent is the sum of the two transformed half-axes' absolute components.
    const Vec3 half(std::fabs(a.x) + std::fabs(b.x), std::fabs(a.y) + std::fabs(b.y), std::fabs(a.z) + std::fabs(b.z));
    m_boundMin = drawnCentre - half;
    m_boundMax = drawnCentre + half;
    // The corners lie at the ends of the two diagonals.
    const float radius = std::max(Vec3Length(a + b), Vec3Length(a - b));
    m_culled = GetFrameFrustum(kCullPassMain).TestSphere(drawnCentre, radius) ? 1 : 0;
    return m_culled != 0;
}

}  // namespace quor::world
