#pragma once
#include <cstdint>
#include <string>

#include "world/core/IPlaneFog.h"
#include "world/scene/PlaneSheet.h"

namespace quor::world {

// A screen-aligned fog sheet of a 2D map: a rectangle in map pixels drawn with the shared
// plane-fog effect, its noise texture scrolling with a speed, faded by an alpha control and a
// power and tinted by a colour. The slot order is the host's.
class PlaneFog : public plane::RectSheet<IPlaneFog> {
public:
    explicit PlaneFog(const char* textureName);
    PlaneFog(const PlaneFog&) = delete;
    PlaneFog& operator=(const PlaneFog&) = delete;

    ~PlaneFog() override;
    void SetRect(float left, float top, float right, float bottom) override;
    void SetSpeed(float x, float y) override;
    void SetSpeedX(float x) override;
    void SetSpeedY(float y) override;
    float GetSpeedX() override { return m_speed[0]; }
    float GetSpeedY() override { return m_speed[1]; }
    void SetAlphaControl(float value) override;
    float GetAlphaControl() override { return m_alphaControl; }
    void SetPower(float value) override;
    float GetPower() override { return m_power; }
    void SetColor(float r, float g, float b, float a) override;
    void GetColor(float* r, float* g, float* b, float* a) override;
    // Draws the sheet shifted by the view offset when it meets the viewport.
    void Render(float offsetX, float offsetY) override;
    bool QueryTexture(const std::int32_t* rect, std::uint32_t argb) override;

    // The scene's loader sets it; the scene reads it to choose the pass.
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

private:
    void SetSpeedParam();

    std::uint8_t m_onGround = 0;
    int m_draws = 0;
    std::string m_name;
    float m_speed[2] = {0.1f, 0.06f};
    float m_alphaControl = 0.35f;
    float m_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_time = 0.0f;
    render::ITexture* m_texture = nullptr;  // guard: owned (released with the fog)
    render::IPrimitive* m_primitive = nullptr;  // guard: owned (released with the fog)
    render::IMaterial* m_material = nullptr;  // guard: owned (made with m_primitive, released with it)
    float m_power = 1.0f;
    // The system clock at the previous draw; taken at construction so that the first drawn
    // frame advances by the time since the sheet was made.
    std::uint32_t m_lastDraw = 0;
};

}  // namespace quor::world
