#include "world/scene/DecalMgr.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/d3d9/Device.h"
#include "platform/host/ID3DDevice.h"
#include "platform/host/IDecal.h"
#include "platform/host/IRenderCamera.h"
#include "platform/host/IRenderer.h"
#include "platform/host/TerrainObject.h"
#include "platform/win32/CriticalSection.h"
#include "world/core/InterfaceTable.h"
#include "world/core/VisibleObject.h"
#include "world/core/math/Matrix.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/IDecalHolder.h"

namespace quor::world {

using namespace d3d9;

namespace {

constexpr std::uint32_t kVertexBytes = DecalMgr::kStorePositions * 12;  // 600000
constexpr std::uint32_t kIndexBytes = DecalMgr::kStorePositions * 6;    // 300000
constexpr int kTriangleList = 4;

render::IRenderer* Renderer() { return Interfaces().renderer; }

// Every decal a manager made and still holds, with its maker: any scene tells a key another
// scene made from a model's shadow decal by address alone. Loader threads reach a scene's
// manager under that scene's lock only, hence a lock of its own. Never destroyed: a manager may
// go during the process's exit.
struct MadeKeys {
    win32::CriticalSection lock;
    // guard: key (compared by address only; a manager takes its keys out as it releases them)
    std::map<const void*, const DecalMgr*> makers;
};
MadeKeys& Made() {
    static MadeKeys* made = new MadeKeys;
    return *made;
}

}  // namespace

float* DecalMgr::Store() {
    static float store[kStorePositions * 3];
    return store;
}

DecalMgr::DecalMgr(IDirect3DDevice9* device) : m_device(device) {}

DecalMgr::~DecalMgr() {
    Clear();
    ReleaseBuffers();
}

void DecalMgr::ReleaseBuffers() {
    if (m_vertexBuffer) m_vertexBuffer->Release();
    if (m_indexBuffer) m_indexBuffer->Release();
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
    if (m_stream) {
        if (render::IRenderer* renderer = Renderer()) renderer->ReleaseVertexBuffer(m_stream);
        m_stream = nullptr;
    }
}

render::IDecal* DecalMgr::AddDecal(const void* description, ModelBase* target, const ObjectLink& link) {
    render::IRenderer* renderer = Renderer();
    if (!description || !renderer) return nullptr;
    render::IDecal* decal = renderer->CreateDecalBatch(description);
    // A null decal kept in the list would be called by every build.
    if (!decal) return nullptr;
    Record r;
    r.decal = decal;
    r.target = target;
    r.targetLink = link;
    m_decals.push_back(std::move(r));
    {
        win32::CriticalSectionLock lock(Made().lock);
        Made().makers[decal] = this;
    }
    return decal;
}

void DecalMgr::AddModelDecal(render::IDecal* decal, ModelBase* target, VisibleObject* owner) {
    if (!decal) return;
    // A model made asynchronously registers its shadow when the host makes it and again when
    // the loader places it: one record draws it once.
    for (const Record& r : m_decals)
        if (r.modelDecal && r.decal == decal) return;
    Record r;
    r.decal = decal;
    r.target = target;
    r.owner = owner;
    r.modelDecal = true;
    m_decals.push_back(std::move(r));
}

void DecalMgr::AddModelDecal(IDecalHolder* holder, VisibleObject* owner) {
    if (holder) AddModelDecal(holder->GetDecal(), nullptr, owner);
}

const DecalMgr* DecalMgr::MakerOf(const void* key) {
    if (!key) return nullptr;
    win32::CriticalSectionLock lock(Made().lock);
    const auto it = Made().makers.find(key);
    return it == Made().makers.end() ? nullptr : it->second;
}

bool DecalMgr::MadeDecal(const void* key) const { return key && MakerOf(key) == this; }

void DecalMgr::ReleaseMade(render::IDecal* decal) {
    {
        win32::CriticalSectionLock lock(Made().lock);
        Made().makers.erase(decal);
    }
    if (render::IRenderer* renderer = Renderer()) renderer->ReleaseDecalBatch(decal);
}

void DecalMgr::RemoveDecal(render::IDecal* key) {
    if (!key || m_decals.empty()) return;
    for (std::size_t i = m_decals.size(); i-- > 0;) {
        if (m_decals[i].decal != key) continue;
        if (!m_decals[i].modelDecal) ReleaseMade(key);
        m_decals.erase(m_decals.begin() + std::ptrdiff_t(i));
        return;
    }
}

void DecalMgr::RemoveModelDecals(IDecalHolder* holder) {
    if (holder) RemoveDecal(holder->GetDecal());
}

void DecalMgr::ForgetObject(const VisibleObject* object) {
    if (!object) return;
    for (std::size_t i = m_decals.size(); i-- > 0;) {
        Record& r = m_decals[i];
        if (r.owner == object) {
            if (!r.modelDecal) ReleaseMade(r.decal);
            m_decals.erase(m_decals.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (r.target && static_cast<const VisibleObject*>(r.target) == object) {
            r.target = nullptr;
            // The link holds the same object: it goes with it.
            r.targetLink.Reset();
            r.targetGone = true;
        }
    }
}

void DecalMgr::Clear() {
    for (const Record& r : m_decals)
        if (!r.modelDecal) ReleaseMade(r.decal);
    m_decals.clear();
}

bool DecalMgr::EnsureBuffers() {
    if (m_stream) return true;
    render::IRenderer* renderer = Renderer();
    IDirect3DDevice9* device = m_device;
    if (!device && Interfaces().d3dDevice) device = static_cast<IDirect3DDevice9*>(Interfaces().d3dDevice->GetDevice());
    if (!device || !renderer) return false;
    auto fail = [this] {
        ReleaseBuffers();
        return false;
    };
    if (device->CreateVertexBuffer(kVertexBytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &m_vertexBuffer,
                                   nullptr) != D3D_OK ||
        !m_vertexBuffer) {
        m_vertexBuffer = nullptr;
        return fail();
    }
    if (device->CreateIndexBuffer(kIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_indexBuffer,
                                  nullptr) != D3D_OK ||
        !m_indexBuffer) {
        m_indexBuffer = nullptr;
        return fail();
    }
    // Trivial triangles, so that every decal draws as a plain range of the vertex buffer.
    void* locked = nullptr;
    if (m_indexBuffer->Lock(0, 0, &locked, 0) != D3D_OK || !locked) return fail();
    auto* indices = static_cast<std::uint8_t*>(locked);
    for (std::uint32_t i = 0; i < kIndexBytes / 2; ++i) {
        const auto index = std::uint16_t(i);
        std::memcpy(indices + 2 * std::size_t(i), &index, sizeof index);
    }
    if (m_indexBuffer->Unlock() != D3D_OK) return fail();
    m_stream = renderer->CreateVertexBuffer();
    if (!m_stream) return fail();
    m_stream->SetPrimitiveType(kTriangleList);
    const render::VertexElement position{0, 0, render::kElementFloat3, 0, render::kUsePosition, 0};
    m_stream->SetVertexElements(&position, 1);
    m_stream->SetStreamSource(0, m_vertexBuffer, 12);
    m_stream->SetIndexBuffer(m_indexBuffer);
    m_stream->SetName("DecalMgr");
    return true;
}

bool DecalMgr::TouchesModel(VisibleObject& model, const Frustum& volume) {
    // The same decision as the frame culling makes, against the decal's volume, on copies.
    if (!model.GetFlag758()) return true;
    if (!model.IsVisible()) return false;
    Vec3 centre;
    float radius = 0.0f;
    model.GetWorldBound(&centre, &radius, nullptr, 1);
    std::uint8_t inside = 0;
    if (volume.TestSphere(centre, radius, &inside)) return false;
    if (inside) return true;
    Frustum local;
    const Matrix& toLocal = model.GetInverseWorldMatrix();
    for (int c = 0; c < 8; ++c) TransformPoint(volume.corners[c], toLocal, local.corners[c]);
    local.flipped = model.IsWorldMirrored() ? 1 : 0;
    local.BuildPlanes();
    const Bounds& bound = *model.GetLocalBound();
    return !local.TestBox(bound.centre, bound.half, true);
}

void DecalMgr::Build(const std::vector<VisibleObject*>& visible, render::TerrainObject* terrain) {
    if (m_decals.empty() || !EnsureBuffers()) return;
    float* store = Store();
    int used = 0;
    for (Record& r : m_decals) {
        // Another scene has let the model go: the decal lies on nothing, as for one of ours.
        if (r.target && !r.targetLink.IsEmpty() && r.targetLink.Gone()) {
            r.target = nullptr;
            r.targetGone = true;
        }
        r.decal->Update();
        if (!r.decal->IsActive() || r.targetGone) continue;
        if (r.owner && r.owner->GetCulledResult(kCullPassSecond)) continue;
        render::IRenderCamera* camera = r.decal->GetProjectionCamera();
        if (!camera) continue;
        const float* cornerFloats = camera->GetFrustumCorners();
        const int start = used;
        int count = 0;
        bool full = false, hit = false;
        if (m_projectOntoModels && cornerFloats) {
            Frustum volume;
            for (int c = 0; c < 8; ++c) volume.corners[c] = Vec3{cornerFloats[3 * c], cornerFloats[3 * c + 1], cornerFloats[3 * c + 2]};
            volume.BuildPlanes();
            for (VisibleObject* object : visible) {
                if (!object || object->GetObjectType() != 3 || !(object->GetUserInt() & kTakesDecals)) continue;
                ModelBase* model = dynamic_cast<ModelBase*>(object);
                if (!model || (r.target && r.target != model)) continue;
                if (!TouchesModel(*model, volume)) continue;
                // The triangle trees a decal lies on are built the first time one reaches the
                // model, on this drawing thread; a model no decal reaches never pays for them.
                model->BuildPickTrees();
                const int n = model->CollectDecalTriangles(volume.corners, store + 3 * used, kStorePositions - used);
                if (n < 0) {
                    full = true;
                    break;
                }
                if (n == 0) continue;
                const Matrix& world = model->GetWorldMatrix();
                // The store is floats (the terrain fills it too): each position goes through a
                // Vec3 copy, never a Vec3 view of the floats.
                for (float* p = store + 3 * used; p != store + 3 * (used + n); p += 3) {
                    Vec3 v{p[0], p[1], p[2]};
                    TransformCoordFast(v, world);
                    p[0] = v.x;
                    p[1] = v.y;
                    p[2] = v.z;
                }
                count += n;
                hit = true;
                used += n;
            }
        }
        if (!full && terrain && !hit) {
            const int m = terrain->CountDecalVertices(camera);
            if (m > 0 && used + m < kStorePositions) {
                terrain->FillDecalVertices(store + 3 * used);
                count += m;
                used += m;
            }
        }
        r.draw.stream = m_stream;
        r.draw.ranges.clear();
        if (count != 0) {
            PrimitiveBatchInit(r.draw, m_stream, std::uint32_t(start), std::uint32_t(count), std::uint32_t(start),
                               std::uint32_t(count / 3));
        }
        // A decal that gathered nothing draws nothing, rather than last frame's range over
        // what other decals wrote there since.
        r.decal->SetDrawRecord(m_stream, r.draw.ranges.data(), std::uint32_t(r.draw.ranges.size()));
    }
    if (used == 0) return;
    void* locked = nullptr;
    if (m_vertexBuffer->Lock(0, 0, &locked, 0) != D3D_OK || !locked) return;
    std::memcpy(locked, store, std::size_t(used) * 12);
    m_vertexBuffer->Unlock();
}

void DecalMgr::Render() {
    render::IRenderer* renderer = Renderer();
    render::IExtTechnique* technique = renderer ? renderer->GetExtTechnique("<Decal>", 1) : nullptr;
    if (!technique) return;
    for (const Record& r : m_decals) technique->SetParameter(r.decal->GetRenderable());
}

}  // namespace quor::world
