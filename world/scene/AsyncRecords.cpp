#include "world/core/Memory.h"
#include "world/scene/AsyncRecords.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/host/IAsyncLoader.h"
#include "platform/host/IAudio.h"
#include "platform/win32/CriticalSection.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/SpaceObject.h"
#include "world/fx/FxBase.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/SceneBase.h"
#include "world/skeleton/ModelSkeletal.h"

namespace quor::world {

namespace {

common::IAsyncLoader* Loader() { return Interfaces().asyncLoader; }

// A free list of record slots carved from blocks of seven. Blocks stay until the process ends.
template <class T>
class RecordPool {
public:
    static constexpr int kSlotsPerBlock = 7;

    ~RecordPool() {
        while (m_blocks) {
            Block* previous = m_blocks->previous;
            MemFree(m_blocks);
            m_blocks = previous;
        }
    }

    void* Allocate() {
        win32::CriticalSectionLock lock(m_lock);
        if (!m_free) {
            auto* block = static_cast<Block*>(MemAlloc(sizeof(Block)));
            if (!block) return nullptr;
            block->previous = m_blocks;
            m_blocks = block;
            ++m_blockCount;
            for (int i = kSlotsPerBlock - 1; i >= 0; --i) {
                auto* slot = reinterpret_cast<FreeSlot*>(block->slots[i]);
                slot->next = m_free;
                m_free = slot;
            }
        }
        FreeSlot* slot = m_free;
        m_free = slot->next;
        ++m_inUse;
        return slot;
    }

    void Free(void* memory) {
        if (!memory) return;
        win32::CriticalSectionLock lock(m_lock);
        auto* slot = static_cast<FreeSlot*>(memory);
        slot->next = m_free;
        m_free = slot;
        --m_inUse;
    }

    int Blocks() {
        win32::CriticalSectionLock lock(m_lock);
        return m_blockCount;
    }

    int InUse() {
        win32::CriticalSectionLock lock(m_lock);
        return m_inUse;
    }

private:
    struct FreeSlot {
        FreeSlot* next;  // guard: self (the pool's own slots)
    };
    struct Block {
        Block* previous;  // guard: owned (the pool's chain of blocks)
        alignas(T) unsigned char slots[kSlotsPerBlock][sizeof(T) < sizeof(FreeSlot) ? sizeof(FreeSlot) : sizeof(T)];
    };

    win32::CriticalSection m_lock;
    FreeSlot* m_free = nullptr;  // guard: self (the pool's own slots)
    Block* m_blocks = nullptr;  // guard: owned (freed with the pool)
    int m_blockCount = 0;
    int m_inUse = 0;
};

RecordPool<ModelData>& ModelPool() {
    static RecordPool<ModelData> pool;
    return pool;
}
RecordPool<AddMeshData>& AddMeshPool() {
    static RecordPool<AddMeshData> pool;
    return pool;
}
RecordPool<AnimationData>& AnimationPool() {
    static RecordPool<AnimationData> pool;
    return pool;
}
RecordPool<MaterialAsycData>& MaterialPool() {
    static RecordPool<MaterialAsycData> pool;
    return pool;
}
RecordPool<SceneData>& ScenePool() {
    static RecordPool<SceneData> pool;
    return pool;
}

// The pools are built before the first record so that they outlive every record.
struct PoolsFirst {
    PoolsFirst() {
        ModelPool();
        AddMeshPool();
        AnimationPool();
        MaterialPool();
        ScenePool();
    }
};

bool PathFits(const char* path) {
    if (!path) return false;
    if (std::strlen(path) >= static_cast<std::size_t>(AsyncRecord::kPathSize)) {
        LogError("Asynchronous load refused: the path is %zu characters, at most %d fit: %.64s...",
                 std::strlen(path), AsyncRecord::kPathSize - 1, path);
        return false;
    }
    return true;
}

// The models make the records of their extra files through the mesh floor's face.
[[maybe_unused]] const bool g_modelFileLoadsRegistered = [] {
    ModelFileLoads::Register([]() -> ModelFileLoads* { return &AsyncLoaderRef::Instance(); });
    return true;
}();

}  // namespace

// --- common ----------------------------------------------------------------------------------------

bool AsyncRecord::SetPath(const char* path) {
    if (!PathFits(path)) return false;
    std::strcpy(m_path, path);
    return true;
}

AsyncRecord::~AsyncRecord() {
    if (m_held) HeldLoadRecords::Leave(this);
}

void AsyncRecord::HandToHost() {
    m_held = true;
    HeldLoadRecords::Hold(this);
}

bool AsyncRecord::Void(const void* object) {
    if (!object || (object != m_owner && object != m_target)) return false;
    m_owner = nullptr;
    m_target = nullptr;
    m_voided = true;
    return true;
}

void AsyncRecord::Submit() {
    // The loader's cancel covers the record from here on.
    if (m_held) {
        m_held = false;
        HeldLoadRecords::Leave(this);
    }
    // Given back at once, as a loader would after a run that did nothing: queued, it would
    // outlast the world's shutdown in the host's loader, which no cancel reaches.
    if (m_voided) {
        Recycle();
        return;
    }
    if (common::IAsyncLoader* loader = Loader()) {
        loader->Submit(this);
        return;
    }
    LogWarning("No asynchronous loader: %s is loaded at once", m_path);
    Load();
    Recycle();
}

// --- sound -----------------------------------------------------------------------------------------

SoundData::SoundData(client::ISound** result, const char* path, int a, int b) : m_a(a), m_b(b) {
    m_owner = result;
    parameter = 1;
    SetPath(path);
}

void SoundData::Load() {
    client::IAudio* audio = Interfaces().audio;
    client::ISound* sound = audio ? audio->LoadSound(m_path, m_a, m_b) : nullptr;
    if (auto** result = static_cast<client::ISound**>(m_owner)) *result = sound;
    // Readers on other threads see the result once they see the record done.
    m_pending.store(0, std::memory_order_release);
}

void SoundData::Recycle() { delete this; }

// --- model -----------------------------------------------------------------------------------------

ModelData::ModelData(SceneBase* scene, ModelBase* model, std::uint32_t word) {
    m_owner = scene;
    m_target = model;
    m_word = word;
}

int ModelData::IsPending() { return m_pending.load(std::memory_order_acquire); }

void ModelData::Load() {
    SpaceObject::LoaderThreadScope loaderWork;
    auto* scene = static_cast<SceneBase*>(m_owner);
    auto* model = static_cast<ModelBase*>(m_target);
    if (scene && model) {
        const std::size_t length = std::strlen(m_path);
        if (std::strstr(m_path, ".emf")) {
            const std::string effect(m_path, length >= 4 ? length - 4 : 0);
            scene->LoadFxFileForModel(model, effect.c_str(), static_cast<int>(m_word));
            // The model stands for no model file: it ends as a failed load the host can release.
            scene->LoadModelContent(model, nullptr, static_cast<int>(m_word));
        } else {
            scene->LoadModelContent(model, m_path, static_cast<int>(m_word));
        }
    }
    m_pending.store(0, std::memory_order_release);
}

void ModelData::Recycle() {
    this->~ModelData();
    ModelPool().Free(this);
}

int SceneData::IsPending() {
    auto* scene = static_cast<SceneBase*>(m_owner);
    return scene && static_cast<std::int32_t>(scene->GetProgress()) > 0 ? 1 : 0;
}

// --- extra files of a model ------------------------------------------------------------------------

ModelFileData::ModelFileData(Kind kind, ModelBase* model) : m_kind(kind) {
    m_owner = model;
    // Outstanding from here: queued behind the model's own load, handed to the loader, or
    // running, the model reads as loading until EndRequest.
    if (model) model->BeginRequest();
}

void ModelFileData::EndRequest() {
    if (m_ended.exchange(true, std::memory_order_acq_rel)) return;
    if (auto* model = static_cast<ModelBase*>(m_owner)) model->EndRequest();
}

void ModelFileData::Submit() {
    m_pending.store(1, std::memory_order_release);
    if (auto* model = static_cast<ModelBase*>(m_owner)) m_fileChanges = model->FileChanges();
    AsyncRecord::Submit();
}

void ModelFileData::Load() {
    SpaceObject::LoaderThreadScope loaderWork;
    auto* model = static_cast<ModelBase*>(m_owner);
    if (!model) {
        m_pending.store(0, std::memory_order_release);
        EndRequest();
        return;
    }
    // The pending word is what this load left in the model's loading state (0 done, -1
    // failed), never a second read of that state: another load of the model, on another thread
    // or the caller's, may set it to 1 in between, and a word left at 1 never changes again.
    // A file change since the ask replaced the mesh an extra mesh or material was to add to:
    // the model checks that where it takes hold of the mesh, under the lock the change
    // publishes under (a check here could pass just before the change lands).
    switch (m_kind) {
        case Kind::AddMesh:
            m_pending.store(model->AddMeshFileNow(m_path, m_counted, &m_fileChanges) ? 0 : -1,
                            std::memory_order_release);
            break;
        case Kind::Animation: {
            // A model whose mesh has no skeleton fails the load as a skeletal one without a mesh
            // does: how its loads ended says so.
            if (!model->IsSkeletal()) model->SetLoadOutcome(-1);
            const int loaded = model->IsSkeletal() ? static_cast<ModelSkeletal*>(model)->LoadAnimationFileNow(m_path) : -1;
            m_pending.store(loaded > 0 ? 0 : -1, std::memory_order_release);
            break;
        }
        case Kind::Material:
            model->LoadMaterialFileNow(m_path, &m_fileChanges);
            m_pending.store(0, std::memory_order_release);
            break;
    }
    // After what the load left in the model: a host that sees the model no longer loading
    // sees that too.
    EndRequest();
}

void ModelFileData::Recycle() {
    // Given back unrun (a cancel, a queue dropped, a refused animation): no longer outstanding.
    // A model that goes cancels its records first, so it is still there to count.
    EndRequest();
    switch (m_kind) {
        case Kind::AddMesh: {
            auto* self = static_cast<AddMeshData*>(this);
            self->~AddMeshData();
            AddMeshPool().Free(self);
            break;
        }
        case Kind::Animation: {
            auto* self = static_cast<AnimationData*>(this);
            self->~AnimationData();
            AnimationPool().Free(self);
            break;
        }
        case Kind::Material: {
            auto* self = static_cast<MaterialAsycData*>(this);
            self->~MaterialAsycData();
            MaterialPool().Free(self);
            break;
        }
    }
}

// --- scene -----------------------------------------------------------------------------------------

SceneData::SceneData(SceneBase* scene) { m_owner = scene; }

void SceneData::Load() {
    if (auto* scene = static_cast<SceneBase*>(m_owner)) scene->Load(m_path);
}

void SceneData::Recycle() {
    this->~SceneData();
    ScenePool().Free(this);
}

// --- effect ----------------------------------------------------------------------------------------

FxData::FxData(SceneBase* scene, FxBase* effect, std::uint32_t word) {
    m_owner = scene;
    m_target = effect;
    m_word = word;
}

int FxData::IsPending() { return m_pending.load(std::memory_order_acquire); }

void FxData::Load() {
    SpaceObject::LoaderThreadScope loaderWork;
    auto* scene = static_cast<SceneBase*>(m_owner);
    auto* effect = static_cast<FxBase*>(m_target);
    if (scene) scene->LoadFxFile(effect, m_path, static_cast<int>(m_word));
    // An effect made here (none asked for) is loaded: an asked one is when its build joins.
    if (effect && !effect->AwaitsBuild()) effect->SetPendingLoads(0);
    m_pending.store(0, std::memory_order_release);
}

void FxData::Recycle() { delete this; }

// --- factories -------------------------------------------------------------------------------------

AsyncLoaderRef& AsyncLoaderRef::Instance() {
    static PoolsFirst pools;
    static AsyncLoaderRef instance;
    return instance;
}

std::uint32_t AsyncLoaderRef::Stamp() {
    common::IAsyncLoader* loader = Loader();
    return loader ? loader->GetRequestStamp() : 0;
}

SoundData* AsyncLoaderRef::CreateSoundData(client::ISound** result, const char* path, int a, int b, int tag) {
    LogPrint("the asyn load data is %s %d %d %d", path ? path : "", a, b, tag);
    if (!PathFits(path)) return nullptr;
    return NewObject<SoundData>(result, path, a, b);
}

FxData* AsyncLoaderRef::CreateFxData(SceneBase* scene, FxBase* effect, const char* path, std::uint32_t word,
                                     int parameterWord) {
    if (!PathFits(path)) return nullptr;
    auto* record = NewObject<FxData>(scene, effect, word);
    if (!record) return nullptr;
    record->SetPath(path);
    record->parameter = parameterWord;
    record->stamp = Stamp();
    return record;
}

ModelData* AsyncLoaderRef::CreateModelData(SceneBase* scene, ModelBase* model, const char* path,
                                           std::uint32_t word, int parameterWord) {
    if (!PathFits(path)) return nullptr;
    void* slot = ModelPool().Allocate();
    if (!slot) return nullptr;
    auto* record = new (slot) ModelData(scene, model, word);
    record->SetPath(path);
    record->parameter = parameterWord;
    record->stamp = Stamp();
    return record;
}

namespace {
template <class T, class Pool>
T* MakeModelFile(Pool& pool, ModelBase* model, const char* path, std::uint32_t stamp) {
    if (!PathFits(path)) return nullptr;
    void* slot = pool.Allocate();
    if (!slot) return nullptr;
    auto* record = new (slot) T(model);
    record->SetPathFromFactory(path);
    record->stamp = stamp;
    return record;
}
}  // namespace

AddMeshData* AsyncLoaderRef::CreateAddMeshData(ModelBase* model, const char* path, bool counted) {
    AddMeshData* record = MakeModelFile<AddMeshData>(AddMeshPool(), model, path, Stamp());
    if (record) record->SetCounted(counted);
    return record;
}

AnimationData* AsyncLoaderRef::CreateAnimationData(ModelBase* model, const char* path) {
    return MakeModelFile<AnimationData>(AnimationPool(), model, path, Stamp());
}

MaterialAsycData* AsyncLoaderRef::CreateMaterialData(ModelBase* model, const char* path) {
    return MakeModelFile<MaterialAsycData>(MaterialPool(), model, path, Stamp());
}

SceneData* AsyncLoaderRef::CreateSceneData(SceneBase* scene, const char* path, int parameterWord) {
    if (!PathFits(path)) return nullptr;
    void* slot = ScenePool().Allocate();
    if (!slot) return nullptr;
    auto* record = new (slot) SceneData(scene);
    record->SetPath(path);
    record->parameter = parameterWord;
    record->stamp = Stamp();
    return record;
}

int AsyncLoaderRef::ModelBlocks() { return ModelPool().Blocks(); }
int AsyncLoaderRef::AddMeshBlocks() { return AddMeshPool().Blocks(); }
int AsyncLoaderRef::AnimationBlocks() { return AnimationPool().Blocks(); }
int AsyncLoaderRef::MaterialBlocks() { return MaterialPool().Blocks(); }
int AsyncLoaderRef::SceneBlocks() { return ScenePool().Blocks(); }
int AsyncLoaderRef::ModelRecordsInUse() { return ModelPool().InUse(); }

}  // namespace quor::world
