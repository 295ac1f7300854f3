#pragma once
#include <cstdint>

namespace quor::world {

// The host's face of a 2D map's fire sheet (IScene::CreateBlaze): a rectangle in map pixels
// whose fire texture three scrolling noise layers distort. The scene does not list a sheet the
// host makes: the host draws it each frame with the view offset and deletes it, before the
// world shuts down. The slot order is the host's.
class IBlaze {
public:
    virtual ~IBlaze() = default;                                                  // 0
    // Four floats: left, top, right, bottom.
    virtual void GetRect(float* rect) = 0;                                        // 1
    virtual void SetRect(float left, float top, float right, float bottom) = 0;  // 2
    virtual void SetWidth(std::int32_t width) = 0;                                // 3
    virtual void SetHeight(std::int32_t height) = 0;                              // 4
    virtual std::int32_t GetWidth() = 0;                                          // 5
    virtual std::int32_t GetHeight() = 0;                                         // 6
    virtual void SetX(std::int32_t x) = 0;                                        // 7
    virtual void SetY(std::int32_t y) = 0;                                        // 8
    virtual std::int32_t GetX() = 0;                                              // 9
    virtual std::int32_t GetY() = 0;                                              // 10
    virtual void MoveX(std::int32_t delta) = 0;                                   // 11
    virtual void MoveY(std::int32_t delta) = 0;                                   // 12
    virtual void SetLayerSpeed(float x, float y, float z) = 0;                    // 13
    // Three floats.
    virtual void GetLayerSpeed(float* out) = 0;                                   // 14
    virtual void SetDistortionAmount(float x, float y, float z) = 0;              // 15
    // Three floats.
    virtual void GetDistortionAmount(float* out) = 0;                             // 16
    virtual void SetBumpScale(float value) = 0;                                   // 17
    virtual float GetBumpScale() = 0;                                             // 18
    virtual void SetDizze(float value) = 0;                                       // 19
    virtual float GetDizze() = 0;                                                 // 20
    // Draws the sheet shifted by the view offset (screen = map + offset) when it meets the viewport.
    virtual void Render(float offsetX, float offsetY) = 0;                        // 21
    // Fills the rectangle (left, top, right, bottom) of the fire texture with the colour.
    virtual bool QueryTexture(const std::int32_t* rect, std::uint32_t argb) = 0;  // 22
};

}  // namespace quor::world
