/*
 * Turns a sub-mesh's material and techniques into renderer objects and keeps them in step with its
 * alpha and transparency. ApplyRecord reads an old fixed-layout record byte by byte, picks an
 * effect-file technique or a default template, then sets blend, alpha test and colours on the
 * material. LoadTextures and ApplyTextureTransforms then fill the texture stages and animate them.
 * Every technique change passes through InstallTechniques, which swaps in a fresh material built
 * for the normal technique and records whether the effects are owned, so ReleaseTechniques frees
 * only those. Each change to transparency, alpha or the pass override ends in ChooseDrawPass, so
 * the renderable's pass follows.
 */
#include "world/mesh/SubMesh.h"

#include <cmath>
#include <cstring>

#include "platform/host/IEffect.h"
#include "platform/host/IMaterial.h"
#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/mesh/HardwareSkinEffect.h"
#include "world/mesh/MeshData.h"
#include "world/mesh/ModelMaterial.h"
#include "world/mesh/ModelTechniqueTemplates.h"

namespace quor {

namespace {

// Old records were written on a little-endian machine; read their fields byte by byte.
std::uint32_t U32At(const std::uint8_t* raw, std::size_t offset) {
    // Bytes 01 00 00 00 at the offset give 1, whatever the host's byte order.
    return std::uint32_t(raw[offset]) | std::uint32_t(raw[offset + 1]) << 8 | std::uint32_t(raw[offset + 2]) << 16 |
           std::uint32_t(raw[offset + 3]) << 24;
}

float F32At(const std::uint8_t* raw, std::size_t offset) {
    const std::uint32_t bits = U32At(raw, offset);
    float f;
    // memcpy reinterprets the bits as a float without breaking the aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Byte offsets of the material fields of an old record.
constexpr std::size_t kHasColourOffset = 61;
constexpr std::size_t kForceTransparentOffset = 62;
constexpr std::size_t kOptionOffset = 63;
constexpr std::size_t kSecondOptionOffset = 64;
constexpr std::size_t kSecondAlphaTestOffset = 69;
constexpr std::size_t kDiffuseOffset = 70;
constexpr std::size_t kDiffuseAlphaOffset = 82;
constexpr std::size_t kAmbientOffset = 86;
constexpr std::size_t kSpecularOffset = 102;
constexpr std::size_t kEmissiveOffset = 118;
constexpr std::size_t kPowerOffset = 134;
constexpr std::size_t kSourceBlendOffset = 146;
constexpr std::size_t kDestinationBlendOffset = 150;
constexpr std::size_t kColourOpOffset = 154;

// The state-block setter that takes the repeated alpha of effect-file techniques.
constexpr std::int32_t kAlphaStateSetter = 5;
// GetKind value of techniques from an effect file; these take blend modes as parameters instead of
// a blend state.
constexpr int kEffectFileKind = 1;

// The names of a stage and of a layer are equal as far as the layer's 64-byte field goes.
bool SameName(const char* stage, const char* layer) {
    // A null stage name never matches; the comparison stops at the first NUL or at 64 bytes.
    return stage && std::strncmp(stage, layer, TextureLayer::kNameSize) == 0;
}

void FillKeyAnimation(const TextureLayer& layer, render::TextureAnimation& a) {
    // Keys come in groups of five floats; a partial group at the end is ignored, and with no whole
    // group the animation is left as it was.
    const std::size_t keys = layer.keys.size() / 5;
    if (keys == 0) return;
    const float* first = layer.keys.data();
    const float* last = first + 5 * (keys - 1);
    const double length = layer.keyTimes.Length();
    // A key table without length has no rate to move at: the first key holds.
    const bool moves = length > 0.0 && std::isfinite(length);
    // Rate is the change from first to last key per unit of length: u going from 0 to 1 over
    // length 2 gives rateU 0.5.
    auto rate = [&](int c) { return moves ? float((last[c] - first[c]) / length) : 0.0f; };
    a.rateU = rate(0);
    a.rateV = rate(1);
    a.rateRotation = rate(4);
    // A moving channel starts from 0, while a still one holds the first key's value as a fixed
    // offset.
    a.offsetU = a.rateU == 0.0f ? first[0] : 0.0f;
    a.offsetV = a.rateV == 0.0f ? first[1] : 0.0f;
    a.rotation = a.rateRotation == 0.0f ? first[4] : 0.0f;
    // Scale never moves; it is the first key's.
    a.scaleU = first[2];
    a.scaleV = first[3];
}

}  // namespace

// Without a renderer no renderable is made, and the destructor then releases nothing.
SubMesh::SubMesh() : m_renderer(Interfaces().renderer) {
    if (m_renderer) m_renderable = m_renderer->CreateRenderable(nullptr);
}

// Techniques go first, then the material, then the renderable.
SubMesh::~SubMesh() {
    if (!m_renderer) return;
    ReleaseTechniques();
    if (m_material) m_renderer->ReleaseMaterial(m_material);
    m_material = nullptr;
    m_params = nullptr;
    if (m_renderable) m_renderer->ReleaseRenderable(m_renderable);
    m_renderable = nullptr;
}

void SubMesh::Attach(MeshSegment* segment, SubMeshInfo* record, std::uint32_t index) {
    m_segment = segment;
    m_record = record;
    m_index = index;
}

void SubMesh::SetRenderCamera(render::IRenderCamera* camera) {
    m_renderCamera = camera;
    RefreshRecord();
}

void SubMesh::RefreshRecord() {
    // The given camera reaches the renderable only while kOwnCamera is set; otherwise null makes
    // it draw through the frame's camera.
    if (m_renderable) m_renderable->SetRenderCamera(m_recordFlags & kOwnCamera ? m_renderCamera : nullptr);
}

void SetSubMeshRecordFlag(SubMesh* record, std::uint8_t flag) {
    if (!record) return;
    record->SetRecordFlag(flag);
    record->RefreshRecord();
}

bool SubMesh::IsDefaultTechnique(render::IEffect* effect) const {
    // Null is never default, even before the templates are registered, when both templates are
    // null.
    return effect && (effect == world::DefaultModelTechnique(false) || effect == world::DefaultModelTechnique(true));
}

void SubMesh::ReleaseTechniques() {
    if (m_renderer) {
        if (m_ownsAlpha && m_alpha) m_renderer->ReleaseEffect(m_alpha);
        if (m_ownsNormal && m_normal) m_renderer->ReleaseEffect(m_normal);
    }
    // Unowned techniques (defaults, a material's own) are only forgotten, never released.
    m_normal = m_alpha = m_technique = nullptr;
    m_ownsNormal = m_ownsAlpha = 0;
}

void SubMesh::SetMaterial(render::IMaterial* material) {
    if (material == m_material || !m_renderer) return;
    ReleaseTechniques();
    // The material's own technique becomes the normal one unowned; an alpha companion exists only
    // when it is a default template.
    m_normal = material ? material->GetTechnique() : nullptr;
    if (IsDefaultTechnique(m_normal)) m_alpha = world::DefaultModelTechnique(true);
    m_technique = m_normal;
    // The new reference is taken before the old material is released.
    if (material) material->AddRef();
    if (m_material) m_renderer->ReleaseMaterial(m_material);
    m_material = material;
    // Blend state and texture on the renderable are cleared; ApplyRecord sets them again for a
    // record.
    m_blendState = nullptr;
    if (m_renderable) {
        m_renderable->SetMaterial(material);
        m_renderable->SetBlendState(nullptr);
        m_renderable->SetTexture(nullptr);
    }
    // The pass is chosen again because the technique, and with it IsTransparent, may have changed.
    ChooseDrawPass();
    m_params = material ? material->GetParameters() : nullptr;
    if (!material) return;
    render::IRenderState* stageState = world::SharedStageState();
    // Only stages that carry a texture name get the shared stage state.
    for (int s = 0; s < kStages; ++s) {
        if (material->GetTextureName(std::uint32_t(s))) material->SetStageState(std::uint32_t(s), stageState);
    }
}

bool SubMesh::InstallTechniques(render::IEffect* normal, render::IEffect* alpha, bool owned) {
    if (!normal || normal == m_normal || !m_renderer) return false;
    // A new material is made for the normal technique; on failure the current material and
    // techniques stay untouched.
    render::IMaterial* fresh = m_renderer->GetMeshMaterial(normal);
    if (!fresh) return false;
    if (m_material) {
        // The old material's state is copied before its release, so values set earlier survive the
        // technique change.
        fresh->CopyStateFrom(m_material);
        m_renderer->ReleaseMaterial(m_material);
    }
    // Old owned effects are released only after the copy, and before the new ones are recorded.
    ReleaseTechniques();
    m_technique = m_normal = normal;
    m_alpha = alpha;
    // Ownership covers both effects together, so owned effects are released by ReleaseTechniques
    // or the destructor.
    m_ownsNormal = m_ownsAlpha = owned ? 1 : 0;
    m_material = fresh;
    if (m_renderable) m_renderable->SetMaterial(fresh);
    m_params = fresh->GetParameters();
    return true;
}

bool SubMesh::LoadTechniqueFile(const std::string& name) {
    if (!m_renderer) return false;
    render::IEffect* normal = m_renderer->FindEffect(name.c_str());
    if (!normal) return false;
    render::IEffect* alpha = m_renderer->FindEffect(AlphaName(name).c_str());
    // Effects that were not installed are released here.
    if (InstallTechniques(normal, alpha, true)) return true;
    if (alpha) m_renderer->ReleaseEffect(alpha);
    m_renderer->ReleaseEffect(normal);
    return false;
}

bool SubMesh::LoadTechnique(const std::string& file, const std::string& technique) {
    if (!m_renderer) return false;
    render::IEffect* normal = m_renderer->LoadEffect(file.c_str(), technique.c_str());
    if (!normal) return false;
    // The alpha technique is optional; a null one leaves SetAlpha to make it later from the normal
    // technique's name.
    render::IEffect* alpha = m_renderer->LoadEffect(file.c_str(), "TAlpha");
    if (!InstallTechniques(normal, alpha, true)) {
        if (alpha) m_renderer->ReleaseEffect(alpha);
        m_renderer->ReleaseEffect(normal);
    }
    return true;
}

bool SubMesh::UseDefaultTechnique(bool transparent) {
    render::IEffect* alpha = world::DefaultModelTechnique(true);
    render::IEffect* normal = transparent ? alpha : world::DefaultModelTechnique(false);
    // When the template is already current, only the alpha companion is refreshed, which keeps the
    // material and its state.
    if (normal && normal == m_normal) {
        m_alpha = alpha;
        return true;
    }
    return InstallTechniques(normal, alpha, false);
}

bool SubMesh::ApplyRecord(const OldSubMeshRecord& record) {
    const std::uint8_t* raw = record.raw;
    // The record's diffuse alpha as a byte, e.g. 0.5 gives 127.
    m_alpha8 = AlphaByte(F32At(raw, kDiffuseAlphaOffset));
    // Transparent when the record forces it or when the alpha is below 255.
    m_transparent = raw[kForceTransparentOffset] != 0 || m_alpha8 != 255 ? 1 : 0;
    const std::uint32_t repeated = RepeatedAlpha(m_alpha8);

    const std::string& effect = record.effectFile;
    if (!effect.empty()) {
        const std::string techniqueFile = TechniqueFileName(effect);
        // For effect "a.fx::T1" the technique file "a.fx::tech" is tried first, then
        // LoadTechnique("a.fx", "T1"); a name without "::" loads technique "TNoShader".
        if (techniqueFile.empty() || !LoadTechniqueFile(techniqueFile)) {
            const std::size_t split = effect.find("::");
            const bool loaded = split != std::string::npos
                                    ? LoadTechnique(effect.substr(0, split), effect.substr(split + 2))
                                    : LoadTechnique(effect, "TNoShader");
            if (!loaded) return false;
        }
        if (m_renderable) {
            // Effect-file techniques take the repeated alpha through the state block; the default
            // path sets the "Alpha" parameter instead.
            if (render::IRenderState* block = m_renderable->GetStateBlock()) block->SetValue(kAlphaStateSetter, float(repeated));
        }
    } else {
        if (!UseDefaultTechnique(m_transparent != 0)) return false;
        if (m_params) m_params->SetInt("Alpha", std::int32_t(repeated));
    }
    // Every later step writes into the material, so a sub-mesh without one fails the record.
    if (!m_material) return false;

    m_material->SetRecord(raw, OldSubMeshRecord::kSize);
    m_material->SetFlag(0, raw[kSecondOptionOffset]);
    // Flag 1 is whether the option byte is set at all, while flag 2 takes the byte itself.
    m_material->SetFlag(1, raw[kOptionOffset] != 0 ? 1u : 0u);
    m_material->SetFlag(2, raw[kOptionOffset]);

    if (m_params) m_params->SetInt("DiffuseColorOp", std::int32_t(ColourOp(U32At(raw, kColourOpOffset))));

    int source = 0, destination = 0;
    // Default techniques always get the pair (5, 6); so does any record pair outside 1..15.
    ChooseBlend(std::int32_t(U32At(raw, kSourceBlendOffset)), std::int32_t(U32At(raw, kDestinationBlendOffset)),
                IsDefaultTechnique(m_technique), source, destination);
    // Effect-file techniques blend through their own parameters and hold no blend state.
    if (m_technique && m_technique->GetKind() == kEffectFileKind) {
        if (m_params) {
            m_params->SetInt("BlendEnable", m_transparent ? 1 : 0);
            m_params->SetInt("SrcBlendMode", source);
            m_params->SetInt("DestBlendMode", destination);
        }
        m_blendState = nullptr;
    } else {
        m_blendState = world::AcquireBlendState(source, destination);
        // The shared blend state is kept for every other technique but reaches the renderable only
        // when the sub-mesh is transparent.
        if (m_transparent && m_renderable) m_renderable->SetBlendState(m_blendState);
    }

    // Runs after transparency and technique are settled for this record.
    ChooseDrawPass();
    m_material->SetAlphaTest(record.alphaTestEnable);
    // Alpha-test values are read only when the record enables the test.
    if (record.alphaTestEnable) m_material->SetAlphaTestValues(raw[kHasColourOffset], raw[kSecondAlphaTestOffset]);
    // Diffuse colour is written opaque; its alpha lives in m_alpha8 and the "Alpha" value instead.
    const float diffuse[4] = {F32At(raw, kDiffuseOffset), F32At(raw, kDiffuseOffset + 4), F32At(raw, kDiffuseOffset + 8),
                              1.0f};
    float ambient[4], specular[4], emissive[4];
    for (int i = 0; i < 4; ++i) {
        ambient[i] = F32At(raw, kAmbientOffset + 4 * i);
        specular[i] = F32At(raw, kSpecularOffset + 4 * i);
        emissive[i] = F32At(raw, kEmissiveOffset + 4 * i);
    }
    m_material->SetColours(diffuse, ambient, specular, emissive, F32At(raw, kPowerOffset));
    return true;
}

void SubMesh::SetAlpha(std::uint8_t alpha, bool skinned) {
    m_alpha8 = alpha;
    if (!skinned) {
        // With no alpha technique yet, one is made from an effect-file name "file::tech" as
        // "file::TAlpha" and owned.
        if (!m_alpha && m_normal && m_normal->GetKind() == kEffectFileKind && m_renderer) {
            const char* full = m_normal->GetName();
            const std::string name = full ? full : "";
            const std::size_t split = name.find("::");
            if (split != std::string::npos) {
                m_alpha = m_renderer->CreateEffectFromDesc((name.substr(0, split + 2) + "TAlpha").c_str());
                m_ownsAlpha = m_alpha ? 1 : 0;
            }
        }
        if (!m_alpha) return;
        // Without an alpha technique the byte is stored but technique and parameters stay as they
        // are.
        m_technique = alpha == 255 ? m_normal : m_alpha;
    } else {
        // Once the skin alpha technique is set, later skinned calls only store the byte.
        if (m_skinAlphaTechnique) return;
        m_skinTechnique = world::HardwareSkinTechnique(false);
        m_skinAlphaTechnique = world::HardwareSkinTechnique(true);
        m_technique = alpha == 255 ? m_skinTechnique : m_skinAlphaTechnique;
    }
    if (m_material) m_material->SetTechnique(m_technique);
    // On the default alpha template the value is the texture factor, which multiplies the
    // texture's colour as well as its alpha: the alpha goes into every byte, as a file's alpha
    // does (in the top byte alone the model would fade to black). Effect files and the skin
    // pair take it in the top byte.
    const bool factor = m_technique && m_technique == world::DefaultModelTechnique(true);
    // Alpha 128 gives 0x80808080 on the default alpha template and 0x80000000 otherwise.
    const std::uint32_t value = factor ? RepeatedAlpha(alpha) : std::uint32_t(alpha) << 24;
    if (m_params) m_params->SetInt("Alpha", std::int32_t(value));
    ChooseDrawPass();
}

void SubMesh::ApplyTextureTransforms(const SubMeshInfo& info) {
    if (!m_material) return;
    render::IRenderState* stageState = world::SharedStageState();
    for (const TextureLayer& layer : info.layers) {
        // Layers without a name have no stage to match.
        if (layer.name[0] == 0) continue;
        int stage = -1;
        // The first stage whose texture name matches wins.
        for (int s = 0; s < kStages && stage < 0; ++s) {
            if (SameName(m_material->GetTextureName(std::uint32_t(s)), layer.name)) stage = s;
        }
        if (stage < 0) continue;
        m_material->SetStageState(std::uint32_t(stage), stageState);
        // Every matched stage gets the stage state, but only animated layers get an animation.
        if (!layer.uvAnimEnabled) continue;
        render::TextureAnimation a;
        a.centreU = a.centreV = 0.5f;
        a.option = layer.options[0];
        // Mode 0 takes fixed offset, scale and rotation; any other mode derives them from the key
        // table.
        if (layer.uvAnimMode == 0) {
            a.offsetU = layer.uvAnimParams[0];
            a.offsetV = layer.uvAnimParams[1];
            a.scaleU = layer.uvAnimParams[2];
            a.scaleV = layer.uvAnimParams[3];
            a.rotation = layer.uvAnimParams[4];
        } else {
            FillKeyAnimation(layer, a);
        }
        m_material->SetTextureAnimation(std::uint32_t(stage), a);
    }
}

void SubMesh::LoadTextures(const SubMeshInfo& info, const OldSubMeshRecord& record) {
    if (!m_material || !m_renderer) return;
    for (int i = 0; i < SubMeshInfo::kLayerCount; ++i) {
        const std::string& file = record.textureFiles[i];
        if (file.empty()) continue;
        // The second loader argument is 1 whenever the sub-mesh's mip argument is nonzero.
        render::ITexture* texture = m_renderer->LoadTexture(file.c_str(), 0, m_mip != 0 ? 1 : 0, -3, 0, 0, 0);
        if (!texture) continue;
        m_material->SetTexture(info.layers[i].name, texture);
        // The local reference is released once the texture has been handed to the material.
        m_renderer->ReleaseTexture(texture);
    }
    ApplyTextureTransforms(info);
}

bool SubMesh::IsTransparent() const { return m_transparent != 0 || (m_technique && m_technique->IsTransparent()); }

bool SubMesh::SameState(const SubMesh& other) const {
    // Material is compared by pointer, so equal but separate materials count as different.
    return m_material == other.m_material && IsTransparent() == other.IsTransparent() && m_alpha8 == other.m_alpha8;
}

std::int32_t SubMesh::DrawPass() const {
    // A nonzero override wins; 0 means none, so a transparent sub-mesh without one gets 0x60.
    if (m_passOverride) return m_passOverride;
    return IsTransparent() ? kTransparentPass : kOpaquePass;
}

void SubMesh::ChooseDrawPass() {
    if (m_renderable) m_renderable->SetDrawPass(DrawPass());
}

void SubMesh::SetPassOverride(std::uint8_t pass) {
    m_passOverride = pass;
    ChooseDrawPass();
}

void SubMesh::SetRenderMode(const RenderModeDesc& desc) {
    // Mode 1 when disabled, 2 when the double flag is set on an opaque sub-mesh, otherwise 3.
    const std::int32_t mode = !desc.enabled ? 1 : (desc.doubleFlag && !IsTransparent() ? 2 : 3);
    m_renderModeState = world::AcquireRenderModeState(mode, desc.value0, desc.value1);
    if (m_renderable && m_renderModeState) m_renderable->SetRenderState(m_renderModeState);
}

std::uint8_t SubMesh::AlphaByte(float diffuseAlpha) {
    // The negated comparison sends NaN, zero and negatives to 0.
    if (!(diffuseAlpha > 0.0f)) return 0;  // also NaN
    if (diffuseAlpha >= 1.0f) return 255;
    // Truncates, so 0.999 gives 254 and only 1.0 or more gives 255.
    return static_cast<std::uint8_t>(diffuseAlpha * 255.0f);
}

std::string SubMesh::TechniqueFileName(const std::string& effect) {
    if (effect.size() < 2) return {};
    // Drops the last two characters whatever they are: "a.fx" gives "a.tech".
    return effect.substr(0, effect.size() - 2) + "tech";
}

std::string SubMesh::AlphaName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name + "_alpha";
    // "a.tech" gives "a_alpha.tech"; the last "." anywhere in the name is used.
    return name.substr(0, dot) + "_alpha" + name.substr(dot);
}

void SubMesh::ChooseBlend(int recordSource, int recordDestination, bool defaultTechnique, int& source,
                          int& destination) {
    source = recordSource;
    destination = recordDestination;
    // A record pair (0, 6) is out of range and becomes (5, 6).
    if (defaultTechnique || source < 1 || source > 15 || destination < 1 || destination > 15) {
        source = kDefaultSourceBlend;
        destination = kDefaultDestinationBlend;
    }
}

}  // namespace quor
