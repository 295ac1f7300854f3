#pragma once
#include <cstdint>

namespace quor {

namespace render {
class IUpperText;
}
namespace world {
class IScene;
}

// The module-wide values the world object sets (start-up, host switches) and the services it
// lends, which every floor below it reads: the floors under the scenes see them here, never
// through World.
struct WorldSettings {
    std::uint8_t maskMarkMode = 0;
    float fxDivisor = 1.0f / 60.0f;
    float particleFactor = 1.0f;
    bool resourceCache = true;
    // The raw device taken at start-up (null before and after).
    void* device = nullptr;  // guard: lent
    // The world's active scene, as World answers it (registered by World).
    world::IScene* (*currentScene)() = nullptr;
    // The text of the world's name group with that name, or null (registered by World).
    render::IUpperText* (*nameText)(const char* name) = nullptr;
};

WorldSettings& Settings();

float FxDivisor();
float ParticleFactor();
bool ResourceCacheEnabled();
std::uint8_t MaskMarkMode();
// The world's active scene; null before the world registered itself or without one.
world::IScene* CurrentScene();
// The world's name text of that name; null before the world registered itself or without one.
render::IUpperText* FindNameText(const char* name);

}  // namespace quor
