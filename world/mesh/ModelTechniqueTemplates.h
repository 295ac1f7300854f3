#pragma once

namespace quor::render {
class IEffect;
class IRenderState;
}  // namespace quor::render

namespace quor::world {

// The two default techniques of sub-meshes without an effect file of their own and the shared
// texture-stage state, made at world start-up (a second start-up keeps them) and released with
// the material caches (ReleaseMaterialStateCaches) after the last scene goes.
bool RegisterModelTechniqueTemplates();
// The shared stage state takes the four values through its setters 1, 2, 3 and 8; answers what
// the last one answers (false without the state).
bool SetGlobalMaterialState(float a, float b, float c, float d);
// The shared stage state takes the value through its setter 9.
void SetGlobalMaterialFloat(float value);

// The default technique of opaque (alpha false) or transparent sub-meshes without an effect
// file of their own; null before the templates are registered.
render::IEffect* DefaultModelTechnique(bool alpha);
render::IRenderState* SharedStageState();

}  // namespace quor::world
