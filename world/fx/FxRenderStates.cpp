/*
 * Keeps two pieces of process-wide rendering state for effect nodes. The first is a mutex-guarded
 * cache of renderer state blocks, keyed by four ints. The second is a table of shared effect
 * materials: plain ones at indices 0-2 and file-loaded ones from index 3 up, each group following
 * the three blend variants of kSharedMaterials. CreateSharedMaterials fills the table and
 * ReleaseSharedMaterials empties both it and the cache. In between, lookups fall back from a
 * missing loaded material to the plain one of the same blend.
 */
#include "world/fx/FxRenderStates.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/host/IEffect.h"
#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/fx/FxBase.h"

namespace quor::world {

namespace {

std::mutex g_cacheLock;
std::map<std::uint64_t, render::IRenderState*> g_cache;

struct SharedMaterialEntry {
    const char* name;  // guard: static
    std::int32_t blendCode;
};

// The three blend variants; the plain effects take entries 0-2, the loaded ones 3-5.
constexpr SharedMaterialEntry kSharedMaterials[3] = {
    {"FxTech SrcAlpha", 3},
    {"FxTech SrcColor", 5},
    {"FxTech SrcAlpha-One", 9},
};

render::IEffect* g_shared[kSharedMaterialCount] = {};

// A null group is skipped, so a material whose host lacks a state group is still kept.
void SetGroup(render::IEffectStateGroup* group, int operation, std::int32_t a, std::int32_t b) {
    if (group) group->SetState(operation, a, b);
}

}  // namespace

// Key layout: a in bits 48 and up, b in bits 40-47, c in bits 32-39 and d in the low 32 bits. For
// example, (1, 2, 3, 4) gives 0x0001020300000004. c only tells keys apart and is not written into
// the state.
render::IRenderState* GetRenderState(int a, int b, int c, int d) {
    const std::uint32_t high = (static_cast<std::uint32_t>(a) << 16) | (static_cast<std::uint32_t>(b) << 8) |
                               static_cast<std::uint32_t>(c);
    const std::uint64_t key = (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint32_t>(d);
    std::lock_guard<std::mutex> lock(g_cacheLock);
    auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second;
    render::IRenderer* renderer = Interfaces().renderer;
    render::IRenderState* state = renderer ? renderer->CreateStateBlock() : nullptr;
    // A failed creation is not cached, so the next call with the same key tries again.
    if (!state) return nullptr;
    state->SetValue(render::kFxStateBlend, static_cast<float>(a));
    state->SetValue(render::kFxStateDepth, static_cast<float>(b));
    state->SetValue(render::kFxStateParam0, static_cast<float>(d));
    state->SetValue(render::kFxStateParam1, static_cast<float>(d));
    g_cache.emplace(key, state);
    return state;
}

std::size_t RenderStateCacheSize() {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    return g_cache.size();
}

void FxBase::CreateSharedMaterials() {
    render::IRenderer* renderer = Interfaces().renderer;
    if (!renderer) return;
    std::string missing;
    // Entries already made are skipped, so a repeat call only retries the ones that failed.
    for (int i = 0; i < kSharedMaterialCount; ++i) {
        if (g_shared[i]) continue;
        const bool loaded = i >= 3;
        render::IEffect* effect = nullptr;
        if (loaded) {
            char path[64];
            // Loaded entries take the files numbered from 0, so index 3 reads sfx0.fx.
            std::snprintf(path, sizeof path, "res/effect/sfx%d.fx", i - 3);
            effect = renderer->LoadEffect(path, "Fx");
        } else {
            effect = renderer->CreateEffect();
        }
        // Users of a material that did not load take the plain entry of their blend mode: a
        // host without the effect files is served, so this is told once, as information.
        if (!effect) {
            missing += (missing.empty() ? "" : ", ") + std::to_string(i);
            continue;
        }
        SetGroup(effect->GetDebugLabel(), 0, 0, 0);
        SetGroup(effect->GetDebugLabel(), 3, 0, 0);
        SetGroup(effect->GetTextureStageState(), 1, 0, 4);
        SetGroup(effect->GetBlendState(), 3, 0, 1);
        SetGroup(effect->GetSamplerState(0), 0, 3, 0);
        if (loaded) SetGroup(effect->GetDepthStencilState(), 1, 1, 0);
        // i % 3 gives loaded entries the same name and blend code as their plain counterpart.
        effect->SetTechniqueName(kSharedMaterials[i % 3].name);
        SetGroup(effect->GetRasterState(), 1, kSharedMaterials[i % 3].blendCode, 0);
        g_shared[i] = effect;
    }
    if (!missing.empty())
        LogInfo("shared effect material %s not made: the plain material of the same blend stands in",
                missing.c_str());
}

void FxBase::ReleaseSharedMaterials() {
    render::IRenderer* renderer = Interfaces().renderer;
    for (render::IEffect*& effect : g_shared) {
        if (effect && renderer) renderer->ReleaseEffect(effect);
        // Pointers are cleared even without a renderer, so a later CreateSharedMaterials builds
        // them anew.
        effect = nullptr;
    }
    std::lock_guard<std::mutex> lock(g_cacheLock);
    for (auto& [key, state] : g_cache)
        if (renderer) renderer->ReleaseStateBlock(state);
    g_cache.clear();
}

render::IEffect* FxBase::GetSharedMaterial(int index) {
    if (index < 0 || index >= kSharedMaterialCount) return nullptr;
    render::IEffect* effect = g_shared[index];
    // A loaded variant that is missing falls back on the plain one of the same blend.
    if (!effect && index >= 3) effect = g_shared[index - 3];
    return effect;
}

render::IEffect* FxBase::SharedMaterialForBlend(int blendMode, int defaultMode, bool zWriteVariant) {
    if (blendMode < 0 || blendMode > 2) {
        LogWarning("BlendMode %d is not one of 0, 1, 2; %d taken", blendMode, defaultMode);
        // defaultMode itself is not checked: an out-of-range default makes GetSharedMaterial
        // answer null.
        blendMode = defaultMode;
    }
    // For example, blend 1 with the z-write variant asks for index 4.
    return GetSharedMaterial(blendMode + (zWriteVariant ? 3 : 0));
}

}  // namespace quor::world
