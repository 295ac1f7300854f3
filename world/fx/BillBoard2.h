#pragma once
#include <cstdint>
#include <vector>

#include "world/core/VisibleObject.h"

namespace quor::render {
class IEffect;
class IMaterial;
class IPrimitive;
class ITexture;
}  // namespace quor::render

namespace quor::world {

// An upright textured quad of 100 x 100 world units standing on its origin, for vegetation.
// Its shared "Common" effect must be loaded before the first one is made.
class BillBoard2 : public VisibleObject {
public:
    struct Vertex {
        float x, y, z, u, v;
        std::uint32_t colour;
    };

    BillBoard2();
    ~BillBoard2() override;

    void Init();
    // Turns the quad to face along (dx, dy, dz), from the quad as first built: it leans by
    // pitch atan2(dy, sqrt(dx^2 + dz^2)) about its own x axis, then turns by yaw atan2(dx, dz)
    // about the vertical axis, so its foot stays level.
    void Rotate(float dx, float dy, float dz);
    // The object's own turn about an axis stays reachable.
    using VisibleObject::Rotate;

    // Draws the quad at the object's world matrix.
    void DrawPart(int part) override;
    // The box and sphere around the quad as it stands now, so culling and bound queries see
    // the quad rather than its foot point.
    const Bounds* GetLocalBound() override;
    const Bounds* GetPartBound(int part) override;

    const std::vector<Vertex>& Vertices() const { return m_vertices; }
    render::IPrimitive* Primitive() const { return m_primitive; }
    render::ITexture* Texture() const { return m_texture; }
    render::IMaterial* Material() const { return m_material; }

    static void LoadSharedEffect();
    static void ReleaseSharedEffect();
    static render::IEffect* SharedEffect();

private:
    void WriteVertices();

    render::IPrimitive* m_primitive = nullptr;  // guard: owned (released with the effect)
    render::ITexture* m_texture = nullptr;  // guard: owned (released with the effect)
    std::vector<Vertex> m_vertices;
    std::uint32_t m_colour = 0xFFFFFFFFu;
    Bounds m_bound;
    render::IMaterial* m_material = nullptr;  // guard: owned (released with the effect)
};

}  // namespace quor::world
