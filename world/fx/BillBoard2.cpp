/*
 * Draws one textured quad per object through a renderer primitive. The vertex data is kept in
 * m_vertices and written to the primitive by WriteVertices, which also refreshes the local box and
 * sphere. All billboards share one effect held in a file-scope pointer, and LoadSharedEffect must
 * run before construction because Init hands that pointer to CreateMaterial. Rotate rebuilds the
 * vertices from the unrotated quad table on each call, so turns do not accumulate.
 */
#include "world/fx/BillBoard2.h"

#include <algorithm>
#include <cmath>

#include "platform/host/IMaterial.h"
#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"

namespace quor::world {

namespace {

constexpr const char* kTexturePath = "textures\\treefortest\\zc525_shurb5.dds";
render::IRenderer* Renderer() { return Interfaces().renderer; }
render::IEffect* g_effect = nullptr;

// Six vertices making two triangles; Rotate always starts from this table.
const BillBoard2::Vertex kQuad[6] = {
    {50, 0, 0, 1, 1, 0}, {50, 100, 0, 1, 0, 0}, {-50, 0, 0, 0, 1, 0},
    {-50, 0, 0, 0, 1, 0}, {50, 100, 0, 1, 0, 0}, {-50, 100, 0, 0, 0, 0},
};

}  // namespace

void BillBoard2::LoadSharedEffect() {
    // Loads only once; later calls keep the effect already loaded.
    if (render::IRenderer* renderer = Renderer(); renderer && !g_effect)
        g_effect = renderer->LoadEffect("res/effect/AlphaClip.fx", "Common");
}

void BillBoard2::ReleaseSharedEffect() {
    // The pointer is cleared even without a renderer, so a later LoadSharedEffect loads again.
    if (render::IRenderer* renderer = Renderer(); renderer && g_effect) renderer->ReleaseEffect(g_effect);
    g_effect = nullptr;
}

render::IEffect* BillBoard2::SharedEffect() { return g_effect; }

BillBoard2::BillBoard2() { Init(); }

BillBoard2::~BillBoard2() {
    render::IRenderer* renderer = Renderer();
    // Without a renderer nothing is released.
    if (!renderer) return;
    if (m_primitive) renderer->ReleasePrimitive(m_primitive);
    if (m_material) renderer->ReleaseMaterial(m_material);
    if (m_texture) renderer->ReleaseTexture(m_texture);
}

void BillBoard2::Init() {
    render::IRenderer* renderer = Renderer();
    // Once the primitive exists a further call does nothing; the constructor makes the first call.
    if (m_primitive || !renderer) return;
    m_primitive = renderer->CreatePrimitive(4, 0x142);
    if (!m_primitive) {
        LogError("Can't create  primitives!");
        return;
    }
    LogInfo("Create  primitives scuess!");
    m_texture = renderer->LoadTexture(kTexturePath, 0, 0, -3, 0, 0, 0);
    if (!m_texture) {
        LogError("贴图 %s 不存在 或 使用了中文路径，导致贴图加载失败！", kTexturePath);
        // A blank 256 by 256 texture stands in, so the material still gets a texture.
        m_texture = renderer->CreateTexture(256, 256, 0, 0, 1, 0);
    }
    m_primitive->SetVertexCount(2, 6, 0, 0);
    m_material = renderer->CreateMaterial(g_effect);
    if (m_material) {
        m_material->SetTexture("Tex0", m_texture);
        m_primitive->SetMaterial(m_material);
    }
    // Each vertex is copied from the table and takes the object's colour.
    for (Vertex v : kQuad) {
        v.colour = m_colour;
        m_vertices.push_back(v);
    }
    WriteVertices();
}

void BillBoard2::WriteVertices() {
    if (!m_primitive) return;
    m_primitive->LockVertices(0, 0);
    Vec3 points[6];
    // The bounds use at most the first six vertices.
    const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(m_vertices.size(), 6));
    for (std::size_t i = 0; i < m_vertices.size(); ++i) {
        const Vertex& v = m_vertices[i];
        const float position[3] = {v.x, v.y, v.z};
        m_primitive->SetVertexUV(static_cast<int>(i), position, v.u, v.v, v.colour);
        if (i < 6) points[i] = Vec3{v.x, v.y, v.z};
    }
    m_primitive->UnlockVertices();
    // With no vertices the previous bounds are kept.
    if (count) {
        m_bound.SetBoxFromPoints(points, count);
        m_bound.SetRadiusFromPoints(points, count);
    }
    // The bounds cached in parent and world space were taken from the quad as it stood.
    InvalidateTransform();
}

const Bounds* BillBoard2::GetLocalBound() { return m_vertices.empty() ? &ZeroBound() : &m_bound; }

// Only part 0 has a bound; any other part gets the zero bound.
const Bounds* BillBoard2::GetPartBound(int part) { return part == 0 ? GetLocalBound() : &ZeroBound(); }

void BillBoard2::DrawPart(int) {
    if (!m_primitive) return;
    m_primitive->SetTransform(GetWorldMatrix().m);
    m_primitive->Draw(-1, -1, 0);
}

void BillBoard2::Rotate(float dx, float dy, float dz) {
    LogInfo("dx = %f,dy = %f,dz = %f", static_cast<double>(dx), static_cast<double>(dy), static_cast<double>(dz));
    // Example: direction (1, 0, 0) gives yaw pi/2 and pitch 0, so corner (50, 0, 0) goes to (0, 0,
    // -50) and the front normal (0, 0, 1) goes to (1, 0, 0), and the quad faces +x.
    const float yaw = std::atan2(dx, dz);
    const float pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
    LogInfo(">> rx = %f", static_cast<double>(pitch));
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Starts from kQuad rather than the current vertices, so each call replaces the previous turn.
    for (std::size_t i = 0; i < m_vertices.size() && i < 6; ++i) {
        const Vertex& from = kQuad[i];
        // Lean about the quad's own x axis first, so its front (+z) rises towards +y, then turn
        // about y (row vectors). Leaning after the turn would tip about the world's x axis and
        // roll the foot off level whenever the direction is not along z.
        const float y1 = from.y * cp + from.z * sp, z1 = -from.y * sp + from.z * cp;
        m_vertices[i].x = from.x * cy + z1 * sy;
        m_vertices[i].y = y1;
        m_vertices[i].z = -from.x * sy + z1 * cy;
    }
    WriteVertices();
}

}  // namespace quor::world
