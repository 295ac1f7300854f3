#pragma once
#include <cstdint>

namespace quor::world {

// The host's face of a 2D map's fog sheet (IScene::CreatePlaneFog): a rectangle in map pixels
// whose noise texture scrolls with a speed, faded by an alpha control and a power and tinted by
// a colour. The scene does not list a sheet the host makes: the host draws it each frame with
// the view offset and deletes it, before the world shuts down. The slot order is the host's.
class IPlaneFog {
public:
    virtual ~IPlaneFog() = default;                                               // 0
    virtual void SetRect(float left, float top, float right, float bottom) = 0;  // 1
    virtual void SetSpeed(float x, float y) = 0;                                  // 2
    virtual void SetSpeedX(float x) = 0;                                          // 3
    virtual void SetSpeedY(float y) = 0;                                          // 4
    virtual float GetSpeedX() = 0;                                                // 5
    virtual float GetSpeedY() = 0;                                                // 6
    virtual void SetAlphaControl(float value) = 0;                                // 7
    virtual float GetAlphaControl() = 0;                                          // 8
    virtual void SetPower(float value) = 0;                                       // 9
    virtual float GetPower() = 0;                                                 // 10
    virtual void SetColor(float r, float g, float b, float a) = 0;               // 11
    // Each out pointer may be null.
    virtual void GetColor(float* r, float* g, float* b, float* a) = 0;           // 12
    // Draws the sheet shifted by the view offset (screen = map + offset) when it meets the viewport.
    virtual void Render(float offsetX, float offsetY) = 0;                        // 13
    virtual void SetWidth(std::int32_t width) = 0;                                // 14
    virtual void SetHeight(std::int32_t height) = 0;                              // 15
    virtual std::int32_t GetWidth() = 0;                                          // 16
    virtual std::int32_t GetHeight() = 0;                                         // 17
    virtual void SetX(std::int32_t x) = 0;                                        // 18
    virtual void SetY(std::int32_t y) = 0;                                        // 19
    virtual std::int32_t GetX() = 0;                                              // 20
    virtual std::int32_t GetY() = 0;                                              // 21
    virtual void MoveX(std::int32_t delta) = 0;                                   // 22
    virtual void MoveY(std::int32_t delta) = 0;                                   // 23
    // Four floats: left, top, right, bottom.
    virtual void GetRect(float* rect) = 0;                                        // 24
    // Fills the rectangle (left, top, right, bottom) of the noise texture with the colour.
    virtual bool QueryTexture(const std::int32_t* rect, std::uint32_t argb) = 0;  // 25
};

}  // namespace quor::world
