#pragma once
#include <cstdint>

namespace quor {

// The host's view of an area map that a 2D scene hands out (IScene::CreateAreaData): the
// palette entry at a pixel. The host owns the map and deletes it through this view.
class IAreaData {
public:
    virtual ~IAreaData() = default;
    // The palette entry at (x, y) as stored (blue, green, red, reserved from the low byte up);
    // 0 outside the map or where the picture holds no palette indices.
    virtual std::int32_t GetValue(std::int32_t x, std::int32_t y) const = 0;
};

}  // namespace quor
