#pragma once

namespace quor::render {
class IEffect;
}

namespace quor::world {

// The process-wide hardware-skin effect pair, loaded from the built-in effect file at world
// start-up and released at shutdown.
void CreateHardwareSkinEffect();
void ReleaseHardwareSkinEffect();
// "THardwareSkin" (alpha false) or "THardwareSkinAlpha" of the built-in hardware-skin effect;
// null when it did not load.
render::IEffect* HardwareSkinTechnique(bool alpha);

}  // namespace quor::world
