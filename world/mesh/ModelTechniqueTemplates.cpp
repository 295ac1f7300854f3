/*
 * Registers the two default model techniques with the renderer, a normal one and an alpha one, and
 * creates the shared stage state. Both go into the MaterialState shared with the blend and
 * render-mode tables. Registration takes the state's lock, claims the state for the current
 * renderer and starts the blend table afresh. Callers must run it before the getters and setters
 * below have anything to work on: until then, or after a renderer swap clears the state, those
 * return null or false, or do nothing. Each technique is described as a list of fixed states plus
 * the editor parameters that materials may override.
 */
#include "world/mesh/ModelTechniqueTemplates.h"

#include <mutex>
#include <vector>

#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/mesh/ModelMaterialState.h"

namespace quor::world {

namespace {

using material::Current;
using material::MaterialState;
using material::State;
using render::TechniqueParam;
using render::TechniqueState;

// Editor labels are GBK bytes, as the tools show them.
constexpr const char* kColourOpLabel = "\xD1\xD5\xC9\xAB\xD4\xCB\xCB\xE3";
constexpr const char* kColourMapLabel = "\xD1\xD5\xC9\xAB\xCC\xF9\xCD\xBC";
constexpr const char* kAlphaLabel = "\xCD\xB8\xC3\xF7\xB6\xC8";
constexpr std::int32_t kModulate = 4;
constexpr std::int32_t kTextureFactor = 3;
constexpr std::int32_t kTexture = 2;
constexpr std::int32_t kTextureFactorState = 60;

// Builds one stage-state entry: stage number, state id, value.
TechniqueState Stage(std::int32_t stage, std::int32_t state, std::int32_t value) {
    return {TechniqueState::kStage, stage, state, value};
}

// Stage 0 of both templates: texture colour and alpha modulated by the texture factor.
void AddStageZero(std::vector<TechniqueState>& states) {
    // Both colour and alpha take kTextureFactor as argument 0 and kTexture as argument 1 under
    // kModulate.
    states.push_back(Stage(0, render::kColourOp, kModulate));
    states.push_back(Stage(0, render::kAlphaOp, kModulate));
    states.push_back(Stage(0, render::kColourArg0, kTextureFactor));
    states.push_back(Stage(0, render::kColourArg1, kTexture));
    states.push_back(Stage(0, render::kAlphaArg0, kTextureFactor));
    states.push_back(Stage(0, render::kAlphaArg1, kTexture));
}

// An editor parameter that binds stage 0's colour op, defaulting to kModulate, so materials can
// override the op AddStageZero sets.
TechniqueParam ColourOpParam() {
    TechniqueParam p;
    p.name = "DiffuseColorOp";
    p.type = 2;
    p.binding = TechniqueParam::kStageState;
    p.stage = 0;
    p.state = render::kColourOp;
    p.picker = "ListPicker_ColorOp";
    p.label = kColourOpLabel;
    p.hasDefault = true;
    p.defaultValue = kModulate;
    return p;
}

// Binds the stage-0 texture to the editor's file picker, with no default.
TechniqueParam TextureParam() {
    TechniqueParam p;
    p.name = "Tex0";
    p.type = 9;
    p.binding = TechniqueParam::kTexture;
    p.stage = 0;
    p.picker = "FilePicker";
    p.label = kColourMapLabel;
    return p;
}

render::IEffect* Register(render::IRenderer* renderer, const char* name, const std::vector<TechniqueState>& states,
                          const std::vector<TechniqueParam>& params) {
    // The descriptor points into the caller's vectors, so they must outlive the GetTechnique call;
    // the vectors passed here are temporaries that last until it returns.
    render::TechniqueDesc desc;
    desc.states = states.data();
    desc.stateCount = std::uint32_t(states.size());
    desc.params = params.data();
    desc.paramCount = std::uint32_t(params.size());
    return renderer->GetTechnique(name, &desc);
}

}  // namespace

bool RegisterModelTechniqueTemplates() {
    render::IRenderer* renderer = Interfaces().renderer;
    // With no renderer yet there is nothing to make, and start-up still counts this as success.
    if (!renderer) return true;
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    if (s.normalTechnique || s.alphaTechnique || s.stageState) return true;  // a second start-up keeps them
    // Claims the state for this renderer; Current has already forgotten any objects of an earlier
    // one.
    s.owner = renderer;

    std::vector<TechniqueState> normal = {{TechniqueState::kDepth, 0, 1, 0}};
    AddStageZero(normal);
    normal.push_back({TechniqueState::kStageSetter, 1, 5, -1});
    // The normal template is one depth state, the stage-zero states, and a stage setter.
    s.normalTechnique = Register(renderer, "<ModelNormalTech>", normal, {ColourOpParam(), TextureParam()});

    // The alpha template uses another depth value, two raster states, the same stage zero and
    // extra stage-1 states.
    std::vector<TechniqueState> alpha = {{TechniqueState::kDepth, 0, 1, 1},
                                         {TechniqueState::kRaster, 0, 0, 1},
                                         {TechniqueState::kRaster, 0, 1, 3}};
    AddStageZero(alpha);
    alpha.push_back(Stage(1, render::kColourOp, 2));
    alpha.push_back(Stage(1, render::kAlphaOp, kModulate));
    alpha.push_back(Stage(1, render::kColourArg0, 1));
    alpha.push_back(Stage(1, render::kAlphaArg0, 1));
    alpha.push_back(Stage(1, render::kAlphaArg1, 4));
    TechniqueParam alphaParam;
    alphaParam.name = "Alpha";
    alphaParam.type = 3;
    alphaParam.binding = TechniqueParam::kRenderState;
    alphaParam.state = kTextureFactorState;
    alphaParam.picker = "AlphaPicker";
    alphaParam.label = kAlphaLabel;
    alphaParam.hasDefault = true;
    // The default is packed as a 32-bit value, as the parameter's type expects.
    alphaParam.defaultValue = 0xFF000000u;
    s.alphaTechnique = Register(renderer, "<ModelAlphaTech>", alpha, {ColourOpParam(), alphaParam, TextureParam()});

    // Start from an empty table; anything made before start-up is given back, not lost.
    for (auto& entry : s.blendStates) {
        // A blend state made before start-up belongs to the same renderer at this point, so it is
        // released through it.
        if (entry) renderer->ReleaseStateBlock(entry);
        entry = nullptr;
    }
    // The result is not checked. A null stage state makes the setters below return false or do
    // nothing, and lets this function run in full again next time.
    s.stageState = renderer->CreateRenderState();
    return true;
}

bool SetGlobalMaterialState(float a, float b, float c, float d) {
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    if (!s.stageState) return false;
    // a, b, c and d go to value slots 1, 2, 3 and 8. Only the result of the last write is
    // returned.
    s.stageState->SetValue(1, a);
    s.stageState->SetValue(2, b);
    s.stageState->SetValue(3, c);
    return s.stageState->SetValue(8, d);
}

void SetGlobalMaterialFloat(float value) {
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    // Writes slot 9, and silently does nothing before registration.
    if (s.stageState) s.stageState->SetValue(9, value);
}

render::IEffect* DefaultModelTechnique(bool alpha) {
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    // Null until registration, and again after a renderer swap until it runs again.
    return alpha ? s.alphaTechnique : s.normalTechnique;
}

render::IRenderState* SharedStageState() {
    MaterialState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Current(s);
    // Returns null under the same conditions as the default techniques.
    return s.stageState;
}

}  // namespace quor::world
