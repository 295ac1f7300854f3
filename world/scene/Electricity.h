#pragma once
#include <cstdint>
#include <string>

#include "world/core/IElectricity.h"
#include "world/scene/PlaneSheet.h"

namespace quor::world {

// A lightning bolt of a 2D map: a band between a start and an end point in map pixels, drawn
// with the shared electricity effect over a noise volume. It writes its own four corners.
// The slot order is the host's.
class Electricity : public IElectricity {
public:
    Electricity();
    Electricity(const Electricity&) = delete;
    Electricity& operator=(const Electricity&) = delete;

    ~Electricity() override;
    // Four floats: left, top, right, bottom of the bounds.
    void GetRect(float* rect) override;
    // The bounds follow at the next SetEndpoints.
    void SetWidth(float width) override { m_width = width; }
    float GetWidth() override { return m_width; }
    void SetEndpoints(float startX, float startY, float endX, float endY) override;
    // Four floats: start x, start y, end x, end y.
    void GetEndpoints(float* out) override;
    void SetColor(float r, float g, float b, float a) override;
    // Four floats.
    void GetColor(float* out) override;
    void SetGlowStrength(float value) override;
    float GetGlowStrength() override { return m_glowStrength; }
    void SetHeight(float value) override;
    float GetHeight() override { return m_height; }
    void SetGlowFallOff(float value) override;
    float GetGlowFallOff() override { return m_glowFallOff; }
    void SetSpeed(float value) override;
    float GetSpeed() override { return m_speed; }
    void SetSampleDist(float value) override;
    float GetSampleDist() override { return m_sampleDist; }
    void SetAmbientGlow(float value) override;
    float GetAmbientGlow() override { return m_ambientGlow; }
    void SetAmbientGlowHeightScale(float value) override;
    float GetAmbientGlowHeightScale() override { return m_ambientGlowHeightScale; }
    void SetVertNoise(float value) override;
    float GetVertNoise() override { return m_vertNoise; }
    // Draws the band shifted by the view offset when its bounds meet the viewport. A bolt
    // whose end is its start has no side and draws nothing.
    void Render(float offsetX, float offsetY) override;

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

    static constexpr const char* kNoiseVolume = "builtin/textures/NoiseVolume1.dds";  // guard: static
    static constexpr float kFrameStep = 0.017f;

private:
    std::uint8_t m_onGround = 0;
    int m_draws = 0;
    std::string m_name;
    float m_width = 200.0f;
    float m_start[2] = {0.0f, 0.0f};
    float m_end[2] = {0.0f, 0.0f};
    float m_color[4] = {0.6873f, 0.4812f, 1.0f, 1.0f};
    float m_glowStrength = 144.0f;
    float m_height = 0.44f;
    float m_glowFallOff = 0.024f;
    float m_speed = 1.86f;
    float m_sampleDist = 0.0076f;
    float m_ambientGlow = 0.5f;
    float m_ambientGlowHeightScale = 1.68f;
    float m_vertNoise = 0.78f;
    float m_time = 0.0f;
    render::ITexture* m_noise = nullptr;  // guard: owned (released with the effect)
    render::IPrimitive* m_primitive = nullptr;  // guard: owned (released with the effect)
    render::IMaterial* m_material = nullptr;  // guard: owned (made with m_primitive, released with it)
    float m_bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace quor::world
