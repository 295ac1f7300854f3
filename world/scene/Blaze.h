#pragma once
#include <cstdint>
#include <string>

#include "world/core/IBlaze.h"
#include "world/scene/PlaneSheet.h"

namespace quor::world {

// A procedural fire sheet of a 2D map: a rectangle in map pixels drawn with the shared blaze
// effect, which distorts a fire texture with scrolling noise. Its animation moves a fixed
// step per drawn frame. The slot order is the host's.
class Blaze : public plane::RectSheet<IBlaze> {
public:
    Blaze(const char* fireTexture, const char* noiseTexture);
    Blaze(const Blaze&) = delete;
    Blaze& operator=(const Blaze&) = delete;

    ~Blaze() override;
    void SetRect(float left, float top, float right, float bottom) override { m_rect.Set(left, top, right, bottom); }
    void SetLayerSpeed(float x, float y, float z) override;
    // Three floats.
    void GetLayerSpeed(float* out) override;
    void SetDistortionAmount(float x, float y, float z) override;
    void GetDistortionAmount(float* out) override;
    void SetBumpScale(float value) override;
    float GetBumpScale() override { return m_bumpScale; }
    void SetDizze(float value) override;
    float GetDizze() override { return m_dizze; }
    // Draws the sheet shifted by the view offset when it meets the viewport.
    void Render(float offsetX, float offsetY) override;
    bool QueryTexture(const std::int32_t* rect, std::uint32_t argb) override;

    void SetOnGround(bool onGround) { m_onGround = onGround ? 1 : 0; }
    bool IsOnGround() const { return m_onGround != 0; }
    float GetTime() const { return m_time; }
    // Frames in which the sheet was drawn.
    int DrawCount() const { return m_draws; }
    render::IPrimitive* Primitive() const { return m_primitive; }
    render::IMaterial* Material() const { return m_material; }

    static void LoadSharedEffect();
    static void ReleaseSharedEffect();
    static render::IEffect* SharedEffect();

    // The animation step of one drawn frame, in seconds.
    static constexpr float kFrameStep = 0.017f;

private:
    std::uint8_t m_onGround = 0;
    int m_draws = 0;
    std::string m_name;
    render::ITexture* m_noise = nullptr;  // guard: owned (released with the effect)
    render::ITexture* m_fire = nullptr;  // guard: owned (released with the effect)
    render::IPrimitive* m_primitive = nullptr;  // guard: owned (released with the effect)
    render::IMaterial* m_material = nullptr;  // guard: owned (made with m_primitive, released with it)
    float m_time = 0.0f;
    float m_layerSpeed[3] = {0.68753f, 0.52f, 0.7534f};
    float m_distortion[3] = {0.123f, 0.091f, 0.0723f};
    float m_bumpScale = 1.0f;
    // Stays clear: nothing sets it.
    float m_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_dizze = 1.0f;
};

}  // namespace quor::world
