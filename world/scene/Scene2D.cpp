#include "world/scene/Scene2D.h"
#include "world/scene/WaterBlock.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/host/IAsyncLoader.h"
#include "platform/host/IAudio.h"
#include "platform/host/IClient.h"
#include "platform/host/IEffect.h"
#include "platform/host/IMaterial.h"
#include "platform/host/IRenderView.h"
#include "platform/host/IRenderer.h"
#include "platform/host/IResFileSystem.h"
#include "platform/host/ITexture.h"
#include "platform/host/IUtils.h"
#include "platform/host/IXmlNode.h"
#include "platform/win32/Messages.h"
#include "world/core/Camera.h"
#include "world/core/HeldLoadRecords.h"
#include "world/core/SpaceLines.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Light.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/VisibleObject.h"
#include "world/fx/Picture.h"
#include "world/fx/Picture3D.h"
#include "world/fx/UVSprite.h"
#include "world/fx/UpperText.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/AreaData.h"
#include "world/scene/AsyncRecords.h"
#include "world/scene/Blaze.h"
#include "world/scene/Electricity.h"
#include "world/scene/ModelList.h"
#include "world/scene/PathGrid.h"
#include "world/scene/PlaneFog.h"
#include "world/scene/SpaceLinesList.h"

namespace quor::world {

namespace {

constexpr int kObjectLayer = 2;

const char* Extension(const char* name) { return name ? std::strrchr(name, '.') : nullptr; }

bool ExtensionIn(const char* ext, std::initializer_list<const char*> list) {
    if (!ext) return false;
    for (const char* e : list)
        if (strcasecmp(ext, e) == 0) return true;
    return false;
}

}  // namespace

const char* Scene2D::InternText(const char* text) {
    static std::mutex lock;
    static std::set<std::string> texts;
    std::lock_guard<std::mutex> guard(lock);
    return texts.insert(text ? text : "").first->c_str();
}

// --- construction ---------------------------------------------------------------------------

Scene2D::Scene2D() {
    m_sceneType = 0;
    m_root = Listed(NewObject<PictureEmpty>(this));
    for (PictureBase*& layer : m_layers) {
        layer = Listed(NewObject<PictureEmpty>(this));
        if (m_root && layer) m_root->AddChild(layer, true);
    }
    // The root and layers are the map's for its whole life: no host slot moves or frees them.
    if (m_root) m_root->SetMapFrame(true);
    for (PictureBase* layer : m_layers)
        if (layer) layer->SetMapFrame(true);
    if (render::IRenderer* renderer = Interfaces().renderer) {
        m_nightEffect = renderer->CreateEffect();
        if (m_nightEffect) {
            m_nightEffect->SetTechniqueName("Night");
            if (auto* g = m_nightEffect->GetDepthStencilState()) g->SetState(0, 0, 0);
            if (auto* g = m_nightEffect->GetRasterState()) g->SetState(0, 3, 0);
            if (auto* g = m_nightEffect->GetTextureStageState()) {
                g->SetState(0, 0, 2);
                g->SetState(1, 0, 2);
            }
            if (auto* g = m_nightEffect->GetBlendState()) g->SetState(0, 1, 0);
        }
    }
    m_effectCutLevel = 3;
    m_zoomFactor = 1.5f;
}

Scene2D::~Scene2D() {
    BeginDestroy();
    ClearNameLabels();
    m_mainLight = nullptr;
    Clear();
    LogInfo("release scene2d");
}

void Scene2D::Post(int percent, const char* text) {
    client::IClient* client = Interfaces().client;
    win32::PostMessageA(client ? client->GetMainWindow() : nullptr, kProgressMessage,
                        static_cast<win32::WPARAM>(percent), reinterpret_cast<win32::LPARAM>(InternText(text)));
}

bool Scene2D::Cancelled() const {
    client::IClient* client = Interfaces().client;
    return client && client->IsLoadingCancelled();
}

void Scene2D::ViewportSize(int& width, int& height) const {
    width = height = 0;
    if (render::IRenderer* renderer = Interfaces().renderer) renderer->GetViewportSize(&width, &height);
}

// The scene does not list what these make: the loaders keep theirs, a host caller owns its.
IPlaneFog* Scene2D::CreatePlaneFog(const char* texture) { return texture ? NewObject<PlaneFog>(texture) : nullptr; }
IElectricity* Scene2D::CreateElectricity() { return NewObject<Electricity>(); }
IBlaze* Scene2D::CreateBlaze(const char* texture, const char* distortion) {
    if (!texture || !distortion) return nullptr;
    return NewObject<Blaze>(texture, distortion);
}

// --- entities and pictures ------------------------------------------------------------------

IPicture* Scene2D::GetRootPicture() { return m_layers[kObjectLayer]; }

IPicture* Scene2D::CreatePicture(const char* fileName) {
    PictureBase* layer = m_layers[kObjectLayer];
    if (!layer) return nullptr;
    if (!fileName) {
        PictureEmpty* empty = Listed(NewObject<PictureEmpty>(this));
        if (empty) layer->AddChild(empty, false);
        return empty;
    }
    const char* ext = Extension(fileName);
    if (!ext) return nullptr;
    if (ExtensionIn(ext, {".ems", ".spr"})) {
        UVSprite* sprite = NewObject<UVSprite>(this);
        if (!sprite) return nullptr;
        if (!sprite->Load(fileName)) {
            sprite->DeletingDestructor();
            return nullptr;
        }
        layer->AddChild(Listed(sprite), false);
        return sprite;
    }
    if (ExtensionIn(ext, {".bmp", ".jpg", ".dds", ".png", ".tga"})) {
        Picture* picture = NewObject<Picture>(this);
        if (!picture) return nullptr;
        if (!picture->Load(fileName)) {
            picture->DeletingDestructor();
            return nullptr;
        }
        layer->AddChild(Listed(picture), false);
        picture->OnCreated();
        return picture;
    }
    if (ExtensionIn(ext, {".mom", ".fx", ".sfx", ".emf"})) {
        SpaceObject* object = CreateObjectByFileName(fileName);
        if (!object) return nullptr;
        Picture3D* picture = NewObject<Picture3D>(this);
        ObjectLink link;
        if (!picture || !LinkTo(object, link) || !picture->AttachTo(link, GetActiveCamera())) {
            // Nothing may hold the object now: it leaves the scene with the picture.
            if (picture) picture->DeletingDestructor();
            ReleaseObject(object, true);
            return nullptr;
        }
        layer->AddChild(Listed(picture), false);
        picture->OnCreated();
        return picture;
    }
    return nullptr;
}

IPicture* Scene2D::CreatePicture3D(IVisibleObject* object) {
    PictureBase* layer = m_layers[kObjectLayer];
    if (!object || !layer || !object->GetObject()) return nullptr;
    ObjectLockGuard objects(this);
    // Another scene's object is shown while that scene keeps it.
    ObjectLink link;
    if (!LinkTo(object->GetObject(), link)) return nullptr;
    Picture3D* picture = NewObject<Picture3D>(this);
    if (!picture) return nullptr;
    if (!picture->AttachTo(link, GetActiveCamera())) {
        picture->DeletingDestructor();
        return nullptr;
    }
    layer->AddChild(Listed(picture), false);
    return picture;
}

void Scene2D::DestroyPicture(PictureBase* picture) {
    // A model shown by a dying picture is no longer linked to it.
    if (picture->GetPictureType() == 1) static_cast<Picture3D*>(picture)->Unlink();
    picture->DeletingDestructor();
}

void Scene2D::ReleaseChildren(PictureBase* picture) {
    while (picture->GetChildCount() > 0) {
        auto* child = PictureBase::FromInterface(picture->GetChild(picture->GetChildCount() - 1));
        ReleaseChildren(child);
        DestroyPicture(child);
    }
}

void Scene2D::ReleasePicture(IPicture* picture, bool withChildren) {
    PictureBase* layer = m_layers[kObjectLayer];
    if (!picture || !layer) return;
    auto* base = PictureBase::FromInterface(picture);
    if (PictureBase::RefusedForFrame(base, "ReleasePicture")) return;
    if (base->ParentBase() != layer) return;
    // Children that are not to go are handed up to the layer first.
    if (!withChildren) base->PassChildrenToParent();
    if (!layer->RemoveChild(base, false)) return;
    ReleaseChildren(base);
    DestroyPicture(base);
}

void Scene2D::ReleaseModel(IPicture* picture, bool withChildren) {
    PictureBase* layer = m_layers[kObjectLayer];
    if (!picture || !layer) return;
    auto* base = PictureBase::FromInterface(picture);
    if (PictureBase::RefusedForFrame(base, "ReleaseModel")) return;
    if (base->ParentBase() != layer) return;
    if (picture->GetPictureType() == 1) {
        auto* p3 = static_cast<Picture3D*>(base);
        SpaceObject* object = p3->AttachedObject();
        if (object) {
            if (picture->GetAttachedModel()) LogInfo("Release object Model: %s", picture->GetTextureName().c_str());
            // The picture lets go before the object goes.
            p3->Unlink();
            ReleaseObject(object, true);
        }
    }
    ReleasePicture(picture, withChildren);
}

namespace {

std::uint32_t ColourWord(const std::uint8_t* bgra) {
    return std::uint32_t(bgra[0]) | std::uint32_t(bgra[1]) << 8 | std::uint32_t(bgra[2]) << 16 |
           std::uint32_t(bgra[3]) << 24;
}

template <typename Apply>
void ForEachMaterial(IModel* model, Apply apply) {
    render::IMaterialGroup* set = model ? model->GetMaterialSet() : nullptr;
    const std::uint32_t count = set ? set->GetSlotCount() : 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (render::IMaterial* material = set->GetSlotMaterial(i)) apply(material);
}

}  // namespace

void Scene2D::ForEachModelMaterial(IModel*, std::uint32_t colour, bool colourOnly) {
    // Only the models of pictures directly under the object layer take the scene's settings.
    PictureBase* layer = m_layers[kObjectLayer];
    if (!layer) return;
    for (PictureBase* child : layer->Children()) {
        if (child->GetPictureType() != 1) continue;
        ForEachMaterial(child->GetAttachedModel(), [&](render::IMaterial* material) {
            if (colourOnly)
                material->SetSpecularColour(colour);
            else
                material->SetSpecularEnabled(m_specularOn != 0);
        });
    }
}

void Scene2D::EnableModelSpecular(bool enable) {
    m_specularOn = enable ? 1 : 0;
    ForEachModelMaterial(nullptr, 0, false);
}

void Scene2D::SetModelSpecularColor(const std::uint8_t* colour) {
    if (!colour) return;
    std::memcpy(m_specular, colour, sizeof m_specular);
    ForEachModelMaterial(nullptr, ColourWord(m_specular), true);
}

void Scene2D::OnModelLoaded(IModel* face) {
    SceneBase::OnModelLoaded(face);
    auto* model = static_cast<ModelBase*>(face);
    if (!model || !model->GetMesh()) return;
    model->in2DScene = 1;
    model->specularOn = m_specularOn;
    std::memcpy(model->specularColour, m_specular, sizeof m_specular);
    const std::uint32_t colour = ColourWord(m_specular);
    ForEachMaterial(face, [&](render::IMaterial* material) {
        material->SetColourWordA(0);
        if (m_specularOn) material->SetSpecularColour(colour);
        material->SetColourWordB(0xFFFFFFFFu);
    });
}

AreaData* Scene2D::CreateAreaData(const char* fileName) {
    if (!fileName) return nullptr;
    // The host owns the map whatever the load gave: one whose file was missing or refused
    // stays empty and answers 0 everywhere, and the load has logged why.
    auto* area = NewObject<AreaData>();
    if (area) area->LoadFromBitmap(fileName);
    return area;
}

IWaterBlock* Scene2D::AddWaterBlock(const float* position, const char* watermap, const char* normalmap) {
    return m_ground ? m_ground->AddWaterBlock(position, watermap, normalmap) : nullptr;
}

ISpaceLines* Scene2D::CreateSpaceLines(int kind, bool vertexColours, std::uint32_t colour) {
    SpaceLines* lines = LineObjects().Create(kind, vertexColours, colour);
    if (lines) AttachObject(lines);
    return lines;
}

// --- path grid ------------------------------------------------------------------------------

int Scene2D::FindPathFree(int sx, int sy, int gx, int gy, void* result) {
    m_pathResult.clear();
    if (!m_pathGrid) return 0;
    m_pathGrid->FindPathFree(sx, sy, gx, gy, m_pathResult);
    if (result) *static_cast<const std::int32_t**>(result) = m_pathResult.data();
    return m_pathResult.empty() ? 0 : m_pathResult[0];
}

int Scene2D::FindPathAvoid2(int sx, int sy, int gx, int gy, void* result) {
    m_pathResult.clear();
    if (!m_pathGrid) return 0;
    m_pathGrid->FindPathAvoid2(sx, sy, gx, gy, m_pathResult);
    if (result) *static_cast<const std::int32_t**>(result) = m_pathResult.data();
    return m_pathResult.empty() ? 0 : m_pathResult[0];
}

int Scene2D::GetLineCells(int x0, int y0, int x1, int y1, int* result) {
    m_lineResult.clear();
    if (!m_pathGrid) return 0;
    const int answer = m_pathGrid->GetLineCells(x0, y0, x1, y1, m_lineResult);
    // The host passes the address of its pointer as an int*: copy the pointer's bytes there
    // rather than store through a pointer of another type.
    const std::int32_t* cells = m_lineResult.data();
    if (result) std::memcpy(result, &cells, sizeof cells);
    return answer;
}

bool Scene2D::FindNearestFreeCell(int x, int y, int* out) {
    std::int32_t cell[2] = {};
    if (!m_pathGrid || !m_pathGrid->FindNearestFreeCell(x, y, cell)) return false;
    if (out) {
        out[0] = cell[0];
        out[1] = cell[1];
    }
    return true;
}

// The three walking questions take map points; each asks the grid about the point's cell.
bool Scene2D::IsCellFree(float x, float y) {
    ObjectLockGuard objects(this);
    return m_pathGrid && m_pathGrid->IsCellFree(PathGrid::PixelToCell(x), PathGrid::PixelToCell(y));
}

bool Scene2D::IsCellNot2(float x, float y) {
    ObjectLockGuard objects(this);
    return m_pathGrid && m_pathGrid->IsCellNot2(PathGrid::PixelToCell(x), PathGrid::PixelToCell(y));
}

// Only cells of value 4 refuse a walker; the path searches keep to stricter cells.
bool Scene2D::IsWalkable(float x, float y) {
    ObjectLockGuard objects(this);
    return m_pathGrid && m_pathGrid->IsCellNot4(PathGrid::PixelToCell(x), PathGrid::PixelToCell(y));
}

bool Scene2D::IsGroundOpaqueAt(float x, float y) {
    const float point[2] = {x, y};
    ObjectLockGuard objects(this);
    return m_ground && m_ground->IsOpaqueAt(point);
}

bool Scene2D::IsGroundReady() {
    ObjectLockGuard objects(this);
    return m_ground && m_ground->IsReady();
}

int Scene2D::GetEffectCutLevel() {
    ObjectLockGuard objects(this);
    return static_cast<int>(m_effectCutLevel);
}

Light* Scene2D::GetMainLight() {
    ObjectLockGuard objects(this);
    return m_mainLight;
}

// --- clear ----------------------------------------------------------------------------------

void Scene2D::Clear() {
    for (PlaneFog* fog : m_planeFogs) delete fog;
    m_planeFogs.clear();
    for (Electricity* arc : m_electricities) delete arc;
    m_electricities.clear();
    for (Blaze* blaze : m_blazes) delete blaze;
    m_blazes.clear();
    render::IRenderer* renderer = Interfaces().renderer;
    if (m_renderView && renderer) renderer->ReleaseRenderView(static_cast<render::IRenderView*>(m_renderView));
    m_renderView = nullptr;
    // Before the scene's loads, as for a 3D scene: a loading object's own cancel lets its load
    // give up waiting for objects a frame holds.
    FreeLoadingObjects();
    if (client::IClient* client = Interfaces().client) client->CancelAsyncRequests(this);
    CancelLoadsOf(this);
    {
        // A cancelled load never ends: the view is the host's again.
        ObjectLockGuard objects(this);
        m_loadRunning = false;
    }
    // The pictures go before the scene's objects: a Picture3D never sees its object freed.
    m_collected.clear();
    m_secondary.clear();
    m_drawList.clear();
    m_farList.clear();
    m_behindMasks.clear();
    // Every picture the map made, wherever it hangs now: the top of each tree takes the tree
    // along (the host may have taken pictures out of the map's tree). The root and layers go
    // too, so they are the map's to free from here.
    if (m_root) m_root->SetMapFrame(false);
    for (PictureBase* layer : m_layers)
        if (layer) layer->SetMapFrame(false);
    while (!m_pictures.Empty()) {
        PictureBase* top = m_pictures.All().back();
        while (top->ParentBase()) top = top->ParentBase();
        ReleaseChildren(top);
        DestroyPicture(top);
    }
    m_root = nullptr;
    for (PictureBase*& layer : m_layers) layer = nullptr;
    m_mainLight = nullptr;
    SceneBase::Clear();
    m_pathGrid.reset();
    if (m_nightEffect && renderer) renderer->ReleaseEffect(m_nightEffect);
    m_nightEffect = nullptr;
    m_ground.reset();
    FreeXml();
    ReleaseZoomResources();
}

// --- zoom, lights, cameras ------------------------------------------------------------------

void Scene2D::AdjustZoom(bool on, float delta) {
    m_zoomOn = on ? 1 : 0;
    if (std::isfinite(delta)) m_zoomFactor = std::clamp(m_zoomFactor + delta, 0.5f, 1.5f);
}

void Scene2D::GetZoom(bool* on, float* factor) {
    if (on) *on = m_zoomOn != 0;
    if (factor) *factor = m_zoomFactor;
}

void Scene2D::SetAmbientColor(const std::uint8_t* colour) {
    SceneBase::SetAmbientColor(colour);
    if (m_mainLight && colour)
        m_mainLight->SetColorKeyC(Vec4(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f),
                                  0.0f);
}

bool Scene2D::SetActiveCamera(Camera* camera) {
    if (!SceneBase::SetActiveCamera(camera)) return false;
    if (PictureBase* layer = m_layers[kObjectLayer])
        for (PictureBase* child : layer->Children())
            if (child->GetPictureType() == 1) static_cast<Picture3D*>(child)->SetAttachTarget(camera);
    return true;
}

template <typename Visit>
void Scene2D::ForEachPicture3D(Visit& visit) {
    // The list, not the tree: a picture the host took out of the tree still shows and follows.
    for (PictureBase* picture : m_pictures.All())
        if (picture->Kind() == 1) visit(static_cast<Picture3D*>(picture));
}

void Scene2D::DestroyHeld(SpaceObject* object) {
    const bool camera = object->GetObjectType() == 2;
    std::vector<Picture3D*> followers;
    auto visit = [&](Picture3D* picture) {
        if (camera && picture->GetAttachTarget() == object) followers.push_back(picture);
    };
    ForEachPicture3D(visit);
    // Not followed while the camera goes: the active one is chosen again by the removal.
    for (Picture3D* picture : followers) picture->SetAttachTarget(nullptr);
    SceneBase::DestroyHeld(object);
    Camera* active = GetActiveCamera();
    for (Picture3D* picture : followers) picture->SetAttachTarget(active);
}

void Scene2D::ForgetObject(SpaceObject* object) {
    // A picture that shows the object lets go of it first.
    auto visit = [object](Picture3D* picture) {
        if (picture->WasGiven(object)) picture->Unlink();
    };
    if (object) ForEachPicture3D(visit);
    // The host may destroy the main light it was handed: the map then has none.
    if (object && object == static_cast<SpaceObject*>(m_mainLight)) m_mainLight = nullptr;
    SceneBase::ForgetObject(object);
}

void Scene2D::PrepareFrame() { UpperTextMgr::Instance().RenderAll(); }

}  // namespace quor::world
