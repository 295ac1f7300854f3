#include "world/mesh/ModelBase.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/AsyncData.h"
#include "platform/host/IAsyncLoader.h"
#include "platform/host/IClient.h"
#include "platform/host/IResFileSystem.h"
#include "platform/win32/Messages.h"
#include "world/core/Camera.h"
#include "world/core/GeoObject.h"
#include "world/core/HeldLoadRecords.h"
#include "world/core/IScene.h"
#include "world/core/InterfaceTable.h"
#include "world/core/LightList.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/ObjectOwner.h"
#include "world/core/OccluderGeometry.h"
#include "world/core/math/Frustum.h"
#include "world/core/track/TrackData.h"
#include "world/core/track/TrackRegistry.h"
#include "world/core/track/TrackSampled.h"
#include "world/mesh/MeshBase.h"
#include "world/mesh/MeshData.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/MeshSegment.h"
#include "world/mesh/MeshSocket.h"
#include "world/mesh/MeshVertexBuffer.h"
#include "world/mesh/MeshVertexData.h"
#include "world/mesh/ModelFileLoads.h"
#include "world/mesh/SkeletalMakers.h"

namespace quor::world {

namespace {

using Guard = win32::CriticalSectionLock;

constexpr const char* kBoxFile = "defualt_models\\box.mom";
constexpr std::uint32_t kTransparentFlag = 0x1000;
constexpr int kMaxModelLights = 5;

// --- the model-name map ---------------------------------------------------------------------------

win32::CriticalSection& NameMapLock() {
    static win32::CriticalSection lock;
    return lock;
}

std::map<std::string, MeshBase*>& NameMap() {
    static std::map<std::string, MeshBase*> map;
    return map;
}

void NameMapStore(const char* name, MeshBase* mesh) {
    Guard lock(NameMapLock());
    NameMap()[name ? name : ""] = mesh;
}

// Erases only the entry that holds this instance: two models of one file each made their own
// instance, and the one dying must not take the other's entry with it.
void NameMapErase(MeshBase* mesh) {
    Guard lock(NameMapLock());
    auto& map = NameMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second == mesh) {
            map.erase(it);
            return;
        }
    }
}

// Reading a model's mesh and taking a reference to it is one step against the last release of
// that mesh: models share meshes across scenes (and outside any), so no scene's lock covers both.
std::mutex& MeshShareLock() {
    static std::mutex lock;
    return lock;
}

void TrackDelete(TrackSampled* track) { delete track; }

// The name with the text from its last "." replaced by ".mom"; false for a name too long.
bool ForceMomExtension(const char* name, std::string& out) {
    if (std::strlen(name) > ModelBase::kMaxNameLength) return false;
    out = name;
    const std::size_t dot = out.rfind('.');
    if (dot != std::string::npos) out.replace(dot, std::string::npos, ".mom");
    return out.size() <= ModelBase::kMaxNameLength;
}

void BoundsToParts(const Bounds& b, Vec3* center, float* radius, Vec3* extents) {
    if (center) *center = b.centre;
    if (radius) *radius = b.radius;
    if (extents) *extents = b.half;
}

}  // namespace

namespace ModelNameMap {
MeshBase* Find(const char* name) {
    Guard lock(NameMapLock());
    auto it = NameMap().find(name ? name : "");
    return it == NameMap().end() ? nullptr : it->second;
}
std::size_t Size() {
    Guard lock(NameMapLock());
    return NameMap().size();
}
}  // namespace ModelNameMap

// --- construction and lifetime ---------------------------------------------------------------------

ModelBase::ModelBase() = default;

ModelBase::~ModelBase() {
    Clear();
    DropQueuedRequests();
    TakeLoadedContent();
    m_labels.clear();
    LogInfo("~ModelBase %p", static_cast<void*>(this));
}

Model::~Model() {
    // Before any part of the object is gone: a loader thread may still be running a request
    // for it.
    if (!m_keepRequests) UnregisterModelHandle(this);
}

void ModelBase::Clear() {
    RemoveOccluder();
    if (!m_keepRequests) {
        UnregisterModelHandle(this);
        // Its own load can no longer bring content: the model ends as a failed load at the
        // join, and what it queued behind that load goes.
        if (AwaitsContent()) SetLoadedContent(std::make_unique<LoadedContent>());
        DropQueuedRequests();
    }
    // After the cancel above has waited out every load of this model still running: a loader
    // thread publishing an extra mesh takes and reads the light set (TestLightNeeds).
    ReleaseLightSet();
    ResetSubMeshes(nullptr);
    ReleaseShadowObjects();
    // Objects bound to sockets stay where they are; they only lose the model.
    ForgetBound();
    MeshBase* mesh = GetMesh();
    if (!mesh) {
        win32::OutputDebugStringA("ModelBase::Clear() mesh为空，不知道什么时候变为空了！\n");
        return;
    }
    ReleaseSocketTracks();
    m_mesh.store(nullptr, std::memory_order_release);
    ReleaseMesh(mesh);
}

void ModelBase::ReleaseMesh(MeshBase* mesh) {
    if (!mesh) return;
    {
        std::lock_guard<std::mutex> lock(MeshShareLock());
        if (mesh->DecRef() > 0) return;
        NameMapErase(mesh);
    }
    mesh->Destroy();
}

void ModelBase::ReleaseSocketTracks() {
    for (TrackSampled* track : m_socketTracks) {
        if (!track) continue;
        // Handed to the host, it may play on another object or behind another track: it then
        // stays, pending, with a copy of the mesh's keys, as the registry's tracks do, and goes
        // when that player lets it go.
        if (track->InUse() && track->KeepOwnData()) {
            TrackRegistry::GetInstance().KeepPending(track);
            continue;
        }
        if (track->InUse()) LogError("Out of memory keeping a socket track that is still played!");
        TrackDelete(track);
    }
    m_socketTracks.clear();
}

void ModelBase::AddOccluder() {
    RemoveOccluder();
    MeshBase* mesh = GetMesh();
    if (mesh && mesh->AddOccluder(this, GetWorldMatrix())) m_occluderAdded.store(true, std::memory_order_release);
}

void ModelBase::RemoveOccluder() {
    if (m_occluderAdded.exchange(false, std::memory_order_acq_rel)) OccluderGeometry::RemoveOccluder(this);
}

void ModelBase::SetOwnerScene(IScene* scene) {
    m_ownerScene.store(scene, std::memory_order_release);
    SetLoaderOwner(dynamic_cast<ObjectOwner*>(scene));
}

MeshBase* ModelBase::CreateMesh() {
    MeshBase* mesh = NewMeshObject();
    if (!mesh) return nullptr;
    mesh->AddRef();
    mesh->Switches().ownerScene = GetOwnerScene();
    m_mesh.store(mesh, std::memory_order_release);
    return mesh;
}

MeshBase* ModelBase::ReadyMesh() const {
    MeshBase* mesh = GetMesh();
    return mesh && mesh->Ready() ? mesh : nullptr;
}

void UnregisterModelHandle(ModelBase* model) {
    if (!model) return;
    // A loader thread waiting for the scene's object lock gives up once it sees this, so the
    // wait below cannot close a cycle with a caller that holds that lock.
    model->m_clearing.store(1, std::memory_order_release);
    if (client::IClient* client = Interfaces().client) client->CancelAsyncRequests(model);
    CancelLoadsOf(model);
    model->m_clearing.store(0, std::memory_order_release);
}

namespace {
// The model whose natural children this thread reads before its placement (ReadChildrenFor).
thread_local const ModelBase* t_childrenReadFor = nullptr;
}  // namespace

const ModelBase* ModelBase::ReadChildrenFor(const ModelBase* carrier) {
    return std::exchange(t_childrenReadFor, carrier);
}

template <typename Work>
bool ModelBase::UnderOwnerLock(Work work) {
    ObjectOwner* owner = dynamic_cast<ObjectOwner*>(GetOwnerScene());
    if (!owner) {
        std::lock_guard<std::recursive_mutex> alone(m_aloneLock);
        work();
        return true;
    }
    for (;;) {
        ObjectLock& lock = owner->GetObjectLock();
        while (!lock.TryEnter()) {
            if (IsBeingCleared() || (t_childrenReadFor && t_childrenReadFor->IsBeingCleared())) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // The host may have moved the model to another scene while this thread waited: the
        // work then runs under the lock of the scene whose frames read it now.
        ObjectOwner* now = dynamic_cast<ObjectOwner*>(GetOwnerScene());
        if (now == owner || !now) {
            work();
            lock.Leave();
            return true;
        }
        lock.Leave();
        owner = now;
    }
}

bool ModelBase::RunUnderOwnerLock(const std::function<void()>& work) { return UnderOwnerLock(work); }

MeshBase* ModelBase::HoldMesh() {
    bool replaced = false;
    return HoldMeshUnchanged(nullptr, replaced);
}

MeshBase* ModelBase::HoldMeshUnchanged(const std::uint32_t* since, bool& replaced) {
    MeshBase* mesh = nullptr;
    replaced = false;
    UnderOwnerLock([&] {
        if (since && FileChanges() != *since) {
            replaced = true;
            return;
        }
        std::lock_guard<std::mutex> lock(MeshShareLock());
        mesh = GetMesh();
        if (mesh) mesh->AddRef();
    });
    return mesh;
}

void ModelBase::DropMesh(MeshBase* mesh) {
    if (!mesh) return;
    // Cleared meanwhile: the model's own reference keeps this from being the last one.
    if (!UnderOwnerLock([&] { ReleaseMesh(mesh); })) ReleaseMesh(mesh);
}

// --- loading --------------------------------------------------------------------------------------

int ModelBase::IsLoading() {
    // The owner joins only on the frames' thread; asked elsewhere, this reads the state as it is.
    if (AwaitsContent())
        if (auto* owner = dynamic_cast<ObjectOwner*>(GetOwnerScene())) owner->JoinLoadedContent(this);
    return LoadingState();
}

void ModelBase::SubmitQueuedRequests() {
    std::vector<QueuedRequest> queued;
    queued.swap(m_queuedRequests);
    for (const QueuedRequest& request : queued) {
        if (request.animation && !IsSkeletal()) {
            // The mesh that landed has no skeleton: refused as on a model made with it.
            LogInfo("Model %u has no skeleton: a queued animation file is not loaded", GetId());
            request.record->Recycle();
            continue;
        }
        request.record->Submit();
    }
}

void ModelBase::AskQueuedFilesOf(const ModelBase& source) {
    std::vector<std::pair<std::string, bool>> files;
    for (const QueuedRequest& request : source.m_queuedRequests)
        if (!request.animation && !request.file.empty()) files.emplace_back(request.file, request.material);
    for (const auto& [file, material] : files) {
        if (material)
            LoadMaterialFile(file.c_str(), 1, nullptr);
        else
            AddMeshFile(file.c_str(), 1, nullptr);
    }
}

void ModelBase::DropQueuedRequests(bool meshOnly) {
    std::vector<QueuedRequest> queued;
    queued.swap(m_queuedRequests);
    for (const QueuedRequest& request : queued) {
        if (meshOnly && request.animation) {
            m_queuedRequests.push_back(request);
            continue;
        }
        if (request.counted) EndLoaderWork();
        request.record->Recycle();
    }
}

// Hands a request of the model's own to the loader, or, while the model's own load has yet to
// join its content, queues it behind that load.
static void SubmitOrQueue(ModelBase& model, AsyncData* record, bool counted, const char* file, bool material) {
    if (model.AwaitsContent())
        model.QueueRequest(record, counted, false, file, material);
    else
        record->Submit();
}

bool ModelBase::AddMeshFile(const char* file, int async, std::uint32_t* requestId) {
    if (!file) return false;
    std::string name;
    if (!ForceMomExtension(file, name)) {
        LogError("Mesh file name too long: %.64s...", file);
        return false;
    }
    if (async) {
        ModelFileLoads* loads = ModelFileLoads::Registered();
        // Counted before the record can run: the host's moves and bound reads take the
        // owner's lock until the load has published what it changes.
        const bool counted = BeginLoaderWork(dynamic_cast<ObjectOwner*>(GetOwnerScene()));
        AsyncData* record = loads ? loads->CreateAddMeshData(this, name.c_str(), counted) : nullptr;
        if (!record) {
            if (counted) EndLoaderWork();
            SetLoadOutcome(-1);
            return false;
        }
        if (requestId) *requestId = record->stamp;
        SubmitOrQueue(*this, record, counted, name.c_str(), false);
        return true;
    }
    return AddMeshFileNow(name.c_str());
}

bool ModelBase::AddMeshFileNow(const char* file, bool counted, const std::uint32_t* since) {
    if (!file) file = "";
    // The mesh is held for the length of the load: a change on another loader thread may
    // replace it meanwhile, and only the scene's lock may see it destroyed.
    bool replaced = false;
    MeshBase* mesh = HoldMeshUnchanged(since, replaced);
    if (replaced) {
        // The mesh this file was for went with a file change: loaded at once, the file would
        // have gone with it.
        if (counted) EndLoaderWork();
        SetLoadOutcome(0);
        return true;
    }
    if (!mesh) {
        if (counted) EndLoaderWork();
        // Given up for a clear waiting on this load: cancelled, not failed.
        if (IsBeingCleared()) return false;
        LogError("Failed to add mesh file %s! Main mesh is not loaded!", file);
        SetLoadOutcome(-1);
        return false;
    }
    // The mesh may be the one the frame draws: its bounds change where the frame reads them.
    mesh->HoldBounds();
    bool added = mesh->LoadMeshFile(file);
    if (!added) {
        added = mesh->LoadMeshFile(kBoxFile);
        // The box stands in for the part; the add still counts as done, but say what is missing.
        if (added) LogWarning("Mesh file %s not found, the default box is shown instead!", file);
    }
    const bool published = UnderOwnerLock([&] {
        mesh->PublishBounds(true);
        if (added && mesh == GetMesh()) {
            RebuildBoundCaches();
            TestLightNeeds();
        }
        ReleaseMesh(mesh);
        if (counted) EndLoaderWork();
    });
    if (!published) {
        if (counted) EndLoaderWork();
        mesh->PublishBounds(false);
        // Cleared meanwhile: the model still holds its own reference, so this is never the last.
        // The clear cancelled the file; how the model's loads ended stays as it was.
        ReleaseMesh(mesh);
        return false;
    }
    if (!added) {
        SetLoadOutcome(-1);
        LogError("Failed to add mesh file %s!", file);
        return false;
    }
    SetLoadOutcome(0);
    return true;
}

bool ModelBase::LoadMaterialFile(const char* file, int async, std::uint32_t* requestId) {
    if (!file) return false;
    if (async) {
        ModelFileLoads* loads = ModelFileLoads::Registered();
        AsyncData* record = loads ? loads->CreateMaterialData(this, file) : nullptr;
        if (!record) return false;
        if (requestId) *requestId = record->stamp;
        SubmitOrQueue(*this, record, false, file, true);
        return true;
    }
    return LoadMaterialFileNow(file);
}

bool ModelBase::LoadMaterialFileNow(const char* file, const std::uint32_t* since) {
    if (!file) return false;
    // Held for the load: a mesh change on another thread may replace it meanwhile.
    bool replaced = false;
    MeshBase* mesh = HoldMeshUnchanged(since, replaced);
    if (replaced) return true;
    if (!mesh) return false;
    render::IMaterialGroup* group = nullptr;
    MeshSegment* part = nullptr;
    {
        win32::CriticalSectionLock lock(mesh->Lock());
        part = mesh->GetPart(0);
        if (part) group = part->ReadMaterialFile(file);
    }
    // Read aside, applied under the frames' lock: a frame, or another file of this model
    // landing on another loader thread, reads the sub-meshes' materials there.
    const auto apply = [&] {
        win32::CriticalSectionLock lock(mesh->Lock());
        part->SetMaterialGroup(group);
        mesh->MarkDrawListStale();
    };
    // Cleared meanwhile: the one clearing holds that lock and waits for this load, and the
    // held mesh frees the group when it goes.
    if (group && !UnderOwnerLock(apply)) apply();
    DropMesh(mesh);
    return group != nullptr;
}

MeshBase* ModelBase::NewMeshObject() {
    if (IsSkeletal()) {
        auto* make = SkeletalMeshMakers().mesh;
        return make ? make() : nullptr;
    }
    return NewObject<Mesh>();
}

template <typename Load>
bool ModelBase::ChangeMesh(const char* name, Load load) {
    if (!name) name = "";
    MeshBase* fresh = NewMeshObject();
    if (!fresh) return false;
    fresh->AddRef();
    fresh->Switches().ownerScene = GetOwnerScene();
    // The scene's load priority reaches the textures the mesh's materials load.
    fresh->SetRenderOption(m_loadOption);
    // Loaded aside: the scene keeps drawing the old mesh until the new one is complete.
    if (!load(*fresh)) {
        ReleaseMesh(fresh);
        UnderOwnerLock([&] {
            if (MeshBase* old = GetMesh())
                LogError("Failed to change mesh file: %s -> %s!", old->GetFileName().c_str(), name);
        });
        return false;
    }
    const bool published = UnderOwnerLock([&] {
        // Taken here, not before the load: another change may have replaced it meanwhile.
        RemoveOccluder();
        // The socket tracks read the old mesh's keys: one still played elsewhere copies them
        // before that mesh can go.
        ReleaseSocketTracks();
        MeshBase* old = m_mesh.exchange(fresh, std::memory_order_acq_rel);
        if (old) {
            LogInfo("Mesh file changed: %s -> %s!", old->GetFileName().c_str(), name);
            ReleaseMesh(old);
        }
        NameMapStore(name, fresh);
        m_sharesMesh = 0;
        RebuildSocketTracks();
        RebuildBoundCaches();
        m_updateEnabled.store(1, std::memory_order_release);
        m_fileChanges.fetch_add(1, std::memory_order_acq_rel);
    });
    if (!published) {
        ReleaseMesh(fresh);
        return false;
    }
    return true;
}

bool ModelBase::ChangeMeshData(const char* name, MeshData* data) {
    // The mesh takes over the caller's reference to the data, and gives it back on failure;
    // without a mesh to hand it to, it is given back here.
    bool handed = false;
    const bool changed = ChangeMesh(name, [&](MeshBase& mesh) {
        handed = true;
        return mesh.SetMeshData(data);
    });
    if (!handed && data) MeshDataMgr::GetInstance().Release(data);
    return changed;
}

bool ModelBase::ChangeMeshFromMemory(const char* name, const void* image, std::size_t size) {
    return ChangeMesh(name, [&](MeshBase& mesh) { return mesh.LoadMeshFromMemory(name, image, size); });
}

bool ModelBase::ChangeMeshFile(const char* name) {
    return ChangeMesh(name, [&](MeshBase& mesh) { return mesh.LoadMeshFile(name); });
}

void ModelBase::CopyFrom(ModelBase* other) {
    if (!other || other == this) return;
    // The other model's mesh is read and held under that model's owner lock: a change there
    // may replace and destroy it.
    MeshBase* shared = other->HoldMesh();
    if (!shared) {
        LogError("Can't copy a model without a mesh!");
        return;
    }
    if (shared == GetMesh()) {
        other->DropMesh(shared);
        return;
    }
    const bool published = UnderOwnerLock([&] {
        RemoveOccluder();
        ReleaseSocketTracks();
        ReleaseMesh(m_mesh.exchange(shared, std::memory_order_acq_rel));
        m_sharesMesh = 1;
        other->m_sharesMesh = 1;
        RebuildSocketTracks();
        RebuildBoundCaches();
        m_updateEnabled.store(1, std::memory_order_release);
        m_fileChanges.fetch_add(1, std::memory_order_acq_rel);
    });
    if (!published) {
        ReleaseMesh(shared);
        return;
    }
    SetLoadOutcome(0);
}

void ModelBase::RebuildSocketTracks() {
    ReleaseSocketTracks();
    MeshBase* mesh = GetMesh();
    if (!mesh) return;
    const int count = GetSocketCount();
    m_socketTracks.assign(std::size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        const MeshSocket* socket = mesh->GetSocketRecord(std::uint32_t(i));
        if (!socket || !socket->track) continue;
        TrackSampled* track = NewObject<TrackSampled>();
        if (!track) continue;
        if (!track->AttachData(socket->track.get(), 0)) {
            TrackDelete(track);
            continue;
        }
        track->SetLoop(true);
        m_socketTracks[std::size_t(i)] = track;
    }
}

void ModelBase::RebuildBoundCaches() {
    if (!m_localBoundCache) m_localBoundCache = std::make_unique<Bounds>();
    if (!m_worldBoundCache) m_worldBoundCache = std::make_unique<Bounds>();
    const std::size_t subs = std::size_t(std::max(GetSubMeshCount(), 0));
    m_partLocalBounds.assign(subs, Bounds{});
    m_partWorldBounds.assign(subs, Bounds{});
    m_partParentBounds.assign(subs, Bounds{});
    // The sub-meshes' normalise (bit 0) and mirrored (bit 1) flags, read once per mesh: the
    // draw preparation reads the mirrored one every frame. Bits 0 and 1 of each record's
    // first extra value.
    m_subMeshFlags.assign(subs, 0);
    for (std::size_t i = 0; i < subs; ++i) {
        const SubMeshInfo* info = GetSubMeshInfo(int(i));
        if (info) m_subMeshFlags[i] = std::uint8_t(info->extraValues[0] & 3);
    }
    m_partCulled.assign(subs, 0);
}

ModelLightSet* ModelBase::TakeLightSet(IScene* scene) {
    if (!scene) return nullptr;
    ModelLightSet* set = NewObject<ModelLightSet>();
    if (set) set->enabled.assign(std::size_t(std::max(scene->GetLightCount(), 0)), 0);
    return set;
}

void ModelBase::ReleaseLightSet() {
    delete m_lightSet;
    m_lightSet = nullptr;
}

void ModelBase::TestLightNeeds() {
    MeshBase* mesh = GetMesh();
    bool lit = false;
    if (mesh) {
        // A material file landing on a loader thread sets the sub-meshes' materials under the
        // mesh's lock, and under that lock alone when the model was cleared meanwhile.
        win32::CriticalSectionLock lock(mesh->Lock());
        const std::uint32_t subs = mesh->GetSubMeshCount();
        for (std::uint32_t i = 0; i < subs && !lit; ++i) {
            SubMesh* sub = mesh->GetSubMesh(i);
            lit = sub && sub->Material();
        }
    }
    if (!lit) {
        ReleaseLightSet();
    } else if (!m_lightSet) {
        m_lightSet = TakeLightSet(GetOwnerScene());
    }
    ResetSubMeshes(m_lightSet);
}

void ModelBase::ResetSubMeshes(ModelLightSet* lightSet) {
    if (MeshBase* mesh = GetMesh()) mesh->SetLightSet(lightSet);
}

void ModelBase::ResetMeshState() {
    MeshBase* mesh = GetMesh();
    if (!mesh) return;
    for (int kind = MeshBase::kVertexKeys; kind <= MeshBase::kUv; ++kind) StopAnimation(-1, kind);
    const std::uint32_t subs = mesh->GetSubMeshCount();
    for (std::uint32_t i = 0; i < subs; ++i) mesh->SetSubMeshVisible(i, true);
}

// --- sockets and bound objects ---------------------------------------------------------------------

int ModelBase::GetSocketCount() {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return 0;
    MeshSegment* part = mesh->GetPart(0);
    return part ? part->GetSocketCount() : 0;
}

int ModelBase::FindSocket(const char* name) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh || !name) return -1;
    MeshSegment* part = mesh->GetPart(0);
    if (!part) return -1;
    const std::uint16_t i = part->FindSocket(name);
    return i == 0xFFFF ? -1 : int(i);
}

const MeshSocket* ModelBase::GetSocketData(int socket) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh || socket < 0 || socket >= GetSocketCount()) return nullptr;
    return mesh->GetSocketRecord(std::uint32_t(socket));
}

const std::vector<std::string>* ModelBase::GetSocketObjectList(int socket) {
    const MeshSocket* record = GetSocketData(socket);
    return record ? &record->objectFiles : nullptr;
}

bool ModelBase::GetSocketMatrix(int socket, Matrix& out) {
    MeshBase* mesh = GetMesh();
    if (!mesh || socket < 0 || socket >= GetSocketCount()) return false;
    MeshSegment* part = mesh->GetPart(0);
    const Matrix* m = part ? part->GetSocketMatrix(std::uint32_t(socket)) : nullptr;
    if (!m) return false;
    out = *m;
    return true;
}

bool ModelBase::GetSocketWorldMatrix(int socket, Matrix& out) {
    Matrix local;
    if (!GetSocketMatrix(socket, local)) return false;
    MatrixMultiplyPlain(local, GetWorldMatrix(), out);
    return true;
}

TrackSampled* ModelBase::GetSocket(int socket, std::uint32_t* syncToMorph) {
    if (socket < 0 || std::size_t(socket) >= m_socketTracks.size()) return nullptr;
    if (syncToMorph) {
        const MeshSocket* record = GetSocketData(socket);
        *syncToMorph = record ? record->syncToMorph : 0;
    }
    return m_socketTracks[std::size_t(socket)];
}

ISpaceObject* ModelBase::GetSocketObject(int socket, int position) {
    LoaderWorkGuard loader(*this);
    int seen = 0;
    for (const auto& [object, binding] : m_bound) {
        if (binding.socket != socket) continue;
        if (seen++ == position) return object;
    }
    return nullptr;
}

ISpaceObject* ModelBase::GetAttachedObject(int index) {
    LoaderWorkGuard loader(*this);
    if (index < 0) return nullptr;
    for (const auto& entry : m_bound)
        if (index-- == 0) return entry.first;
    return nullptr;
}

void ModelBase::PlaceBound(ISpaceObject* object, const Matrix& socketMatrix, std::uint32_t bindKind,
                           bool wholeMatrix) {
    if (bindKind == 7 || wholeMatrix) {
        object->SetLocalMatrix(socketMatrix);
        return;
    }
    if (bindKind & 1) object->SetPosition(socketMatrix.Row(3));
    if (bindKind & 2) {
        Vec3 translation, scale;
        Matrix rotation;
        MatrixDecompose(socketMatrix, translation, rotation, scale);
        object->SetRotation(rotation);
    }
}

bool ModelBase::Bind(ISpaceObject* object, int socket, std::uint32_t mask, bool wholeMatrix, std::uint16_t extra,
                     bool attachment) {
    if (!object) return false;
    LoaderWorkGuard loader(*this);
    if (socket < 0 || socket >= GetSocketCount()) return false;
    const MeshSocket* record = GetSocketData(socket);
    if (!record) return false;
    std::uint32_t kind = record->bindType;
    if (mask) kind &= mask;
    const bool adopted = attachment ? AddAttachment(object, false) : AddChild(object, false);
    if (!adopted) return false;
    SocketBinding& binding = RecordBound(object);
    binding.socket = std::uint16_t(socket);
    binding.mask = mask;
    binding.bindKind = kind;
    binding.extra = extra;
    binding.attachment = attachment;
    Matrix m;
    if (GetSocketMatrix(socket, m)) PlaceBound(object, m, kind, wholeMatrix);
    return true;
}

bool ModelBase::BindChildToSocket(ISpaceObject* object, int socket, std::uint32_t mask, bool wholeMatrix,
                                  std::uint16_t extra) {
    return Bind(object, socket, mask, wholeMatrix, extra, false);
}

bool ModelBase::BindAttachmentToSocket(ISpaceObject* object, int socket, std::uint32_t mask, bool wholeMatrix,
                                       std::uint16_t extra) {
    return Bind(object, socket, mask, wholeMatrix, extra, true);
}

bool ModelBase::UnbindSocketChildren(int socket, bool keepWorld, int objectType) {
    LoaderWorkGuard loader(*this);
    if (socket >= GetSocketCount()) return false;
    for (auto it = m_bound.begin(); it != m_bound.end();) {
        ISpaceObject* object = it->first;
        const bool match = !it->second.attachment && (socket < 0 || it->second.socket == socket) &&
                           (objectType == 0 || object->GetObjectType() == objectType);
        // Past the entry first: leaving the parent drops it from the map.
        ++it;
        if (match) RemoveChild(object, keepWorld);
    }
    return true;
}

bool ModelBase::UnbindChildFromSocket(ISpaceObject* object, bool keepWorld) {
    LoaderWorkGuard loader(*this);
    if (!m_bound.count(object)) return false;
    // Leaving the parent drops the entry.
    return RemoveChild(object, keepWorld);
}

bool ModelBase::UnbindAttachmentFromSocket(ISpaceObject* object, bool keepWorld) {
    LoaderWorkGuard loader(*this);
    if (!m_bound.count(object)) return false;
    return RemoveAttachment(object, keepWorld);
}

SocketBinding& ModelBase::RecordBound(ISpaceObject* object) {
    static_cast<SpaceObject*>(object)->SetCarrier(this);
    return m_bound[object];
}

void ModelBase::DropBoundObject(ISpaceObject* object) {
    auto it = m_bound.find(object);
    if (it == m_bound.end()) return;
    m_bound.erase(it);
    auto* bound = static_cast<SpaceObject*>(object);
    if (bound->GetCarrier() == this) bound->SetCarrier(nullptr);
}

void ModelBase::ForgetBound() {
    for (const auto& entry : m_bound) {
        auto* bound = static_cast<SpaceObject*>(entry.first);
        if (bound->GetCarrier() == this) bound->SetCarrier(nullptr);
    }
    m_bound.clear();
}

// --- bounds and picking ----------------------------------------------------------------------------

bool ModelBase::GetBoundingBox(Vec3& min, Vec3& max, const Vec3* corners8) {
    LoaderWorkGuard loader(*this);
    MeshBase* mesh = ReadyMesh();
    if (!mesh || !mesh->GetBoundingBox(min, max)) return false;
    if (!corners8) return true;
    // The query box, brought into the model's space, clips the mesh box.
    Vec3 qmin{1e30f, 1e30f, 1e30f}, qmax{-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        Vec3 local;
        WorldToLocal(corners8[i], local);
        qmin = {std::min(qmin.x, local.x), std::min(qmin.y, local.y), std::min(qmin.z, local.z)};
        qmax = {std::max(qmax.x, local.x), std::max(qmax.y, local.y), std::max(qmax.z, local.z)};
    }
    min = {std::max(min.x, qmin.x), std::max(min.y, qmin.y), std::max(min.z, qmin.z)};
    max = {std::min(max.x, qmax.x), std::min(max.y, qmax.y), std::min(max.z, qmax.z)};
    return min.x <= max.x && min.y <= max.y && min.z <= max.z;
}

void ModelBase::GetWorldBound(Vec3* center, float* radius, Vec3* extents, int space) {
    LoaderWorkGuard loader(*this);
    MeshBase* mesh = GetMesh();
    if (!mesh) {
        VisibleObject::GetWorldBound(center, radius, extents, space);
        return;
    }
    // A clip that was stopped or has ended still shows the frame it stands at, not the file's
    // static (first-frame) bound.
    const bool keyed = mesh->HasAnimation(MeshBase::kUv) || mesh->HasAnimation(MeshBase::kVertexKeys);
    const Bounds local = keyed ? mesh->GetFrameBounds(MeshSegment::kCurrentFrame) : mesh->GetMeshBounds();
    GetBoundParts(local, center, radius, extents, space);
}

void ModelBase::GetPartWorldBound(int part, Vec3* center, float* radius, Vec3* extents, int space) {
    LoaderWorkGuard loader(*this);
    MeshBase* mesh = GetMesh();
    if (!mesh || part < 0 || part >= GetSubMeshCount()) {
        BoundsToParts(ZeroBound(), center, radius, extents);
        return;
    }
    GetBoundParts(mesh->GetSubMeshFrameBounds(std::uint32_t(part), MeshSegment::kCurrentFrame), center, radius,
                  extents, space);
}

bool ModelBase::ContainsPoint(const Vec3& point, int) {
    LoaderWorkGuard loader(*this);
    MeshBase* mesh = ReadyMesh();
    if (!mesh) return false;
    // Into the model's own space, where the mesh answers, as the ray pick goes (a model
    // scaled to nothing has no inside).
    Vec3 local;
    WorldToLocal(point, local);
    return mesh->ContainsPoint(local);
}

bool ModelBase::IntersectRay(const Ray& ray, std::uint32_t* subMesh, float* t, int) {
    LoaderWorkGuard loader(*this);
    MeshBase* mesh = ReadyMesh();
    if (!mesh) return false;
    Ray local;
    WorldToParentSpace(ray, local);
    // Into the model's own space: the parent-space segment through the local matrix's inverse.
    Matrix inverse;
    GetInverseLocalMatrix(inverse);
    Vec3 end = local.origin + local.direction, o, e;
    TransformCoord(local.origin, inverse, o);
    TransformCoord(end, inverse, e);
    const Ray segment{o, e - o};
    if (mesh->Switches().pickByBox) {
        Vec3 min, max;
        if (!mesh->GetBoundingBox(min, max)) return false;
        Bounds box;
        box.SetBoxFromMinMax(min, max);
        // The segment keeps its parameter through the transforms, so the box's nearest face
        // crossing is the pick distance as a mesh hit's would be.
        return box.BoxIntersectsSegment(segment, t);
    }
    float hit = 1.0f;
    std::uint32_t sub = 0;
    if (!mesh->IntersectRayDetail(segment.origin, segment.direction, &hit, &sub) || !(hit < 1.0f)) return false;
    if (subMesh) *subMesh = sub;
    if (t) *t = hit;
    return true;
}

void ModelBase::GetSubMeshBounds(void* out, std::uint32_t subMesh, std::uint32_t, const float*) {
    MeshBase* mesh = GetMesh();
    if (!out || !mesh || subMesh >= mesh->GetSubMeshCount()) return;
    const Bounds b = mesh->GetSubMeshFrameBounds(subMesh, MeshSegment::kCurrentFrame);
    std::memcpy(out, &b, sizeof(b));
}

const CollisionMeshRecord* ModelBase::GetMeshInfo() {
    MeshBase* mesh = GetMesh();
    MeshSegment* part = mesh ? mesh->GetPart(0) : nullptr;
    return part ? &part->Data()->collision : nullptr;
}

void ModelBase::BuildPickTrees() {
    if (MeshBase* mesh = GetMesh()) mesh->BuildPickTrees();
}

int ModelBase::CollectDecalTriangles(const Vec3* corners8, float* out, int room) {
    MeshBase* mesh = ReadyMesh();
    if (!mesh || !corners8) return 0;
    Vec3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    const Matrix& inverse = GetInverseWorldMatrix();
    for (int i = 0; i < 8; ++i) {
        Vec3 local;
        TransformCoord(corners8[i], inverse, local);
        min = {std::min(min.x, local.x), std::min(min.y, local.y), std::min(min.z, local.z)};
        max = {std::max(max.x, local.x), std::max(max.y, local.y), std::max(max.z, local.z)};
    }
    Bounds box;
    box.SetBoxFromMinMax(min, max);
    return mesh->CollectTriangles(&box, out, room);
}

MeshVertexBuffer* ModelBase::GetCurrentLevelWord() {
    MeshBase* mesh = GetMesh();
    return mesh ? mesh->GetCurrentVertexBuffer() : nullptr;
}

bool ModelBase::IsVertexColorEnabled(ModelBase* model) {
    MeshBase* mesh = model ? model->GetMesh() : nullptr;
    return mesh && mesh->Switches().vertexColor != 0;
}

bool ModelBase::GetSubtreeBox(Vec3& min, Vec3& max, ISpaceObject* reference) {
    LoaderWorkGuard loader(*this);
    MeshBase* mesh = ReadyMesh();
    if (!mesh) return VisibleObject::GetSubtreeBox(min, max, reference);
    Matrix m = GetWorldMatrix();
    if (reference) {
        Matrix w;
        MatrixMultiplyPlain(m, reference->GetInverseWorldMatrix(), w);
        m = w;
    }
    if (reference == GetParent()) GetLocalMatrix(m);
    if (!mesh->GetBounds(min, max, &m)) return VisibleObject::GetSubtreeBox(min, max, reference);
    if (reference == GetParent() || !IsVisible()) return true;
    Vec3 cmin, cmax;
    if (VisibleObject::GetSubtreeBox(cmin, cmax, reference)) {
        min = {std::min(min.x, cmin.x), std::min(min.y, cmin.y), std::min(min.z, cmin.z)};
        max = {std::max(max.x, cmax.x), std::max(max.y, cmax.y), std::max(max.z, cmax.z)};
    }
    return true;
}

// --- sub-meshes and materials ----------------------------------------------------------------------

int ModelBase::GetSubMeshCount() {
    MeshBase* mesh = HostMesh(__func__);
    return mesh ? int(mesh->GetSubMeshCount()) : 0;
}

const SubMeshInfo* ModelBase::GetSubMeshInfo(int i) {
    MeshBase* mesh = HostMesh(__func__);
    SubMesh* sub = mesh && i >= 0 ? mesh->GetSubMesh(std::uint32_t(i)) : nullptr;
    return sub ? sub->Record() : nullptr;
}

int ModelBase::FindSubMesh(const char* name) {
    if (!name) return -1;
    const int count = GetSubMeshCount();
    for (int i = 0; i < count; ++i) {
        const SubMeshInfo* info = GetSubMeshInfo(i);
        if (info && std::strncmp(info->name, name, sizeof(info->name)) == 0) return i;
    }
    return -1;
}

bool ModelBase::IsSubMeshVisible(int i) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh && i >= 0 && mesh->IsSubMeshVisible(std::uint32_t(i));
}

bool ModelBase::SetSubMeshVisible(int i, bool visible) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh && i >= 0 && mesh->SetSubMeshVisible(std::uint32_t(i), visible);
}

bool ModelBase::SetSubMeshColor(int i, std::uint32_t colour) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return false;
    const int count = GetSubMeshCount();
    if (i != -1 && (i < 0 || i >= count)) return false;
    Guard lock(mesh->Lock());
    std::vector<std::uint32_t>& colours = mesh->Switches().colours;
    colours.resize(std::size_t(count), 0xFFFFFFFFu);
    if (i == -1)
        std::fill(colours.begin(), colours.end(), colour);
    else
        colours[std::size_t(i)] = colour;
    return true;
}

bool ModelBase::SetSubMeshMaterial(int i, render::IMaterial* material) {
    MeshBase* mesh = HostMesh(__func__);
    SubMesh* sub = mesh && i >= 0 ? mesh->GetSubMesh(std::uint32_t(i)) : nullptr;
    if (!sub) return false;
    {
        Guard lock(mesh->Lock());
        sub->SetMaterial(material);
    }
    mesh->MarkDrawListStale();
    return true;
}

render::IMaterial* ModelBase::GetSubMeshMaterial(int i) {
    MeshBase* mesh = HostMesh(__func__);
    SubMesh* sub = mesh && i >= 0 ? mesh->GetSubMesh(std::uint32_t(i)) : nullptr;
    return sub ? sub->Material() : nullptr;
}

void ModelBase::ReplaceMaterial(render::IMaterial* from, render::IMaterial* to) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return;
    {
        Guard lock(mesh->Lock());
        for (std::uint32_t p = 0; p < mesh->GetPartCount(); ++p) mesh->GetPart(p)->ReplaceMaterial(from, to);
    }
    mesh->MarkDrawListStale();
}

int ModelBase::GetSubMeshMaterialSlot(int i) {
    const SubMeshInfo* info = GetSubMeshInfo(i);
    return info ? int(info->materialSlot) : -1;
}

bool ModelBase::SetSubMeshMaterialSlot(int i, int slot) {
    MeshBase* mesh = HostMesh(__func__);
    SubMesh* sub = mesh && i >= 0 ? mesh->GetSubMesh(std::uint32_t(i)) : nullptr;
    if (!sub || !sub->Segment() || slot < 0) return false;
    bool done;
    {
        Guard lock(mesh->Lock());
        done = sub->Segment()->SetSubMeshMaterialSlot(sub->Index(), std::uint32_t(slot));
    }
    mesh->MarkDrawListStale();
    return done;
}

render::IMaterialGroup* ModelBase::GetMeshMaterialInfo() {
    MeshBase* mesh = HostMesh(__func__);
    return mesh ? mesh->GetMaterialGroup() : nullptr;
}

void ModelBase::SetMaterialSet(render::IMaterialGroup* set) {
    MeshBase* mesh = HostMesh(__func__);
    MeshSegment* part = mesh ? mesh->GetPart(0) : nullptr;
    if (!part || part->ActiveGroup() == set) return;
    Guard lock(mesh->Lock());
    part->SetMaterialGroup(set);
    mesh->MarkDrawListStale();
}

render::IMaterialGroup* ModelBase::GetMaterialSet() {
    MeshBase* mesh = HostMesh(__func__);
    MeshSegment* part = mesh ? mesh->GetPart(0) : nullptr;
    return part ? part->ActiveGroup() : nullptr;
}

void ModelBase::SetVertexColorEnabled(bool enabled) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return;
    mesh->Switches().vertexColor = enabled ? 1 : 0;
    if (enabled) return;
    Guard lock(mesh->Lock());
    for (std::uint32_t p = 0; p < mesh->GetPartCount(); ++p) mesh->GetPart(p)->Data()->FreeVertexColours();
}

void ModelBase::SetSubMeshRenderFlags(std::uint8_t first, std::uint8_t second) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return;
    mesh->Switches().renderFlags[0] = first;
    mesh->Switches().renderFlags[1] = second;
    mesh->MarkDrawListStale();
}

void ModelBase::SetTransparent(bool transparent) {
    MeshBase* mesh = HostMesh(__func__);
    if (mesh) {
        mesh->Switches().transparent = transparent ? 1 : 0;
        mesh->Switches().transparentByModel = 1;
        mesh->MarkDrawListStale();
    }
    if (transparent)
        m_objectFlags |= kTransparentFlag;
    else
        m_objectFlags &= ~kTransparentFlag;
}

bool ModelBase::IsTransparent() {
    MeshBase* mesh = HostMesh(__func__);
    return mesh && mesh->Switches().transparent != 0;
}

void ModelBase::SetAlphaTest(bool enable, int reference) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return;
    mesh->Switches().alphaTest = enable ? 8 : 0;
    mesh->Switches().alphaReference = reference;
    mesh->SetRenderMode(mesh->GetRenderMode());
}

void ModelBase::SetAlphaBlendMode(int mode) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return;
    mesh->Switches().blendMode = mode;
    mesh->SetRenderMode(mesh->GetRenderMode());
}

void ModelBase::SetSubMeshRenderMode(const RenderModeDesc& mode) {
    MeshBase* mesh = HostMesh(__func__);
    if (mesh && mesh->GetRenderMode().enabled) mesh->SetRenderMode(mode);
}

void ModelBase::SetSorterType(std::uint32_t type) {
    if (MeshBase* mesh = HostMesh(__func__)) mesh->SetSorterType(type);
}

std::uint32_t ModelBase::GetSorterType() {
    MeshBase* mesh = HostMesh(__func__);
    return mesh ? mesh->GetSorterType() : 0;
}

common::SharedString ModelBase::GetMeshFileName() {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) {
        LogError("获得模型名字出错，mesh为空！");
        return common::SharedString("null");
    }
    return mesh->GetFileName();
}

void ModelBase::SetMeshRenderFlag(std::uint8_t flag) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return;
    mesh->Switches().renderFlag = flag;
    mesh->MarkDrawListStale();
}

int ModelBase::GetTriangleCount() {
    int counter = 0;
    CollectTriangles(counter);
    return counter;
}

void ModelBase::CollectTriangles(int& counter) {
    counter += int(GetIndexCount(-1) / 3);
    for (const auto& entry : m_bound) {
        if (entry.first->GetObjectType() != 3) continue;
        auto* model = dynamic_cast<ModelBase*>(entry.first);
        if (model && model != this && !model->m_bound.empty()) model->CollectTriangles(counter);
    }
}

// --- level arrays ----------------------------------------------------------------------------------

namespace {
int LevelOf(MeshBase* mesh, int level) {
    if (!mesh) return -1;
    if (level < 0) level = mesh->CurrentLod();
    return level < mesh->LodCount() ? level : -1;
}
}  // namespace

std::uint32_t ModelBase::GetVertexCount(int level) {
    MeshBase* mesh = GetMesh();
    const int l = LevelOf(mesh, level);
    return l < 0 ? 0 : mesh->GetVertexCount(l);
}

const float* ModelBase::GetPositionData(int level) {
    MeshBase* mesh = GetMesh();
    if (LevelOf(mesh, level) < 0) return nullptr;
    MeshSegment* part = mesh->GetPart(0);
    return part && part->Positions() ? &part->Positions()->x : nullptr;
}

const float* ModelBase::GetNormalData(int level) {
    MeshBase* mesh = GetMesh();
    if (LevelOf(mesh, level) < 0) return nullptr;
    MeshSegment* part = mesh->GetPart(0);
    return part && part->Normals() ? &part->Normals()->x : nullptr;
}

const std::uint32_t* ModelBase::GetColorData(int level) {
    MeshBase* mesh = GetMesh();
    const int l = LevelOf(mesh, level);
    return l < 0 ? nullptr : mesh->GetColorData(l);
}

std::uint32_t ModelBase::GetUVChannelCount(int level) {
    MeshBase* mesh = GetMesh();
    const int l = LevelOf(mesh, level);
    return l < 0 ? 0 : mesh->GetUVChannelCount(l);
}

const float* ModelBase::GetUVData(int channel, int level) {
    MeshBase* mesh = GetMesh();
    const int l = LevelOf(mesh, level);
    if (l < 0 || channel < 0 || std::uint32_t(channel) >= mesh->GetUVChannelCount(l)) return nullptr;
    return mesh->GetUVData(channel, l);
}

std::uint32_t ModelBase::GetIndexCount(int level) {
    MeshBase* mesh = GetMesh();
    const int l = LevelOf(mesh, level);
    return l < 0 ? 0 : mesh->GetIndexCount(l);
}

const std::uint16_t* ModelBase::GetIndexData(int level) {
    MeshBase* mesh = GetMesh();
    const int l = LevelOf(mesh, level);
    return l < 0 ? nullptr : mesh->GetIndexData(l);
}

void ModelBase::GetSubMeshVertexRange(std::uint32_t* first, std::uint32_t* count, int i, int level) {
    MeshBase* mesh = GetMesh();
    const int l = LevelOf(mesh, level);
    SubMesh* sub = l >= 0 && i >= 0 ? mesh->GetSubMesh(std::uint32_t(i)) : nullptr;
    if (!sub || !sub->Segment()) return;
    const MeshVertexData* block = sub->Segment()->Data()->GetLod(l);
    if (!block || sub->Index() >= block->ranges.size()) return;
    const SubMeshRange& r = block->ranges[sub->Index()];
    if (first) *first = r.firstVertex;
    if (count) *count = r.vertexCount;
}

void ModelBase::GetSubMeshIndexRange(std::uint32_t* first, std::uint32_t* count, int i, int level) {
    MeshBase* mesh = GetMesh();
    const int l = LevelOf(mesh, level);
    SubMesh* sub = l >= 0 && i >= 0 ? mesh->GetSubMesh(std::uint32_t(i)) : nullptr;
    if (!sub || !sub->Segment()) return;
    const MeshVertexData* block = sub->Segment()->Data()->GetLod(l);
    if (!block || sub->Index() >= block->ranges.size()) return;
    const SubMeshRange& r = block->ranges[sub->Index()];
    if (first) *first = 3 * r.firstTriangle;
    if (count) *count = 3 * r.triangleCount;
}

// --- animation -------------------------------------------------------------------------------------

bool ModelBase::HasAnimation(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh && mesh->HasAnimation(kind);
}

int ModelBase::GetAnimationCount(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh ? mesh->GetAnimationCount(kind) : 0;
}

int ModelBase::GetCurrentAnimation(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh ? mesh->GetCurrentAnimation(kind) : -1;
}

bool ModelBase::HasSkeletalAnimation(int index, const char* operation) {
    const int count = GetAnimationCount(MeshBase::kSkeletal);
    if (index >= 0 && index < count) return true;
    LogWarning("%s: the model has no animation %d (it has %d)", operation, index, count);
    return false;
}

bool ModelBase::PlayAnimation(int index, int kind, float startTime, int loopFlags) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return false;
    // The vertex and uv kinds have one animation each and take any index.
    if (kind == MeshBase::kSkeletal && mesh->HasAnimation(kind) && !HasSkeletalAnimation(index, "PlayAnimation"))
        return false;
    if (!mesh->PlayAnimation(index, kind, startTime, (loopFlags & 1) != 0, std::uint32_t(loopFlags))) return false;
    if (kind == MeshBase::kVertexKeys && mesh->HasAnimation(kind)) {
        const float now = mesh->GetAnimationTime(kind);
        for (std::size_t i = 0; i < m_socketTracks.size(); ++i) {
            TrackSampled* track = m_socketTracks[i];
            const MeshSocket* record = GetSocketData(int(i));
            if (!track || !record || !record->syncToMorph) continue;
            track->Start();
            track->SetTime(now);
        }
    }
    return true;
}

void ModelBase::StopAnimation(int, int kind) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh) return;
    mesh->StopAnimation(kind);
    for (TrackSampled* track : m_socketTracks)
        if (track) track->Stop();
}

bool ModelBase::IsAnimationPlaying(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh && mesh->IsAnimationPlaying(kind);
}

bool ModelBase::SetAnimationTime(float time, int kind) {
    MeshBase* mesh = HostMesh(__func__);
    if (!mesh || !mesh->SetAnimationTime(time, kind)) return false;
    for (TrackSampled* track : m_socketTracks)
        if (track) track->SetTime(time);
    return true;
}

float ModelBase::GetAnimationTime(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh ? mesh->GetAnimationTime(kind) : 0.0f;
}

void ModelBase::SetAnimationSpeed(float speed, int kind) {
    if (MeshBase* mesh = HostMesh(__func__)) mesh->SetAnimationSpeed(speed, kind);
}

float ModelBase::GetAnimationSpeed(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh ? mesh->GetAnimationSpeed(kind) : 0.0f;
}

void ModelBase::SetAnimationReverse(bool reverse, int kind) {
    if (MeshBase* mesh = HostMesh(__func__)) mesh->SetAnimationReverse(reverse, kind);
}

bool ModelBase::IsAnimationReverse(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh && mesh->IsAnimationReverse(kind);
}

void ModelBase::SetAnimationLoop(bool loop, int kind) {
    if (MeshBase* mesh = HostMesh(__func__)) mesh->SetAnimationLoop(loop, kind);
}

bool ModelBase::IsAnimationLoop(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh && mesh->IsAnimationLoop(kind);
}

float ModelBase::GetAnimationLength(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh ? mesh->GetAnimationLength(kind) : 0.0f;
}

bool ModelBase::IsAnimationFinished(int kind) {
    MeshBase* mesh = HostMesh(__func__);
    return mesh && mesh->IsAnimationFinished(kind);
}

// --- the second face -------------------------------------------------------------------------------

void ModelBase::SetVisible(bool visible, bool recursive) {
    // The bound list grows as a loader binds natural children.
    LoaderWorkGuard loader(*this);
    for (const auto& entry : m_bound)
        if (entry.second.attachment) entry.first->SetVisible(visible, recursive);
    VisibleObject::SetVisible(visible, recursive);
    SetShadowVisible(visible);
}

bool ModelBase::IsVisible() { return VisibleObject::IsVisible() && LoadingState() == 0; }

void ModelBase::InvalidateTransform() {
    VisibleObject::InvalidateTransform();
    MarkShadowsMoved();
}

int ModelBase::GetDrawPass() {
    MeshBase* mesh = GetMesh();
    if (!mesh) return 0;
    Guard lock(mesh->Lock());
    int pass = 0;
    const std::uint32_t subs = mesh->GetSubMeshCount();
    for (std::uint32_t i = 0; i < subs; ++i) pass |= mesh->GetSubMesh(i)->DrawPass();
    return pass;
}

int ModelBase::GetPartDrawPass(int part) {
    MeshBase* mesh = GetMesh();
    if (!mesh || part < 0) return 0;
    Guard lock(mesh->Lock());
    SubMesh* sub = mesh->GetSubMesh(std::uint32_t(part));
    // In the scene's numbers, which its passes ask for: 1 for a sub-mesh of the renderer's
    // transparent pass, 0 for the others (opaque ones are drawn all at once by DrawParts (0)).
    return sub && sub->DrawPass() == SubMesh::kTransparentPass ? 1 : 0;
}

void ModelBase::SetLod(int level, int a, int b) {
    if (m_lodParams[0] == level) return;
    if (MeshBase* mesh = GetMesh()) mesh->SetLod(a);
    m_lodParams[0] = level;
    m_lodParams[1] = a;
    m_lodParams[2] = b;
    VisibleObject::SetLod(level, a, b);
}

const Bounds* ModelBase::GetLocalBound() {
    LoaderWorkGuard loader(*this);
    MeshBase* mesh = GetMesh();
    if (!mesh) return &ZeroBound();
    if (!m_localBoundCache) m_localBoundCache = std::make_unique<Bounds>();
    *m_localBoundCache = mesh->GetMeshBounds();
    return m_localBoundCache.get();
}

const Bounds* ModelBase::GetPartBound(int part) {
    LoaderWorkGuard loader(*this);
    MeshBase* mesh = GetMesh();
    if (!mesh || part < 0 || std::size_t(part) >= m_partLocalBounds.size()) return &ZeroBound();
    m_partLocalBounds[std::size_t(part)] = mesh->GetSubMeshFrameBounds(std::uint32_t(part), MeshSegment::kCurrentFrame);
    return &m_partLocalBounds[std::size_t(part)];
}

const Bounds* ModelBase::GetPartBoundInParent(int part) {
    LoaderWorkGuard loader(*this);
    const Bounds* local = GetPartBound(part);
    if (local == &ZeroBound()) return local;
    Bounds& out = m_partParentBounds[std::size_t(part)];
    BoundToParent(*local, out);
    return &out;
}

const Bounds* ModelBase::GetPartBoundInWorld(int part) {
    LoaderWorkGuard loader(*this);
    const Bounds* local = GetPartBound(part);
    if (local == &ZeroBound()) return local;
    Bounds& out = m_partWorldBounds[std::size_t(part)];
    BoundToWorld(*local, out);
    return &out;
}

void ModelBase::Update() {
    if (!UpdateEnabled()) return;
    MeshBase* mesh = GetMesh();
    if (!mesh) {
        // A model whose content has yet to land is a node all the same: a track bound to it
        // plays with the frames, as it does on one loaded at once.
        if (AwaitsContent()) {
            SpaceObject::Update();
            return;
        }
        LogWarning("ModelBase[%s] mesh ptr is NULL!", "null");
        return;
    }
    SpaceObject::Update();
    const bool moved = IsTransformChanged();
    const bool unchanged = mesh->UpdateAnimation(moved);
    if (unchanged || moved) UpdateShadowHelpers();
    UpdateModel();
}

void ModelBase::UpdateModel() {
    if (m_decal) PlaceShadowDecal();
    for (TrackSampled* track : m_socketTracks)
        if (track) track->Advance();
    if (!m_bound.empty()) {
        const int sockets = GetSocketCount();
        for (const auto& [object, binding] : m_bound) {
            if (binding.socket >= sockets) continue;
            Matrix m;
            if (GetSocketMatrix(binding.socket, m)) PlaceBound(object, m, binding.bindKind, false);
        }
    }
    UpdateNameLabel();
}

namespace {
// The sub-mesh's record flags: bit 0 of its first extra value asks for normalising, bit 1 says
// it was mirrored.
bool RecordNormalizes(const SubMeshInfo* info) { return info && (info->extraValues[0] & 1) != 0; }
bool RecordMirrored(const SubMeshInfo* info) { return info && (info->extraValues[0] & 2) != 0; }
}  // namespace

bool ModelBase::NeedsNormalize(int i) { return HasWorldScale() || RecordNormalizes(GetSubMeshInfo(i)); }

bool ModelBase::IsCullingReversed(int i) { return RecordMirrored(GetSubMeshInfo(i)) != IsWorldMirrored(); }

bool ModelBase::PreDraw() {
    MeshBase* mesh = ReadyMesh();
    if (!UpdateEnabled() || !mesh) return false;
    // Transparent triangles sort for the camera the frame is drawn with, and sort again when
    // it moves.
    auto* scene = dynamic_cast<IScene*>(GetScene());
    if (!scene) scene = GetOwnerScene();
    const bool result = mesh->Render(GetWorldMatrix(), scene ? scene->GetActiveCamera() : nullptr);
    if (result) {
        MeshVertexBuffer* buffer = mesh->GetCurrentVertexBuffer();
        m_draw.ranges.clear();
        m_draw.stream = buffer ? buffer->Stream() : nullptr;
        if (buffer) {
            render::DrawRange range;
            range.primitiveCount = buffer->UsedTriangles();
            range.vertexCount = buffer->UsedVertices();
            m_draw.ranges.push_back(range);
        }
        // Each sub-mesh's own NeedsNormalize (a figure adds what its animation does to the
        // bones) and IsCullingReversed, the object's mirrored answer taken once.
        const bool mirrored = IsWorldMirrored();
        for (std::uint32_t i = 0; i < m_subMeshFlags.size(); ++i) {
            const bool reversed = ((m_subMeshFlags[i] & 2) != 0) != mirrored;
            mesh->SetSubMeshDrawSettings(i, NeedsNormalize(int(i)), reversed);
        }
    }
    return result;
}

void ModelBase::DrawPart(int part) {
    MeshBase* mesh = ReadyMesh();
    if (!mesh || part < 0 || !mesh->IsSubMeshVisible(std::uint32_t(part))) return;
    IsCulled(part, kCullPassMain);
    if (!GetPartCulled(part, kCullPassMain)) mesh->DrawSubMesh(std::uint32_t(part), GetWorldMatrix());
}

bool ModelBase::IsCulled(int part, int pass) {
    const bool culled = VisibleObject::IsCulled(part, pass);
    if (part < 0) return culled;
    // Sub-meshes an extra file added to a mesh this model shares land in the model that asked
    // for them: this one's record grows at its own culling.
    if (std::size_t(part) >= m_partCulled.size()) m_partCulled.resize(std::size_t(part) + 1, 0);
    m_partCulled[std::size_t(part)] = culled ? 1 : 0;
    return culled;
}

bool ModelBase::GetPartCulled(int part, int) {
    return GetMesh() && part >= 0 && std::size_t(part) < m_partCulled.size() && m_partCulled[std::size_t(part)] != 0;
}

void ModelBase::DrawParts(int pass) {
    MeshBase* mesh = ReadyMesh();
    if (!UpdateEnabled() || !mesh) return;
    // The frame holds the owner's lock already.
    ShowShadow(m_shadowFlag != 0);
    if (pass != 0)
        VisibleObject::DrawParts(pass);
    else
        mesh->DrawSubMeshes(GetWorldMatrix());
}

namespace {

// Whether a light's volume reaches a world bound sphere, taken as the box around it.
bool LightReaches(Light& light, const Vec3& centre, float radius) {
    GeoCuboid box;
    Matrix m;
    MatrixIdentity(m);
    // The unit cuboid spans half a unit each way.
    MatrixSetAxisScale(m, 2.0f * radius, 2.0f * radius, 2.0f * radius);
    m.SetRow(3, centre);
    box.SetTransform(m);
    return light.IntersectsObject(&box);
}

}  // namespace

void ModelBase::Prepare() {
    if (!m_lightSet) return;
    IScene* scene = GetOwnerScene();
    if (!scene) return;
    const int count = scene->GetLightCount();
    if (int(m_lightSet->enabled.size()) < count) m_lightSet->enabled.resize(std::size_t(count), 0);
    const bool modelMoved = IsTransformChanged();
    Vec3 centre;
    float radius = 0.0f;
    VisibleObject::GetWorldBound(&centre, &radius, nullptr, kBoundWorld);
    int on = 0;
    for (int i = 0; i < count && on < kMaxModelLights; ++i) {
        Light* light = scene->GetLight(std::uint32_t(i));
        std::uint8_t& enabled = m_lightSet->enabled[std::size_t(i)];
        if (!light) continue;
        if (light->IsUnbounded()) {
            enabled = 1;
        } else if (light->IsTransformChanged() || modelMoved || m_lightSerial == 0) {
            enabled = light->GetVolumeShapeKind() == Light::kNoVolume || !LightReaches(*light, centre, radius) ? 0 : 1;
        }
        if (enabled) ++on;
    }
    m_lightSerial = 1;
}

// --- scenes ----------------------------------------------------------------------------------------

void ModelBase::AttachToScene(IScene* scene) {
    if (!scene) return;
    RegisterSceneDecals(scene);
    if (m_lightSet) {
        ReleaseLightSet();
        m_lightSet = TakeLightSet(scene);
        ResetSubMeshes(m_lightSet);
        SetOwnerScene(scene);
        m_lightSerial = 0;
        Prepare();
    }
    SetOwnerScene(scene);
}

void ModelBase::RegisterSceneDecals(IScene* scene) {
    if (scene && m_decal) scene->AddModelDecal(m_decal, this);
}

void ModelBase::RemoveFromScene(IScene* scene) {
    if (scene && m_decal) scene->RemoveModelDecals(m_decal);
    // Its plane shadows are lit by the scene's lights, which stay with the scene (and go with
    // it): the planes are kept for lights of the next scene.
    DropPlaneShadowLights();
    ReleaseLightSet();
    ResetSubMeshes(nullptr);
}

void ModelBase::OnDeviceLost() {
    if (MeshBase* mesh = GetMesh()) mesh->OnDeviceLost();
}

bool ModelBase::OnDeviceReset() {
    MeshBase* mesh = GetMesh();
    return mesh && mesh->OnDeviceReset();
}

}  // namespace quor::world
