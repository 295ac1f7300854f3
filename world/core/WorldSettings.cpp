/*
 * Holds the module's single WorldSettings and reads its values and registered callbacks, returning
 * null wherever a callback is not set.
 */
#include "world/core/WorldSettings.h"

namespace quor {

WorldSettings& Settings() {
    // Built on the first call; every accessor below reads this one instance.
    static WorldSettings settings;
    return settings;
}

float FxDivisor() { return Settings().fxDivisor; }
float ParticleFactor() { return Settings().particleFactor; }
bool ResourceCacheEnabled() { return Settings().resourceCache; }
std::uint8_t MaskMarkMode() { return Settings().maskMarkMode; }

world::IScene* CurrentScene() {
    auto* current = Settings().currentScene;
    return current ? current() : nullptr;
}

render::IUpperText* FindNameText(const char* name) {
    auto* find = Settings().nameText;
    return find ? find(name) : nullptr;
}

}  // namespace quor
