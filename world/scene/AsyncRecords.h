#pragma once
#include <atomic>
#include <cstdint>

#include "platform/host/AsyncData.h"
#include "world/core/HeldLoadRecords.h"
#include "world/mesh/ModelFileLoads.h"

namespace quor::client {
class ISound;
}

namespace quor::world {

class FxBase;
class ModelBase;
class SceneBase;

// The fields every record of the module carries besides the loader's two words.
class AsyncRecord : public AsyncData, public HeldLoadRecord {
public:
    static constexpr int kPathSize = 260;

    // Without a host loader the record loads at once, on the caller's thread.
    void Submit() override;
    const char* GetPath() const { return m_path; }
    std::uint32_t GetWord() const { return m_word; }
    // The record goes to the host through an out pointer: until the host submits or recycles
    // it, the objects it names void it when they go (CancelLoadsOf).
    void HandToHost();
    bool Void(const void* object) override;

protected:
    AsyncRecord() = default;
    ~AsyncRecord();
    // False (nothing copied) for a null path or one of kPathSize characters or more.
    bool SetPath(const char* path);

    // guard: drops (a model's, effect's or scene's way out cancels the records naming it, queued or
    // held by the host: CancelLoadsOf)
    void* m_owner = nullptr;
    void* m_target = nullptr;  // guard: drops (as m_owner)
    char m_path[kPathSize] = {};
    std::uint32_t m_word = 0;
    // Listed among the records the host holds (HandToHost, until Submit or Recycle).
    bool m_held = false;
    // What it named went while the host held it: it has nothing left to load.
    bool m_voided = false;
};

// Sound: LoadSound through the host audio into the caller's result pointer.
class SoundData final : public AsyncRecord {
public:
    SoundData(client::ISound** result, const char* path, int a, int b);
    int IsPending() override { return m_pending.load(std::memory_order_acquire); }
    void Load() override;
    void Recycle() override;
    // A sound is the host's: no scene's clearing or destruction cancels it.
    bool RefersTo(const void*) override { return false; }
    bool PathAccepted() const { return m_path[0] != 0; }

private:
    ~SoundData() = default;
    int m_a = 0;
    int m_b = 0;
    std::atomic<int> m_pending{1};
};

// A model file (or, for ".emf" paths, an effect file) loaded into a model of a scene.
class ModelData final : public AsyncRecord {
public:
    ModelData(SceneBase* scene, ModelBase* model, std::uint32_t word);
    int IsPending() override;
    void Load() override;
    void Recycle() override;
    bool RefersTo(const void* object) override { return object && (object == m_target || object == m_owner); }
    friend class AsyncLoaderRef;

private:
    // 1 until the load has built the model's content (or found it could not): the join on the
    // frames' thread is the scene's, and no loader thread waits for it.
    std::atomic<int> m_pending{1};
};

// Extra mesh, animation and material files of a model.
class ModelFileData : public AsyncRecord {
public:
    enum class Kind { AddMesh, Animation, Material };
    ModelFileData(Kind kind, ModelBase* model);
    int IsPending() override { return m_pending.load(std::memory_order_acquire); }
    void Submit() override;
    void Load() override;
    void Recycle() override;
    bool RefersTo(const void* object) override { return object && object == m_owner; }
    Kind GetKind() const { return m_kind; }
    void SetPathFromFactory(const char* path) { SetPath(path); }
    // An added mesh the model counts as loader work until this load publishes it.
    void SetCounted(bool counted) { m_counted = counted; }

private:
    // The model's count of outstanding requests given back, once: where the load ends, or
    // where the record is given back unrun.
    void EndRequest();

    Kind m_kind;
    bool m_counted = false;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_pending{1};
    // The model's file changes when the record was submitted.
    std::uint32_t m_fileChanges = 0;
};

class AddMeshData final : public ModelFileData {
public:
    explicit AddMeshData(ModelBase* model) : ModelFileData(Kind::AddMesh, model) {}
};
class AnimationData final : public ModelFileData {
public:
    explicit AnimationData(ModelBase* model) : ModelFileData(Kind::Animation, model) {}
};
class MaterialAsycData final : public ModelFileData {
public:
    explicit MaterialAsycData(ModelBase* model) : ModelFileData(Kind::Material, model) {}
};

// A whole scene file loaded by the scene's Load.
class SceneData final : public AsyncRecord {
public:
    explicit SceneData(SceneBase* scene);
    int IsPending() override;
    void Load() override;
    void Recycle() override;
    bool RefersTo(const void* object) override { return object && object == m_owner; }
    friend class AsyncLoaderRef;
};

// An effect file loaded into an effect of a scene.
class FxData final : public AsyncRecord {
public:
    FxData(SceneBase* scene, FxBase* effect, std::uint32_t word);
    int IsPending() override;
    void Load() override;
    void Recycle() override;
    bool RefersTo(const void* object) override { return object && (object == m_target || object == m_owner); }
    friend class AsyncLoaderRef;

private:
    ~FxData() = default;
    // 1 until the load has read the effect's file (the build on the frames' thread is the
    // scene's, and no loader thread waits for it).
    std::atomic<int> m_pending{1};
};

// The module's maker of load records. Pooled kinds come from free lists of blocks of seven;
// the lists are locked because factories run on the main thread while loader threads recycle.
// The host loader is read from the interface table each time, so a loader bound later is used.
class AsyncLoaderRef final : public ModelFileLoads {
public:
    static AsyncLoaderRef& Instance();

    SoundData* CreateSoundData(client::ISound** result, const char* path, int a, int b, int tag);
    FxData* CreateFxData(SceneBase* scene, FxBase* effect, const char* path, std::uint32_t word, int parameter);
    ModelData* CreateModelData(SceneBase* scene, ModelBase* model, const char* path, std::uint32_t word,
                               int parameter);
    AddMeshData* CreateAddMeshData(ModelBase* model, const char* path, bool counted = false) override;
    AnimationData* CreateAnimationData(ModelBase* model, const char* path) override;
    MaterialAsycData* CreateMaterialData(ModelBase* model, const char* path) override;
    SceneData* CreateSceneData(SceneBase* scene, const char* path, int parameter);

    // Blocks allocated so far by each pool (model, extra mesh, animation, material, scene).
    static int ModelBlocks();
    static int AddMeshBlocks();
    static int AnimationBlocks();
    static int MaterialBlocks();
    static int SceneBlocks();
    // Records of each pool handed out and not yet recycled.
    static int ModelRecordsInUse();

private:
    std::uint32_t Stamp();
};

}  // namespace quor::world
