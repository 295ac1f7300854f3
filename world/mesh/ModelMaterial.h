#pragma once
#include <cstddef>
#include <cstdint>

namespace quor::render {
class IRenderState;
}  // namespace quor::render

namespace quor::world {

// The model material code's module-wide state blocks: the table of shared blend states and the
// render-mode blocks of sub-meshes (the default techniques and the shared stage state are in
// ModelTechniqueTemplates.h). Released after the last scene goes.
void ReleaseMaterialStateCaches();

// Entry source x 16 + destination of the shared blend-state table (null until made).
render::IRenderState* SharedBlendState(int source, int destination);
// The same entry, made on first use (blending on, the two factors); null for factors outside
// the table or without a renderer.
render::IRenderState* AcquireBlendState(int source, int destination);
// The shared state block of a sub-mesh render mode and its two values, made on first use.
render::IRenderState* AcquireRenderModeState(std::int32_t mode, std::int32_t value0, std::int32_t value1);
std::size_t RenderModeStateCount();

}  // namespace quor::world
