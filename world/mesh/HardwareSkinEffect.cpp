/*
 * Holds the process-wide pair of hardware-skin effects, the opaque and the alpha technique of one
 * built-in effect file, behind a mutex. Creation loads both and swaps them in, giving back any
 * pair already held. Release gives them back and nulls them. HardwareSkinTechnique reads one under
 * the same mutex.
 */
#include "world/mesh/HardwareSkinEffect.h"

#include <mutex>

#include "platform/host/IRenderer.h"
#include "platform/win32/Messages.h"
#include "world/core/InterfaceTable.h"

namespace quor::world {

namespace {

// The process-wide pair, made at world start-up and released at shutdown.
struct SkinEffectState {
    std::mutex mutex;
    render::IEffect* skinTechnique = nullptr;  // guard: owned (released at shutdown)
    render::IEffect* skinAlphaTechnique = nullptr;  // guard: owned (released at shutdown)
};

// A function-local static, so the state and its mutex are built on first use by whichever of the
// three functions runs first.
SkinEffectState& State() {
    static SkinEffectState state;
    return state;
}

}  // namespace

constexpr const char* kHardwareSkinFile = "res/builtin/shader/hardware_skin.fx";

void CreateHardwareSkinEffect() {
    render::IRenderer* renderer = Interfaces().renderer;
    if (!renderer) return;
    // Both loads run before the lock is taken, so the mutex covers only the swap. A failed load
    // still stores null, which HardwareSkinTechnique then returns.
    render::IEffect* opaque = renderer->LoadEffect(kHardwareSkinFile, "THardwareSkin");
    if (!opaque) win32::MessageBoxA(nullptr, "Create hardware skin fx failed!", "ERROR", win32::MB_OK);
    render::IEffect* alpha = renderer->LoadEffect(kHardwareSkinFile, "THardwareSkinAlpha");
    if (!alpha) win32::MessageBoxA(nullptr, "Create hardware skin fx alpha failed!", "ERROR", win32::MB_OK);
    SkinEffectState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A second start-up gives the first pair back.
    if (s.skinTechnique) renderer->ReleaseEffect(s.skinTechnique);
    if (s.skinAlphaTechnique) renderer->ReleaseEffect(s.skinAlphaTechnique);
    s.skinTechnique = opaque;
    s.skinAlphaTechnique = alpha;
}

void ReleaseHardwareSkinEffect() {
    render::IRenderer* renderer = Interfaces().renderer;
    SkinEffectState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Without a renderer the effects are not given back; the pointers are only forgotten.
    if (renderer) {
        if (s.skinTechnique) renderer->ReleaseEffect(s.skinTechnique);
        if (s.skinAlphaTechnique) renderer->ReleaseEffect(s.skinAlphaTechnique);
    }
    s.skinTechnique = s.skinAlphaTechnique = nullptr;
}

render::IEffect* HardwareSkinTechnique(bool alpha) {
    SkinEffectState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return alpha ? s.skinAlphaTechnique : s.skinTechnique;
}

}  // namespace quor::world
