/*
 * Keeps one process-wide MaterialState behind its mutex and hands out render state blocks cached
 * in it: a 16 x 16 table of blend states and a map of render-mode blocks keyed by (mode, value0,
 * value1). Every entry point takes the lock and first passes the state through Current, so
 * pointers made by a renderer that has since been replaced are dropped rather than handed out.
 * Blocks are made lazily through the current renderer, and the first maker is recorded as owner.
 * ReleaseMaterialStateCaches gives everything back through that owner, including the techniques
 * and stage state that the template registration fills in.
 */
#include "world/mesh/ModelMaterial.h"

#include <map>
#include <mutex>
#include <tuple>

#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/mesh/ModelMaterialState.h"

namespace quor::world {

namespace material {

// A function-local static, so it is built on first use from any thread and shared by both material
// files.
MaterialState& State() {
    static MaterialState state;
    return state;
}

// The state with the objects of a renderer other than the current one forgotten (the caller
// holds the lock).
MaterialState& Current(MaterialState& s) {
    // Only a set owner that differs from the current renderer triggers the reset. The pointers are
    // forgotten, not released, because their objects went with the old renderer.
    if (s.owner && s.owner != Interfaces().renderer) {
        s.owner = nullptr;
        s.normalTechnique = s.alphaTechnique = nullptr;
        s.stageState = nullptr;
        for (auto& entry : s.blendStates) entry = nullptr;
        s.renderModes.clear();
    }
    return s;
}

}  // namespace material

namespace {
using material::Current;
using material::kBlendFactors;
using material::MaterialState;
using material::State;
}  // namespace

void ReleaseMaterialStateCaches() {
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Current runs first so that objects of a replaced renderer are not released through the new
    // one. If that clears the owner, or nothing was ever made, the early return below leaves
    // nothing to give back.
    Current(s);
    render::IRenderer* renderer = s.owner;
    if (!renderer) return;
    if (s.normalTechnique) renderer->ReleaseEffect(s.normalTechnique);
    if (s.alphaTechnique) renderer->ReleaseEffect(s.alphaTechnique);
    s.normalTechnique = s.alphaTechnique = nullptr;
    for (auto& entry : s.blendStates) {
        if (entry) renderer->ReleaseStateBlock(entry);
        entry = nullptr;
    }
    for (auto& [key, state] : s.renderModes) renderer->ReleaseStateBlock(state);
    s.renderModes.clear();
    if (s.stageState) renderer->ReleaseRenderState(s.stageState);
    s.stageState = nullptr;
    // With the owner cleared, the next Acquire or template registration claims the state for
    // whichever renderer is current then.
    s.owner = nullptr;
}

render::IRenderState* SharedBlendState(int source, int destination) {
    // Each factor must lie in 0..15; the table index is source x 16 + destination. For example,
    // source 5 and destination 6 read entry 86.
    if (source < 0 || source >= kBlendFactors || destination < 0 || destination >= kBlendFactors) return nullptr;
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    return s.blendStates[source * kBlendFactors + destination];
}

render::IRenderState* AcquireBlendState(int source, int destination) {
    if (source < 0 || source >= kBlendFactors || destination < 0 || destination >= kBlendFactors) return nullptr;
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    // A reference into the table, so the assignment below fills the cache in place.
    render::IRenderState*& entry = s.blendStates[source * kBlendFactors + destination];
    if (entry) return entry;
    render::IRenderer* renderer = Interfaces().renderer;
    if (!renderer) return nullptr;
    entry = renderer->CreateBlendState();
    // A failed creation leaves the entry null, so the next call tries again.
    if (!entry) return nullptr;
    entry->SetBlend(true, source, destination);
    // The table goes with the renderer that made it.
    if (!s.owner) s.owner = renderer;
    return entry;
}

render::IRenderState* AcquireRenderModeState(std::int32_t mode, std::int32_t value0, std::int32_t value1) {
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    const auto key = std::make_tuple(mode, value0, value1);
    // The same triple always returns the same block while the owner stays current.
    auto found = s.renderModes.find(key);
    if (found != s.renderModes.end()) return found->second;
    render::IRenderer* renderer = Interfaces().renderer;
    if (!renderer) return nullptr;
    render::IRenderState* state = renderer->CreateStateBlock();
    // A failed block is not stored, so a later request for the same key retries.
    if (!state) return nullptr;
    state->SetRenderMode(mode, value0, value1);
    if (!s.owner) s.owner = renderer;
    s.renderModes.emplace(key, state);
    return state;
}

std::size_t RenderModeStateCount() {
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    // After a renderer swap this reads 0, because Current empties the map first.
    return s.renderModes.size();
}

}  // namespace quor::world
