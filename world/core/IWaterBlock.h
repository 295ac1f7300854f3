#pragma once

namespace quor::world {

// The host's face of a water block of a 2D map's ground (IScene::AddWaterBlock). The ground
// owns every block and deletes it with the map. A block the scene file made follows the view
// by itself; one the host adds is the host's to drive: it sets the view offset (screen = map +
// offset) whenever its view moves. The slot order is the host's.
class IWaterBlock {
protected:
    // Never deleted through this face.
    virtual ~IWaterBlock() = default;                                     // 0

public:
    // position: two floats (map pixels).
    virtual void SetPosition(const float* position) = 0;               // 1
    // offset: two floats.
    virtual void SetViewOffset(const float* offset) = 0;               // 2
    virtual void SetRippleScale(float a, float b, float c, float d) = 0;  // 3
    virtual void SetMapOffset(float a, float b, float c, float d) = 0;    // 4
    // The time the waves advance by at every draw.
    virtual void SetSpeed(float speed) = 0;                             // 5
    virtual void SetTempVars(float a, float b, float c, float d) = 0;     // 6
};

}  // namespace quor::world
