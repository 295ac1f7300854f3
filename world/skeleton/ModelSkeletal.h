#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "world/mesh/ModelBase.h"

namespace quor::world {

// The object every scene makes before it knows the file's kind. Until the skeletal meshes
// exist it is only ever turned into a plain model: in that mode it answers as a `Model`
// (not skeletal, a plain mesh), which replaces swapping the tables of a live object.
class ModelSkeletal : public Model {
public:
    static constexpr std::uint16_t kNoShadowBone = 255;

    ModelSkeletal() = default;
    ~ModelSkeletal() override;
    int IsSkeletal() override { return m_plainMode.load(std::memory_order_acquire) ? 0 : 1; }
    // Without an offset matrix a socket binding; with one the object follows the bone at that
    // offset (bind kind 7, or the mask when non-zero).
    virtual bool BindChildToBone(ISpaceObject* object, int bone, const Matrix* offset, std::uint32_t mask);  // 134

    bool LoadAnimationFile(const char* file, int async, std::uint32_t* requestId) override;
    bool UnbindSocketChildren(int index, bool boneSwitch, int objectType) override;
    bool CreateShadow(int bone, const float* extents) override;
    std::uint16_t FindAnimation(const char* name, bool flag) override;
    const char* GetAnimationName(int index) override;
    bool PlaySkeletalAnimation(int index, float transit, int type, float start, int loopFlags, float speed) override;
    bool PlaySplitAnimation(bool enable, int index, float start, int loopFlags, float speed) override;
    void SetSplitBoneMatrix(const Matrix* matrix) override;
    bool PlayAnimationGroup(const char* name, float transit) override;
    bool PlayAnimationByName(const char* name, float transit, int loopFlags) override;
    bool PlayAnimationSequence(const char* name) override;
    void StopAnimation(int index, int kind) override;
    bool SetAnimationTime(float time, int kind) override;
    void SetAnimationSpeed(float speed, int kind) override;
    void SetAnimationReverse(bool reverse, int kind) override;
    void SetAnimationLoop(bool loop, int kind) override;
    const char* PopAnimationEvent() override;
    // The playback's queued events, oldest first, without taking them from the queue.
    const char* GetAnimationEvent(int index) override;
    int GetAnimationEventCount() override;
    TrackData* GetAnimationExtra(int index) override;
    // The bounds of the current animation's key at the current time.
    void GetWorldBound(Vec3* center, float* radius, Vec3* extents, int space) override;
    void GetPartWorldBound(int part, Vec3* center, float* radius, Vec3* extents, int space) override;
    int GetBoneCount() override;
    int GetBonePaletteSize() override;
    std::uint16_t GetBonePaletteEntry(int index) override;
    std::uint16_t FindBone(const char* name) override;
    std::uint16_t GetBoneParent(int bone) override;
    const char* GetBoneName(int bone) override;
    void GetBoneTransform(int bone, float* position, float* rotation, float* scale) override;
    void SampleBone(int bone, float time, Matrix& out) override;
    void SampleBoneWorld(int bone, float time, Matrix& out) override;
    bool IsAnimationEndPending() override;
    void AcknowledgeSkeletalState() override;
    bool IsSequenceFinished() override { return m_sequenceFinished != 0; }
    void UpdateSkeletalBounds() override;
    void FreezeAtTime(float seconds) override;
    bool ChangeMeshData(const char* name, MeshData* data) override;
    bool ChangeMeshFromMemory(const char* name, const void* image, std::size_t size) override;
    bool ChangeMeshFile(const char* name) override;
    void CopyFrom(ModelBase* other) override;
    void UpdateModel() override;
    bool GetSocketMatrix(int socket, Matrix& out) override;
    bool NeedsNormalize(int i) override;
    void Update() override;
    // A model shown after this frame's update draws the pose of now, not the one it was hidden in.
    bool PreDraw() override;
    void Clear() override;
    // Refused while the current animation drives the object through its own track.
    bool BindTrack(ITrack* track, float blend, bool apply, std::uint16_t mode, float start) override;
    ITrack* UnbindTrack(float blend) override;
    ITrack* GetTrack() override;

    // The work of the animation record: the skeletal mesh loads the file under its lock.
    // Answers the load's result (positive: attached), -1 without a skeletal mesh. Object tracks
    // are only marked stale here (the loader's thread must not touch them); the next update,
    // or the next play, rebuilds them.
    int LoadAnimationFileNow(const char* file);
    // The bound of the key the current animation reaches at `time` ms (negative: the current
    // key), in the asked space; without a skeletal mesh as a plain model.
    void GetWorldBoundAt(float time, Vec3* center, float* radius, Vec3* extents, int space);
    void GetPartWorldBoundAt(int part, float time, Vec3* center, float* radius, Vec3* extents, int space);
    // Space 0: in the parent's space (the local matrix), 1: world, 2: skeleton space. False
    // for a bone past the skeleton.
    bool GetBoneWorldMatrix(int bone, Matrix& out, int space) override;
    // Pops the oldest key event of the playback into `event`; false when none is queued.
    bool PopEvent(std::string& event);
    MeshSkeletal* GetSkeletalMesh() const;
    // The skeletal mesh for a host's call.
    MeshSkeletal* HostSkeletalMesh(const char*) { return GetSkeletalMesh(); }
    void SetPlainMode() { m_plainMode.store(1, std::memory_order_release); }
    bool PlainMode() const { return m_plainMode.load(std::memory_order_acquire) != 0; }

    // The object track of an animation (global index); null without one or out of range.
    TrackSampled* GetAnimationTrack(int index);
    std::uint16_t ShadowBone() const { return m_shadowBone; }
    bool SequencePlaying() const { return m_sequencePlaying != 0; }
    std::int16_t SequenceItem() const { return m_sequenceItem; }

private:
    // The current skeletal animation's object track, or null.
    TrackSampled* CurrentTrack();
    // Lets go of the bound track whatever drives the object.
    void Unhook(float blend);
    void ReleaseAnimationTracks();
    void RebuildAnimationTracks();
    void RebuildStaleTracks();
    // After a play: the new animation's object track takes over the object. `restart`: the
    // caller gave a start time, so a track that would go on starts over with the skeleton.
    void SwitchObjectTrack(int previous, float transit, bool restart);
    // While the playback cross-fades, the object's own cross-fade runs on the same timer.
    void FollowTransition();
    bool NextSequenceItem();
    void AdvanceSequence();
    void PlaceBoundObjects();
    void PlaceSkeletalShadow();
    // Shows, hides and restarts an attachment whose socket names an animation; false while it
    // stays hidden (and is not placed).
    bool ShowSocketAttachment(ISpaceObject* object, int socket);
    template <typename Change>
    bool ChangeSkeletalMesh(Change change);

    std::atomic<std::uint8_t> m_plainMode{0};
    std::uint8_t m_freezeRequest = 0;
    std::uint16_t m_shadowBone = 0;
    // guard: owned (deleted with the model (ReleaseAnimationTracks))
    std::vector<TrackSampled*> m_animationTracks;
    std::uint8_t m_sequencePlaying = 0;
    std::int16_t m_sequence = -1;
    std::int16_t m_sequenceItem = -1;
    float m_itemTime = 0.0f;
    std::uint8_t m_sequenceFinished = 0;
    // Set by a load on the loader's thread: the object tracks no longer match the animations.
    std::atomic<std::uint8_t> m_tracksStale{0};
    // Set while the object's cross-fade runs on the playback's timer.
    std::uint8_t m_followingTransition = 0;
    // Names handed out by pointer live here until the next such call.
    std::string m_nameBuffer;
    std::string m_eventBuffer;
    std::string m_queuedEventBuffer;
};

// A new empty model (skeletal until its file says otherwise), null when allocation fails.
ModelSkeletal* CreateModelSkeletal();
// Gives the model the mesh of a ".mom" file, choosing its kind from the file's mesh type.
bool CreateModelForFile(ModelBase* model, const char* path);
bool CreateModelForFileEx(ModelBase* model, const char* path, int unused);
// The object answers as a `Model` from now on.
void InitModelVtables(ModelBase* model);

}  // namespace quor::world
