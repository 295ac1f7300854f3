#include "world/fx/Picture3D.h"

#include <algorithm>
#include <cmath>

#include "platform/host/IEffect.h"
#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderView.h"
#include "platform/host/IRenderer.h"
#include "platform/host/ITexture.h"
#include "world/core/Camera.h"
#include "world/core/IScene.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/math/Geometry.h"
#include "world/fx/FxBase.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/ModelBase.h"
#include "world/mesh/SubMesh.h"

namespace quor::world {

render::IEffect* MakePictureEffect();

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// The target every picture in snapshot mode renders its model into, how many hold it, and
// whether a snapshot was rendered into it and not yet copied out (no other may render then).
render::ITexture* g_sharedTarget = nullptr;
int g_sharedTargetId = 0;
int g_sharedCount = 0;
bool g_sharedPending = false;

// The hide flag of a model its picture draws (its scene's object pass leaves it out).
constexpr std::uint16_t kDrawnByPicture = 4;

void ViewportSize(int& width, int& height) {
    width = height = 0;
    if (render::IRenderer* renderer = Interfaces().renderer) renderer->GetViewportSize(&width, &height);
}

// A screen coordinate as a whole pixel, kept in a range the renderers draw (a projection that
// failed gives 0).
std::int32_t Pixel(float v) {
    return std::isnan(v) ? 0 : std::int32_t(std::floor(std::clamp(v, -32768.0f, 32768.0f)));
}

}  // namespace

int Picture3D::SharedTargetCount() { return g_sharedCount; }

Picture3D::Picture3D(IScene* owner) : PictureBase(owner) {
    m_kind = 1;
    if (render::IRenderer* renderer = Interfaces().renderer) m_view = renderer->CreateRenderView(1);
}

Picture3D::~Picture3D() {
    ForgetSnapshot();
    if (m_snapshot) DropSharedTarget();
    ReleaseSnapshot();
    if (render::IRenderer* renderer = Interfaces().renderer)
        if (m_view) renderer->ReleaseRenderView(m_view);
    m_view = nullptr;
    m_object.Reset();
}

bool Picture3D::AttachTo(const ObjectLink& link, Camera* camera) {
    ObjectLink held = link;
    SpaceObject* object = held.Get();
    // Another scene's object awaiting its placement: the host handed it in for this call, so
    // its kind may be asked now; nothing else of it is read before it is placed.
    if (!object && !held.IsEmpty()) object = const_cast<SpaceObject*>(held.Stored());
    if (!object || (object->GetObjectType() != 3 && object->GetObjectType() != 4)) return false;
    m_object = held;
    SetAttachTarget(camera);
    return true;
}

void Picture3D::Unlink() {
    SetOwnDrawing(true);
    m_object.Reset();
}

void Picture3D::SetOwnDrawing(bool on) {
    if (IModel* model = GetAttachedModel()) static_cast<ModelBase*>(model)->SetHideFlags(!on, kDrawnByPicture, false);
}

void Picture3D::SetFollowTarget(int mode) {
    m_followMode = mode;
    if (mode == 0 || mode == 1) SetOwnDrawing(mode == 0);
}

void Picture3D::SetAttachTarget(Camera* camera) {
    m_camera = camera;
    MarkDirty(true);
}

IModel* Picture3D::GetAttachedModel() {
    SpaceObject* object = m_object.Get();
    return object && object->GetObjectType() == 3 ? static_cast<ModelBase*>(object) : nullptr;
}

IFxBase* Picture3D::GetAttachedEffect() {
    SpaceObject* object = m_object.Get();
    return object && object->GetObjectType() == 4 ? static_cast<FxBase*>(object) : nullptr;
}

ISpaceObject* Picture3D::GetAttachedSpaceObject() { return m_object.Get(); }

common::SharedString Picture3D::GetTextureName() {
    if (IModel* model = GetAttachedModel()) return model->GetMeshFileName();
    if (IFxBase* effect = GetAttachedEffect()) {
        std::string name;
        return common::SharedString(static_cast<FxBase*>(effect)->GetFileName(name).c_str());
    }
    return {};
}

const char* Picture3D::GetName() {
    if (IModel* model = GetAttachedModel()) return static_cast<ModelBase*>(model)->GetShortName();
    if (IFxBase* effect = GetAttachedEffect()) return static_cast<FxBase*>(effect)->GetShortName();
    return "";
}

void Picture3D::SetName(const char* name) {
    if (IModel* model = GetAttachedModel())
        static_cast<ModelBase*>(model)->SetShortName(name);
    else if (IFxBase* effect = GetAttachedEffect())
        static_cast<FxBase*>(effect)->SetShortName(name);
}

void Picture3D::SetAttachedAlpha(float alpha) {
    m_attachedAlpha = alpha;
    auto* model = static_cast<ModelBase*>(GetAttachedModel());
    MeshBase* mesh = model ? model->GetMesh() : nullptr;
    if (!mesh) return;
    // As the model effect's alpha keys: a byte, values beyond 0..1 held at its ends.
    const float scaled = std::round(alpha * 255.0f);
    const auto byte = static_cast<std::uint8_t>(std::isfinite(scaled) ? std::clamp(scaled, 0.0f, 255.0f) : 0.0f);
    const bool skinned = model->IsSkeletal() != 0;
    win32::CriticalSectionLock lock(mesh->Lock());
    for (std::uint32_t i = 0, n = mesh->GetSubMeshCount(); i < n; ++i)
        if (SubMesh* sub = mesh->GetSubMesh(i); sub && sub->Material()) sub->SetAlpha(byte, skinned);
}

void Picture3D::SetLocalScale(float x, float y) {
    m_scale = {x, y};
    if (SpaceObject* object = m_object.Get()) object->SetScale(Vec3(x, x, x));
    PictureBase::MarkDirty(false);
}

void Picture3D::Rotate(float degrees) {
    PictureBase::Rotate(degrees);
    if (SpaceObject* object = m_object.Get()) object->RotateLocalY(degrees * kDegToRad);
}

bool Picture3D::CreateShadow(const PicPoint* size) {
    if (!PictureBase::CreateShadow(size)) return false;
    IModel* model = GetAttachedModel();
    Light* light = m_owner ? m_owner->GetMainLight() : nullptr;
    if (model && light) {
        const float plane[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        model->CreatePlaneShadow(plane, light, 1);
    }
    return true;
}

void Picture3D::MarkDirty(bool moved) {
    PictureBase::MarkDirty(moved);
    SpaceObject* object = moved ? m_object.Get() : nullptr;
    if (!m_camera || !object) return;
    const PicPoint p = GetPosition();
    Ray ray;
    m_camera->ScreenPointToRay(p.x, ray, p.y);
    Vec3 hit;
    float t = 0.0f;
    // A ray along the ground never meets it: the object stays where it is.
    if (!IntersectLineWithPlaneY(ray, 0.0f, hit, t) || !std::isfinite(hit.x) || !std::isfinite(hit.z)) {
        LogWarning("Picture3D: the view ray does not meet the ground; the object stays");
        return;
    }
    if (m_heightOffset > 0.0f) hit.y = m_heightOffset;
    object->SetPosition(hit);
}

void Picture3D::UpdatePlacement() {
    m_placement[0] = m_placement[1] = -1e10f;
    m_placement[2] = m_placement[3] = 1e10f;
    IModel* model = GetAttachedModel();
    if (!model || !m_camera) return;
    Vec3 lo, hi;
    if (!model->GetBoundingBox(lo, hi, nullptr)) return;
    // The box is the mesh's own: its corners go into the world where the model stands.
    auto* object = static_cast<ModelBase*>(model);
    for (int i = 0; i < 8; ++i) {
        const Vec3 local(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        Vec3 corner;
        object->LocalToWorld(local, corner);
        float screen[2] = {};
        float depth = 0.0f;
        m_camera->WorldToScreen(corner, screen, &depth);
        m_placement[0] = std::max(m_placement[0], screen[0]);
        m_placement[1] = std::max(m_placement[1], screen[1]);
        m_placement[2] = std::min(m_placement[2], screen[0]);
        m_placement[3] = std::min(m_placement[3], screen[1]);
    }
}

void Picture3D::Render(bool draw, bool drawShadow) {
    if (m_shadowEnabled && drawShadow) {
        render::IRenderer* renderer = Interfaces().renderer;
        const bool hardware = renderer && renderer->IsHardwareSkinning();
        const int passes = m_owner ? m_owner->GetModelPassCount() : 0;
        if (hardware || passes == 1) {
            if (m_shadow) m_shadow->Render(true, true);
        }
        // Without hardware skinning and with pass count 0 the model's own plane shadow is drawn
        // by the model with the scene's objects.
    }
    if (!draw) return;
    if (m_snapshot && m_snapshotTaken) {
        if (!m_snapshotCopied) CopySnapshot();
        UpdatePlacement();
        // The placement in whole pixels, the snapshot's size: texel for pixel.
        std::int32_t whole[4];
        SnapshotRect(whole);
        const float rect[4] = {float(whole[0]), float(whole[1]), float(whole[2]), float(whole[3])};
        const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        m_snapshotPrimitive->DrawEx(0, rect, 0, uv);
        m_snapshotPrimitive->Draw(-1, -1, 0);
        return;
    }
    if (m_snapshot && !m_snapshotTaken && !g_sharedPending && TakeSnapshot()) return;
    // A model its scene draws is not drawn again here.
    if (IModel* model = GetAttachedModel(); model && static_cast<ModelBase*>(model)->HasHideFlags(kDrawnByPicture))
        DrawModel();
}

bool Picture3D::TakeSnapshot() {
    render::IRenderer* renderer = Interfaces().renderer;
    // A zoomed scene draws its frame into a target of its own, which drawing into the shared
    // target would end early: the snapshot waits, the model is drawn as it is.
    bool zoomed = false;
    float factor = 1.0f;
    if (m_owner) m_owner->GetZoom(&zoomed, &factor);
    if (zoomed || !renderer || !GetAttachedModel() || !m_camera || !m_snapshotPrimitive || !m_snapshotTexture ||
        !renderer->BeginRenderTarget(g_sharedTargetId))
        return false;
    if (m_view) {
        renderer->SetCurrentView(m_view);
        m_view->SetCamera(m_camera->GetRenderCamera());
        m_view->Clear();
    }
    DrawModel();
    renderer->EndRenderTarget();
    // The rectangle copied out is where the model was drawn.
    UpdatePlacement();
    m_snapshotTaken = true;
    g_sharedPending = true;
    return true;
}

void Picture3D::CopySnapshot() {
    m_snapshotCopied = true;
    g_sharedPending = false;
    render::IRenderer* renderer = Interfaces().renderer;
    if (!renderer) return;
    std::int32_t rect[4];
    SnapshotRect(rect);
    if (!renderer->CopyRenderTarget(g_sharedTargetId, rect, m_snapshotTexture))
        LogWarning("Picture3D: the snapshot cannot be copied from the shared target");
}

void Picture3D::SnapshotRect(std::int32_t* rect) const {
    std::uint32_t w = 0, h = 0;
    m_snapshotTexture->GetSize(&w, &h);
    rect[0] = Pixel(m_placement[2]);
    rect[1] = Pixel(m_placement[3]);
    rect[2] = rect[0] + std::int32_t(std::min<std::uint32_t>(w, 65536));
    rect[3] = rect[1] + std::int32_t(std::min<std::uint32_t>(h, 65536));
}

// The model's two passes, drawn now whatever its scene's pass does with it.
void Picture3D::DrawModel() {
    IModel* attached = GetAttachedModel();
    if (!attached) return;
    auto* model = static_cast<ModelBase*>(attached);
    if (model->HasHideFlags(static_cast<std::uint16_t>(~kDrawnByPicture))) return;
    // Culled as the scene's pass culls it (the picture's flag kept out of the test).
    model->SetHideFlags(false, kDrawnByPicture, false);
    const bool culled = model->UpdateCulling(0, kCullPassMain);
    if (!culled && model->PreDraw())
        for (int pass = 0; pass < 2; ++pass) model->DrawParts(pass);
    model->SetHideFlags(true, kDrawnByPicture, false);
}

bool Picture3D::TakeSharedTarget(int width, int height) {
    if (g_sharedCount == 0) {
        render::IRenderer* renderer = Interfaces().renderer;
        g_sharedTarget = renderer ? renderer->CreateTexture(width, height, 21, 1, 1, 0) : nullptr;
        if (!g_sharedTarget) return false;
        // Registered to be drawn into, depth 16 bits; a texture the renderer cannot draw into
        // goes back.
        g_sharedTargetId = renderer->AddRenderTarget(g_sharedTarget, 0, 0x50, 0);
        if (g_sharedTargetId == 0) {
            renderer->ReleaseTexture(g_sharedTarget);
            g_sharedTarget = nullptr;
            return false;
        }
        renderer->SetRenderTargetClearColour(g_sharedTargetId, 0x0F000000u);
    }
    ++g_sharedCount;
    return true;
}

void Picture3D::DropSharedTarget() {
    if (g_sharedCount <= 0) return;
    if (--g_sharedCount == 0) {
        if (render::IRenderer* renderer = Interfaces().renderer) {
            if (g_sharedTargetId) renderer->RemoveRenderTarget(g_sharedTargetId);
            if (g_sharedTarget) renderer->ReleaseTexture(g_sharedTarget);
        }
        g_sharedTarget = nullptr;
        g_sharedTargetId = 0;
        g_sharedPending = false;
    }
}

void Picture3D::ReleaseSnapshot() {
    render::IRenderer* renderer = Interfaces().renderer;
    if (renderer) {
        if (m_snapshotTexture) renderer->ReleaseTexture(m_snapshotTexture);
        if (m_snapshotPrimitive) {
            m_snapshotPrimitive->Release();
            renderer->ReleasePrimitive(m_snapshotPrimitive);
        }
        if (m_snapshotEffect) renderer->ReleaseEffect(m_snapshotEffect);
    }
    m_snapshotTexture = nullptr;
    m_snapshotPrimitive = nullptr;
    m_snapshotEffect = nullptr;
}

void Picture3D::ForgetSnapshot() {
    if (m_snapshotTaken && !m_snapshotCopied) g_sharedPending = false;
    m_snapshotTaken = m_snapshotCopied = false;
}

void Picture3D::SetSnapshotMode(bool on) {
    if (on == m_snapshot) return;
    SetOwnDrawing(!on);
    ForgetSnapshot();
    ReleaseSnapshot();
    if (!on) {
        m_snapshot = false;
        DropSharedTarget();
        return;
    }
    int vw = 0, vh = 0;
    ViewportSize(vw, vh);
    UpdatePlacement();
    const float w = m_placement[0] - m_placement[2], h = m_placement[1] - m_placement[3];
    if (m_placement[2] < 0.0f || m_placement[3] < 0.0f || m_placement[0] > float(vw) || m_placement[1] > float(vh) ||
        !(w > 0.0f) || !(h > 0.0f)) {
        SetOwnDrawing(true);
        return;
    }
    if (!TakeSharedTarget(vw, vh)) {
        SetOwnDrawing(true);
        return;
    }
    render::IRenderer* renderer = Interfaces().renderer;
    m_snapshotTexture = renderer->CreateTexture(int(std::ceil(w)), int(std::ceil(h)), 21, 0, 1, 0);
    if (!m_snapshotTexture) {
        LogError("%0.3f,%0.3f", static_cast<double>(w), static_cast<double>(h));
        // The count taken above goes back: the mode stays off.
        DropSharedTarget();
        SetOwnDrawing(true);
        return;
    }
    m_snapshotPrimitive = renderer->CreatePrimitive(7, 0x144);
    m_snapshotEffect = MakePictureEffect();
    if (m_snapshotEffect) m_snapshotEffect->SetTechniqueName("Picture3DPic");
    if (m_snapshotPrimitive) {
        m_snapshotPrimitive->SetVertexCount(1, -1, 0, 1);
        m_snapshotPrimitive->SetEffect(m_snapshotEffect);
        m_snapshotPrimitive->SetTexture(0, m_snapshotTexture);
    }
    m_snapshot = true;
}

bool Picture3D::Load(const char* path) {
    IModel* model = GetAttachedModel();
    return model && path && model->AddMeshFile(path, 0, nullptr);
}

void Picture3D::SetDisplayStateAll(std::uint8_t state) {
    SetDisplayState(state, false);
    if (SpaceObject* object = m_object.Get()) object->SetVisible(state != 0, true);
}

}  // namespace quor::world
