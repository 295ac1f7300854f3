#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace quor::render {
class IEffect;
class IRenderer;
class IRenderState;
}  // namespace quor::render

// The model material code's module-wide objects, shared by its two files: the blend and
// render-mode tables (ModelMaterial.cpp) and the default technique templates with the shared
// stage state (ModelTechniqueTemplates.cpp). Not for use outside them.
namespace quor::world::material {

constexpr int kBlendFactors = 16;

// Shared by loader threads (which fill the blend table lazily) and the main thread.
struct MaterialState {
    std::mutex mutex;
    // The renderer that made the objects below: a host that replaced its renderer took them
    // with the old one.
    render::IRenderer* owner = nullptr;  // guard: key
    render::IEffect* normalTechnique = nullptr;  // guard: owned (released with the state)
    render::IEffect* alphaTechnique = nullptr;  // guard: owned (released with the state)
    render::IRenderState* stageState = nullptr;  // guard: owned (released with the state)
    // guard: owned (released with the state)
    render::IRenderState* blendStates[kBlendFactors * kBlendFactors] = {};
    // The render-mode state blocks of sub-meshes by (mode, value, value).
    // guard: owned (released with the state)
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, render::IRenderState*> renderModes;
};

MaterialState& State();
// The state with the objects of a renderer other than the current one forgotten (the caller
// holds the lock).
MaterialState& Current(MaterialState& s);

}  // namespace quor::world::material
