// Shadows and render effects of a model.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/host/IRenderCamera.h"
#include "platform/host/IRenderer.h"
#include "platform/host/ISkinBuffer.h"
#include "world/core/Camera.h"
#include "world/core/IScene.h"
#include "world/core/InterfaceTable.h"
#include "world/core/LightList.h"
#include "world/core/Log.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/MeshSegment.h"
#include "world/mesh/ModelBase.h"
#include "world/mesh/ShadowPlanes.h"

namespace quor::world {

namespace {

render::IRenderer* Renderer() { return Interfaces().renderer; }

// The scene's light named exactly "MainLight", or null.
Light* FindMainLight(IScene* scene) {
    // Returns the first light in scene index order whose name matches exactly; a null scene gives
    // null.
    if (!scene) return nullptr;
    const int count = scene->GetLightCount();
    for (int i = 0; i < count; ++i) {
        Light* light = scene->GetLight(std::uint32_t(i));
        if (light && std::strcmp(light->GetName(), "MainLight") == 0) return light;
    }
    return nullptr;
}

// The match is by pointer identity, not by name.
bool SceneHasLight(IScene* scene, const Light* light) {
    if (!scene || !light) return false;
    const int count = scene->GetLightCount();
    for (int i = 0; i < count; ++i)
        if (scene->GetLight(std::uint32_t(i)) == light) return true;
    return false;
}

// The scene's model pass mode: 1 lets decals show, 0 planar shadows.
int PassMode(IScene* scene) { return scene ? scene->GetModelPassCount() : 0; }

}  // namespace

// --- planar shadows --------------------------------------------------------------------------

ShadowPlaneFrame ModelBase::ShadowFrame() {
    // Collects the transform facts PlaceShadowPlane needs. The parent-relative inverse is only
    // filled in when the model has a parent.
    ShadowPlaneFrame frame;
    frame.hasParent = GetParent() != nullptr;
    if (frame.hasParent) GetInverseLocalMatrix(frame.parentRelativeInverse);
    frame.renormalise = HasScale();
    frame.worldInverse = GetInverseWorldMatrix();
    frame.scaledOrMirrored = HasWorldScale() || IsWorldMirrored();
    return frame;
}

// The host's shadow calls run under the owner's lock: the loader placing the model marks its
// shadow planes moved there, and registers its decal and computes its world matrix there too. A
// model being cleared is placed no more, and gets or gives back nothing.
bool ModelBase::CreatePlaneShadow(const float* plane, Light* light, int kind) {
    bool made = false;
    // If the lock wrapper does not run the lambda, `made` stays false.
    RunUnderOwnerLock([&] { made = AddPlaneShadow(plane, light, kind); });
    return made;
}

bool ModelBase::AddPlaneShadow(const float* plane, Light* light, int kind) {
    if (!plane) return false;
    if (!m_planeShadow) m_planeShadow = std::make_unique<PlaneShadowRecord>();
    PlaneShadowRecord& record = *m_planeShadow;
    // The part count is capped at kMaxPlanes, not the plane count, so each extra light on an
    // existing plane uses one of those slots too.
    if (record.parts.size() >= PlaneShadowRecord::kMaxPlanes) return false;
    bool added = false;
    // Returns the index of an equal plane or of a newly added one, with `added` set only in the
    // new case; a negative index means the plane table is full.
    const int index = FindOrAddShadowPlane(record.planes, record.kinds, record.planeCount, plane, kind, &added);
    if (index < 0) {
        LogWarning("Model shadow plane (%g, %g, %g, %g) refused: %u planes are in use already", plane[0], plane[1],
                   plane[2], plane[3], record.planeCount);
        return false;
    }
    // Only a new plane is placed here. A plane that was already known keeps its placement until
    // RefreshShadowPlanes runs.
    if (added) PlaceShadowPlane(record.planes[index], record.kinds[index], ShadowFrame(), record.placedPlanes[index]);
    // The plane and the mode stay set even when the light check below fails and the call returns
    // false.
    m_shadowMode = 3;
    if (!SceneHasLight(GetOwnerScene(), light)) return false;
    render::IRenderer* renderer = Renderer();
    // No renderer, or a failed buffer, also returns false after the plane was recorded.
    render::ISkinBuffer* part = renderer ? renderer->CreateSkinBuffer(render::kSkinBufferPlaneShadow) : nullptr;
    if (!part) return false;
    bool known = false;
    for (std::uint32_t i = 0; i < record.lightCount; ++i) known = known || record.lights[i] == light;
    // Lights are listed once each. When the list is full, a new light still gets its part but is
    // not listed, so DrawPlaneShadow will not draw for it.
    if (!known && record.lightCount < PlaneShadowRecord::kMaxPlanes) record.lights[record.lightCount++] = light;
    // The light is non-null here, because SceneHasLight returns false for null.
    part->SetLight(light->GetRenderLight());
    part->SetPlane(record.placedPlanes[index]);
    // A new part starts out with the model's current shadow flag.
    part->SetVisible(m_shadowFlag != 0);
    // parts, partLights and partPlanes are parallel: entry p of each describes the same part.
    record.parts.push_back(part);
    record.partLights.push_back(light);
    record.partPlanes.push_back(index);
    return true;
}

// The first argument is ignored.
bool ModelBase::CreateShadow(int, const float* extents) {
    bool made = false;
    RunUnderOwnerLock([&] { made = MakeShadow(extents); });
    return made;
}

bool ModelBase::MakeShadow(const float* extents) {
    IScene* scene = GetOwnerScene();
    if (Light* main = FindMainLight(scene)) {
        // A ground plane with the normal up the y axis through the origin, relative to the model.
        // Its result is not checked, so the decal is made even if this fails.
        const float ground[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        AddPlaneShadow(ground, main, kPlaneRelativeToModel);
        ShowShadow(true);
    }
    // An existing decal returns true at once, so extents passed on a later call are not applied.
    if (m_decal) return true;
    render::IRenderer* renderer = Renderer();
    if (!renderer) return false;
    m_decal = renderer->CreateSkinBuffer(render::kSkinBufferDecal);
    if (!m_decal) return false;
    m_decalKind = 2;
    // Without an owner scene the decal is made and placed but never registered.
    if (scene) scene->AddModelDecal(m_decal, static_cast<IVisibleObject*>(this));
    if (extents) {
        // Only the first two extents are read; they stand in for the x and z sizes.
        m_extentsOff = 1;
        m_decalExtents[0] = extents[0];
        m_decalExtents[1] = extents[1];
    }
    PlaceShadowDecal();
    return true;
}

void ModelBase::PlaceShadowDecal() {
    if (!m_decal) return;
    Vec3 centre, half;
    float radius = 0.0f;
    GetWorldBound(&centre, &radius, &half, kBoundWorld);
    const float at[3] = {centre.x, centre.y, centre.z};
    // The caller's extents replace the bound's in x and z; the height stays the bound's.
    const float extents[3] = {m_extentsOff ? m_decalExtents[0] : half.x, half.y,
                              m_extentsOff ? m_decalExtents[1] : half.z};
    m_decal->SetPlacement(at, extents);
}

void ModelBase::SetShadowTarget(ISpaceObject* object) {
    RunUnderOwnerLock([&] {
        // Only the first volume is made. Later calls are ignored while one exists, even with
        // another object.
        if (!object || m_shadowVolume) return;
        render::IRenderer* renderer = Renderer();
        render::ISkinBuffer* volume = renderer ? renderer->CreateSkinBuffer(render::kSkinBufferVolume) : nullptr;
        if (!volume) return;
        auto* visible = dynamic_cast<VisibleObject*>(object);
        // An object that is not a VisibleObject gives a volume with a null target.
        m_shadowTarget = visible ? visible->GetRenderRecord() : nullptr;
        m_shadowVolume = volume;
        m_shadowVolume->SetTarget(m_shadowTarget);
        m_shadowVolume->SetVisible(m_shadowFlag != 0);
        m_shadowMode = 4;
    });
}

void ModelBase::SetShadowPlaneOffset(float d) {
    RunUnderOwnerLock([&] {
        if (!m_planeShadow) return;
        // Only the d term of plane 0 changes.
        m_planeShadow->planes[0][3] = d;
        // The next draw places every plane again.
        m_planeShadow->dirty = 0;
    });
}

// Reads without the owner lock, and gives 0 when there is no record.
float ModelBase::GetShadowPlaneOffset() { return m_planeShadow ? m_planeShadow->planes[0][3] : 0.0f; }

void ModelBase::ReleasePlaneParts() {
    if (!m_planeShadow) return;
    DropPlaneShadowLights();
    *m_planeShadow = PlaneShadowRecord();
}

void ModelBase::DropPlaneShadowLights() {
    if (!m_planeShadow) return;
    render::IRenderer* renderer = Renderer();
    for (render::ISkinBuffer* part : m_planeShadow->parts)
        if (renderer) renderer->ReleaseSkinBuffer(part);
    PlaneShadowRecord& record = *m_planeShadow;
    record.parts.clear();
    record.partLights.clear();
    record.partPlanes.clear();
    std::fill(std::begin(record.lights), std::end(record.lights), nullptr);
    record.lightCount = 0;
}

void ModelBase::ReleaseShadow() {
    RunUnderOwnerLock([this] {
        // Given back, not kept hidden: the next CreateShadow makes and registers a new decal,
        // and a scene the model enters later registers none.
        if (IScene* scene = GetOwnerScene(); scene && m_decal) scene->RemoveModelDecals(m_decal);
        // The decal is removed from the scene before GiveBackShadowBuffers releases it and nulls
        // the pointer.
        GiveBackShadowBuffers();
    });
}

void ModelBase::GiveBackShadowBuffers() {
    // The plane parts go first, then the decal and the volume; both pointers are nulled even when
    // there is no renderer.
    ReleasePlaneParts();
    render::IRenderer* renderer = Renderer();
    for (render::ISkinBuffer** buffer : {&m_decal, &m_shadowVolume}) {
        if (*buffer && renderer) renderer->ReleaseSkinBuffer(*buffer);
        *buffer = nullptr;
    }
    m_shadowTarget = nullptr;
}

void ModelBase::SetShadowMode(int mode) {
    RunUnderOwnerLock([&] { m_shadowMode = mode; });
}

void ModelBase::SetShadowVisible(bool visible) {
    RunUnderOwnerLock([&] { ShowShadow(visible); });
}

void ModelBase::ShowShadow(bool visible) {
    m_shadowFlag = visible ? 1 : 0;
    const int mode = PassMode(GetOwnerScene());
    // The decal shows only in pass mode 1 and the plane parts only in mode 0, while the volume
    // follows `visible` alone. For example, in mode 1 with visible true the decal shows and the
    // plane parts are hidden.
    if (m_decal) m_decal->SetVisible(mode == 1 ? visible : false);
    if (m_shadowVolume) m_shadowVolume->SetVisible(visible);
    if (!m_planeShadow) return;
    const bool show = mode == 0 && visible;
    for (render::ISkinBuffer* part : m_planeShadow->parts) {
        part->SetVisible(show);
        // A shown part is refreshed in full, because it may have missed updates while hidden.
        if (show) part->Refresh(render::kMarkEverything);
    }
}

bool ModelBase::SetShadowLightAlpha(int light, std::uint8_t alpha) {
    // `light` indexes the record's own light list, not the scene's lights.
    if (!m_planeShadow || light < 0 || std::uint32_t(light) >= m_planeShadow->lightCount) {
        LogWarning("SetShadowLightAlpha: no shadow light %d", light);
        return false;
    }
    const Light* which = m_planeShadow->lights[light];
    for (std::size_t i = 0; i < m_planeShadow->parts.size(); ++i) {
        if (m_planeShadow->partLights[i] != which) continue;
        render::IMaterial* material = m_planeShadow->parts[i]->GetMaterial();
        render::IMaterialParams* params = material ? material->GetParameters() : nullptr;
        // The byte maps onto 0..1; for example, 128 gives about 0.502. Every part cast by that
        // light gets the value.
        if (params) params->SetFloat("Alpha", float(alpha) / 255.0f);
    }
    return true;
}

void ModelBase::UpdateShadowHelpers() {
    if (!m_planeShadow || m_planeShadow->parts.empty()) return;
    MeshBase* mesh = GetMesh();
    if (!mesh) return;
    // All parts get the bounds of the mesh's current frame, then a full refresh.
    const Bounds bounds = mesh->GetFrameBounds(MeshSegment::kCurrentFrame);
    for (render::ISkinBuffer* part : m_planeShadow->parts) part->SetBounds(&bounds.centre.x);
    for (render::ISkinBuffer* part : m_planeShadow->parts) part->Refresh(render::kMarkEverything);
}

void ModelBase::MarkShadowsMoved() {
    if (!m_planeShadow) return;
    m_planeShadow->dirty = 1;
    // Mode 2 only sets the flag and leaves the parts unrefreshed.
    if (m_shadowMode == 2) return;
    for (render::ISkinBuffer* part : m_planeShadow->parts) part->Refresh(render::kMarkEverything);
}

void ModelBase::RefreshShadowPlanes() {
    // The caller must ensure the record exists; DrawPlaneShadow checks it before calling.
    PlaneShadowRecord& record = *m_planeShadow;
    // dirty == 0 asks for every plane to be placed again. Otherwise only the planes whose
    // reference moved are placed.
    const bool all = record.dirty == 0;
    const bool modelMoved = IsTransformChanged();
    ISpaceObject* parent = GetParent();
    const bool parentMoved = parent && parent->IsTransformChanged();
    const ShadowPlaneFrame frame = ShadowFrame();
    for (std::uint32_t i = 0; i < record.planeCount && i < PlaneShadowRecord::kMaxPlanes; ++i) {
        // A parent-relative plane follows the parent's move and a world-fixed plane follows the
        // model's. A model-relative plane is placed again only on a full pass.
        const bool moved = (record.kinds[i] == kPlaneRelativeToParent && parentMoved) ||
                           (record.kinds[i] == kPlaneFixedInWorld && modelMoved);
        if (!all && !moved) continue;
        PlaceShadowPlane(record.planes[i], record.kinds[i], frame, record.placedPlanes[i]);
        for (std::size_t p = 0; p < record.parts.size(); ++p) {
            if (record.partPlanes[p] != int(i)) continue;
            record.parts[p]->SetPlane(record.placedPlanes[i]);
            record.parts[p]->Refresh(render::kMarkEverything);
        }
    }
}

void ModelBase::DrawPlaneShadow(Light* light) {
    // A disabled, unready or shadowless model returns here, so the models it carries are skipped
    // too.
    if (!UpdateEnabled() || !ReadyMesh() || !m_planeShadow || !light) return;
    render::IRenderer* renderer = Renderer();
    if (!renderer) return;
    PlaneShadowRecord& record = *m_planeShadow;
    bool listed = false;
    for (std::uint32_t i = 0; i < record.lightCount; ++i) listed = listed || record.lights[i] == light;
    // A shadow is cast only for a light the record lists, that is enabled and that was stamped in
    // the renderer's current frame.
    if (listed && light->IsEnabled() && light->FrameStamp() == renderer->GetFrameStamp()) {
        if (light->IsTransformChanged()) {
            for (std::size_t p = 0; p < record.parts.size(); ++p)
                if (record.partLights[p] == light) record.parts[p]->Refresh(render::kMarkLightMoved);
        }
        RefreshShadowPlanes();
        // When the technique is missing nothing is drawn, but the flag below is still set.
        if (render::IExtTechnique* technique = renderer->GetExtTechnique("<ShadowOnPlane>", 1)) {
            const Matrix& world = GetWorldMatrix();
            for (std::size_t p = 0; p < record.parts.size(); ++p) {
                render::ISkinBuffer* part = record.parts[p];
                // Parts of other lights, and parts not ready yet, are skipped. Each drawn part
                // gets the model's current draw ranges and world matrix.
                if (record.partLights[p] != light || !part->IsReady()) continue;
                part->SetDrawRecord(m_draw.stream, m_draw.ranges.data(), std::uint32_t(m_draw.ranges.size()), world.m);
                part->Refresh(render::kMarkDrawn);
                technique->DrawObject(part);
            }
        }
        // Marks the planes as placed, so the next draw places only planes whose reference moved.
        record.dirty = 1;
    }
    // Models carried by this one cast their planar shadows with it.
    for (SpaceObject* child : Children()) {
        auto* model = dynamic_cast<ModelBase*>(child);
        // The recursion happens even when this model cast nothing for the light, but only into
        // children whose shadow flag is set.
        if (model && model->m_planeShadow && model->m_shadowFlag) model->DrawPlaneShadow(light);
    }
}

// --- shadow volume ---------------------------------------------------------------------------

void ModelBase::DrawShadowVolume() {
    // A model whose loading state is 1 casts no volume.
    if (LoadingState() == 1 || !m_shadowVolume) return;
    render::IRenderer* renderer = Renderer();
    render::IExtTechnique* technique = renderer ? renderer->GetExtTechnique("<ShadowVolume>", 1) : nullptr;
    if (!technique) return;
    // The target is set again on each draw.
    m_shadowVolume->SetTarget(m_shadowTarget);
    m_shadowVolume->SetDrawRecord(m_draw.stream, m_draw.ranges.data(), std::uint32_t(m_draw.ranges.size()),
                                  GetWorldMatrix().m);
    technique->DrawObject(m_shadowVolume);
}

// --- render effects --------------------------------------------------------------------------

bool ModelBase::SetRenderEffectEnabled(const char* effect, bool enable) {
    render::IRenderer* renderer = Renderer();
    // Effects are looked up in the renderer's technique category 2. A null name is logged as
    // "(null)".
    render::IExtTechnique* technique = renderer && effect ? renderer->GetExtTechnique(effect, 2) : nullptr;
    if (!technique) {
        LogWarning("SetRenderEffectEnabled: no render effect \"%s\"", effect ? effect : "(null)");
        return false;
    }
    auto it = m_renderEffects.find(technique);
    if (it == m_renderEffects.end()) {
        // Disabling an effect that was never enabled makes no entry and still succeeds. A disabled
        // entry stays in the map and keeps its material.
        if (!enable) return true;
        it = m_renderEffects.emplace(technique, RenderEffectEntry{}).first;
        it->second.technique = technique;
    }
    it->second.enabled = enable ? 1 : 0;
    return true;
}

void ModelBase::DrawRenderEffects() {
    if (!ReadyMesh()) return;
    for (auto& [technique, entry] : m_renderEffects) {
        if (!entry.enabled) continue;
        entry.model = this;
        // The world pointer is refreshed on every draw, before the instance copies its matrix.
        entry.world = &GetWorldMatrix();
        const char* name = technique->GetName();
        if (!entry.material && name && std::strcmp(name, "<Outline>") == 0) {
            // The outline samples the model's own texture; a mesh without sub-meshes has none.
            render::IMaterial* first = GetSubMeshCount() > 0 ? GetSubMeshMaterial(0) : nullptr;
            // The outline material is made once. If CreateMaterial returns null, it is tried again
            // on the next draw.
            entry.material = technique->CreateMaterial();
            if (entry.material && first) entry.material->SetTexture("TexDiffuse", first->GetTexture("Tex0"));
        }
        render::RenderEffectInstance instance;
        instance.technique = technique;
        instance.material = entry.material;
        instance.model = entry.model;
        instance.world = entry.world->m;
        instance.enabled = entry.enabled;
        instance.stream = m_draw.stream;
        instance.ranges = m_draw.ranges.data();
        instance.rangeCount = std::uint32_t(m_draw.ranges.size());
        technique->DrawInstance(&instance);
    }
}

// --- release ---------------------------------------------------------------------------------

void ModelBase::ReleaseShadowObjects() {
    // The scene dropped the decal already: RemoveFromScene runs before a scene lets a model go.
    GiveBackShadowBuffers();
    // Unlike ReleaseShadow, this frees the plane record itself, so a later AddPlaneShadow starts
    // with a fresh one.
    m_planeShadow.reset();
    render::IRenderer* renderer = Renderer();
    for (auto& [technique, entry] : m_renderEffects)
        if (entry.material && renderer) renderer->ReleaseMaterial(entry.material);
    m_renderEffects.clear();
}

void CreateOutlineTechnique(ModelBase* model) {
    // Draws every enabled render effect of the model, not only the outline.
    if (model) model->DrawRenderEffects();
}
// Pass i of the scene's planar-shadow passes casts the shadows of the scene's light i.
void CreateShadowOnPlaneTechnique(ModelBase* model, int pass) {
    IScene* scene = model ? model->GetOwnerScene() : nullptr;
    // Pass indexes outside the scene's light count, or a model without a scene, draw nothing.
    if (!scene || pass < 0 || pass >= scene->GetLightCount()) return;
    model->DrawPlaneShadow(scene->GetLight(std::uint32_t(pass)));
}
void CreateShadowVolumeTechnique(ModelBase* model) {
    if (model) model->DrawShadowVolume();
}

}  // namespace quor::world
