/*
 * Wraps a skeletal mesh in a scene model: animation, bone and event queries pass to the mesh found
 * by HostSkeletalMesh, falling back to the plain Model behaviour when there is none. For each
 * animation the model keeps a sampled track built from the mesh's pivot track, which moves the
 * object itself in step with the skeleton. This table is rebuilt lazily through m_tracksStale
 * after animation loads and mesh changes. Update runs in a fixed order: follow the cross-fade,
 * update the transform, pose the skeleton, then UpdateModel places the shadow, advances the socket
 * tracks, moves bone- and socket-bound children and steps any running sequence. The free functions
 * create models from files and switch a model to plain mode when the file's header type is not
 * skeletal.
 */
#include "world/skeleton/ModelSkeletal.h"

#include <strings.h>

#include <cstring>

#include "platform/host/AsyncData.h"
#include "platform/host/IPyClient.h"
#include "platform/host/IResFileSystem.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/IFxBase.h"
#include "world/core/ISpeaker.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/track/TrackSampled.h"
#include "world/mesh/MeshData.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/MeshSocket.h"
#include "world/mesh/ModelBase.h"
#include "world/mesh/ModelFileLoads.h"
#include "world/skeleton/MeshSkeletal.h"

namespace quor::world {

namespace {
// The script client's timing code of the skeletal update.
constexpr int kSkeletalTimingCode = 10;
// Durations from this value up time an item; below it the item waits for its animation.
constexpr float kTimedItemFloor = -0.0001f;
// The "no animation" index. The public queries return it (or 0xFFFF) for a missing animation or
// bone, and callers may pass it to mean the current animation.
constexpr std::uint16_t kNoAnimation = 0xFFFF;
// Channel bits of an object track that rule out continuing from the previous track.
constexpr std::uint16_t kNoContinueChannels = 0xB000;

// For example, -1 and 0xFFFF give false and 3 gives true.
bool IsAnimation(int index) { return index >= 0 && index != kNoAnimation; }
}  // namespace

ModelSkeletal::~ModelSkeletal() {
    // A loader thread must not load into a model whose tracks are going.
    if (!m_keepRequests) UnregisterModelHandle(this);
    // The tracks go after unregistering, and ReleaseAnimationTracks unhooks each one before
    // deleting it.
    ReleaseAnimationTracks();
}

void ModelSkeletal::Clear() {
    // The tracks play data of the mesh that Clear lets go.
    ReleaseAnimationTracks();
    // The tracks are released first, so the object stops reading them before the base clear runs.
    ModelBase::Clear();
}

// --- creation, and creation by file ---------------------------------------------------------------

ModelSkeletal* CreateModelSkeletal() { return NewObject<ModelSkeletal>(); }

void InitModelVtables(ModelBase* model) {
    // Only skeletal models are switched. Any other model type passes through unchanged.
    if (auto* skeletal = dynamic_cast<ModelSkeletal*>(model)) skeletal->SetPlainMode();
}

bool CreateModelForFile(ModelBase* model, const char* path) { return CreateModelForFileEx(model, path, 0); }

// The third argument is ignored. Mesh data already cached under the same name is reused. Otherwise
// the file is opened, its header type is read, and its bytes are handed to the model.
bool CreateModelForFileEx(ModelBase* model, const char* path, int) {
    if (!model || !path || !*path) return false;
    // Over-long names are refused, and the log shows at most their first 64 characters.
    if (std::strlen(path) > ModelBase::kMaxNameLength) {
        LogError("Mesh file name too long: %.64s...", path);
        return false;
    }
    // A cached entry decides plain mode from its stored mesh type, just as the file header does
    // below.
    if (MeshData* cached = MeshDataMgr::GetInstance().FindByName(path)) {
        if (cached->meshType != MeshDataMgr::kSkeletal) InitModelVtables(model);
        return model->ChangeMeshData(path, cached);
    }
    common::IResFileSystem* files = Interfaces().resFileSystem;
    common::IResFile* file = files ? files->OpenFile(path, 0) : nullptr;
    if (!file) {
        LogError("模型文件 %s 找不到!", path);
        return false;
    }
    bool result = false;
    const std::uint8_t* image = static_cast<const std::uint8_t*>(file->GetData());
    const std::size_t size = file->GetSize();
    // The header type sits in bytes 8 and 9, so anything shorter than 10 bytes cannot be typed.
    if (!image || size < 10) {
        LogError("Bad format in mesh file %s!", path);
    } else {
        // The type is read little-endian: with image[8] = 0x34 and image[9] = 0x12 it is 0x1234.
        const std::uint16_t type = std::uint16_t(image[8] | (image[9] << 8));
        const char* dot = std::strrchr(path, '.');
        if (type != MeshDataMgr::kSkeletal) InitModelVtables(model);
        // The extension match ignores case and looks only after the last dot. Any other extension
        // leaves result false, even though the file opened.
        if (dot && strcasestr(dot, ".mom")) result = model->ChangeMeshFromMemory(path, image, size);
    }
    // The file is closed on every path that opened it, and its data is used only before this
    // point.
    file->Close();
    return result;
}

// --- the skeletal model -------------------------------------------------------------------------

MeshSkeletal* ModelSkeletal::GetSkeletalMesh() const { return dynamic_cast<MeshSkeletal*>(GetMesh()); }

// Returns true for an async load once its record is queued or submitted, not once it completes. A
// sync load returns whether the mesh reported more than zero loaded.
bool ModelSkeletal::LoadAnimationFile(const char* file, int async, std::uint32_t* requestId) {
    if (!file) return false;
    // A mesh without a skeleton takes no animation file, as a plain model's does not.
    if (PlainMode()) return Model::LoadAnimationFile(file, async, requestId);
    if (async) {
        ModelFileLoads* loads = ModelFileLoads::Registered();
        AsyncData* record = loads ? loads->CreateAnimationData(this, file) : nullptr;
        if (!record) {
            // A missing loader registry or a record that could not be made counts as a failed
            // load.
            SetLoadOutcome(-1);
            return false;
        }
        // The stamp lets the caller match the later completion to this request.
        if (requestId) *requestId = record->stamp;
        // Behind the model's own load while that has yet to join its mesh.
        if (AwaitsContent())
            QueueRequest(record, false, true);
        else
            record->Submit();
        return true;
    }
    // The synchronous load marks the tracks stale, so they are rebuilt here before the call
    // returns.
    const int loaded = LoadAnimationFileNow(file);
    RebuildStaleTracks();
    return loaded > 0;
}

// Returns the mesh's own load result, with more than zero meaning success. The mesh is dropped on
// both paths, so the hold never leaks.
int ModelSkeletal::LoadAnimationFileNow(const char* file) {
    // Held for the load, as a mesh change on another thread may replace it meanwhile.
    MeshBase* held = HoldMesh();
    auto* mesh = dynamic_cast<MeshSkeletal*>(held);
    if (!mesh) {
        DropMesh(held);
        // Given up for a clear waiting on this load: cancelled, not failed.
        if (!held && IsBeingCleared()) return -1;
        LogError("Failed to load animation file %s! Main mesh is not loaded!", file ? file : "");
        SetLoadOutcome(-1);
        return -1;
    }
    // The mesh loads under its own lock: the scene's thread may be updating this model.
    const int result = mesh->LoadActionFile(file, -1, 0);
    DropMesh(held);
    // Released so that the acquire load in RebuildStaleTracks sees the flag. The tracks are
    // rebuilt by whichever caller next checks it.
    m_tracksStale.store(1, std::memory_order_release);
    SetLoadOutcome(result > 0 ? 0 : -1);
    return result;
}

// The flag reaches only the plain Model fallback. A name the skeletal mesh does not know gives
// 0xFFFF.
std::uint16_t ModelSkeletal::FindAnimation(const char* name, bool flag) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return Model::FindAnimation(name, flag);
    const int i = mesh->FindAnimation(name);
    return i < 0 ? 0xFFFF : std::uint16_t(i);
}

const char* ModelSkeletal::GetAnimationName(int index) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh || index < 0) return nullptr;
    // The returned pointer aims into m_nameBuffer, which GetBoneName shares. It stays valid only
    // until the next name query on this model, and an empty name gives null.
    m_nameBuffer = mesh->GetAnimationName(std::uint16_t(index));
    return m_nameBuffer.empty() ? nullptr : m_nameBuffer.c_str();
}

bool ModelSkeletal::PlaySkeletalAnimation(int index, float transit, int type, float start, int loopFlags, float speed) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh || !HasSkeletalAnimation(index, "PlaySkeletalAnimation")) return false;
    // Stale tracks are rebuilt before the switch, so SwitchObjectTrack looks up the current track
    // table.
    RebuildStaleTracks();
    // Taken before the mesh switches, so the global transition between the old and new animation
    // can be looked up.
    const int previous = mesh->GetCurrentAnimation(MeshBase::kSkeletal);
    if (!mesh->PlaySkeletalAnimation(std::uint16_t(index), transit, std::uint32_t(type), start,
                                     std::uint8_t(loopFlags), speed))
        return false;
    // A start time of its own starts the animation over, as the playback does.
    SwitchObjectTrack(previous, transit, start >= kTimedItemFloor);
    return true;
}

bool ModelSkeletal::PlayAnimationByName(const char* name, float transit, int loopFlags) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh || !name) return false;
    const int index = mesh->FindAnimation(name);
    if (index < 0) return false;
    RebuildStaleTracks();
    const int previous = mesh->GetCurrentAnimation(MeshBase::kSkeletal);
    // Plays with transition type 16, no start time (-1) and speed 1, so the object track never
    // restarts here.
    if (!mesh->PlaySkeletalAnimation(std::uint16_t(index), transit, 16, -1.0f, std::uint8_t(loopFlags), 1.0f))
        return false;
    SwitchObjectTrack(previous, transit, false);
    return true;
}

int ModelSkeletal::GetBoneCount() {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    return mesh ? mesh->GetBoneCount() : 0;
}

int ModelSkeletal::GetBonePaletteSize() {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    return mesh ? int(mesh->GetBonePaletteSize()) : 0;
}

std::uint16_t ModelSkeletal::GetBonePaletteEntry(int index) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    // A negative index, or no skeletal mesh, gives 0xFFFF.
    return mesh && index >= 0 ? mesh->GetBonePaletteEntry(std::uint32_t(index)) : 0xFFFF;
}

std::uint16_t ModelSkeletal::FindBone(const char* name) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    const int b = mesh ? mesh->FindBone(name) : -1;
    return b < 0 ? 0xFFFF : std::uint16_t(b);
}

std::uint16_t ModelSkeletal::GetBoneParent(int bone) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh || bone < 0) return 0xFFFF;
    const std::uint8_t parent = mesh->GetBoneParent(std::uint32_t(bone));
    // The mesh's root marker 255 becomes 0xFFFF, the same "none" the other bone queries return.
    return parent == 255 ? 0xFFFF : parent;
}

const char* ModelSkeletal::GetBoneName(int bone) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh || bone < 0) return nullptr;
    m_nameBuffer = mesh->GetBoneName(std::uint32_t(bone));
    return m_nameBuffer.empty() ? nullptr : m_nameBuffer.c_str();
}

void ModelSkeletal::GetBoneTransform(int bone, float* position, float* rotation, float* scale) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    // With no mesh or a negative bone the outputs are left as the caller passed them.
    if (mesh && bone >= 0) mesh->GetBoneTransform(std::uint32_t(bone), position, rotation, scale);
}

void ModelSkeletal::SampleBone(int bone, float time, Matrix& out) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (mesh && bone >= 0) mesh->SampleBone(std::uint32_t(bone), time, out);
}

void ModelSkeletal::SampleBoneWorld(int bone, float time, Matrix& out) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    Matrix skeleton;
    // A failed sample leaves out untouched. Otherwise the skeleton-space pose is carried into
    // world space by the model's world matrix.
    if (!mesh || bone < 0 || !mesh->SampleBone(std::uint32_t(bone), time, skeleton)) return;
    MatrixMultiplyFast(skeleton, GetWorldMatrix(), out);
}

// Space 2 returns the bone in skeleton space. Space 1, or a model with no parent, uses the world
// matrix, and any other space uses the matrix local to the parent.
bool ModelSkeletal::GetBoneWorldMatrix(int bone, Matrix& out, int space) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh || bone < 0 || bone >= mesh->GetBoneCount()) return false;
    Matrix skeleton;
    if (!mesh->GetBoneMatrix(std::uint32_t(bone), skeleton)) return false;
    if (space == 2) {
        out = skeleton;
        return true;
    }
    Matrix object;
    if (space == 1 || !GetParent()) object = GetWorldMatrix();
    else GetLocalMatrix(object);
    // A root bone in a one-entry palette is not multiplied: the object matrix alone is returned.
    if (mesh->GetBoneParent(std::uint32_t(bone)) == 255 && mesh->GetBonePaletteSize() == 1) {
        out = object;
        return true;
    }
    MatrixMultiplyFast(skeleton, object, out);
    return true;
}

bool ModelSkeletal::PopEvent(std::string& event) {
    MeshSkeletal* mesh = GetSkeletalMesh();
    return mesh && mesh->PopEvent(event);
}

bool ModelSkeletal::IsAnimationEndPending() {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return false;
    // The clock is read under the mesh lock, because the scene thread advances it during its
    // update.
    std::lock_guard<win32::CriticalSection> lock(mesh->Lock());
    const PlayClock& clock = mesh->State().CurrentChannel().clock;
    return clock.HasEnded() && clock.previousState != 2;
}

void ModelSkeletal::AcknowledgeSkeletalState() {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return;
    std::lock_guard<win32::CriticalSection> lock(mesh->Lock());
    PlayClock& clock = mesh->State().MutableCurrentChannel().clock;
    // Copying the state into previousState is what IsAnimationEndPending compares against.
    clock.previousState = clock.state;
}

void ModelSkeletal::UpdateSkeletalBounds() {
    if (MeshSkeletal* mesh = HostSkeletalMesh(__func__)) mesh->UpdateBounds();
}

// The time is passed to SetAnimationTime in milliseconds, so 1.5 seconds becomes 1500.
void ModelSkeletal::FreezeAtTime(float seconds) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return;
    // The model's own operation: the object track and the socket tracks take the time too.
    SetAnimationTime(seconds * 1000.0f, MeshBase::kSkeletal);
    // Update turns animation off only after it has finished, so one more update poses the model at
    // the frozen time.
    m_freezeRequest = 1;
}

void ModelSkeletal::Update() {
    MeshSkeletal* mesh = GetSkeletalMesh();
    if (!mesh) {
        Model::Update();
        return;
    }
    if (!UpdateEnabled()) return;
    // With animation off, only the name label moves and the pose stays as it was.
    if (!m_animationFlag) {
        UpdateNameLabel();
        return;
    }
    // The object blends with the factor the skeleton blends with in this update.
    FollowTransition();
    SpaceObject::Update();
    const bool moved = IsTransformChanged();
    // Bones are computed when someone may see them: a visible model, or a shared mesh.
    const bool computePose = (IsVisible() && !IsCulled(0, 0)) || mesh->GetRefCount() > 1;
    client::IPyClient* client = Interfaces().pyClient;
    client::IScriptObject* timer = client ? client->GetScriptObject() : nullptr;
    // The script timer's reading before and after the pose gives the time the skeletal update
    // spent, which is reported under code 10.
    const float before = timer ? timer->GetFloat() : 0.0f;
    RebuildStaleTracks();
    const Bounds boundBefore = mesh->GetMeshBounds();
    mesh->UpdateSkeletal(computePose, moved);
    // The bound follows the pose; the lights and the culling read it through the world bound.
    const Bounds boundAfter = mesh->GetMeshBounds();
    // The bounds are compared byte for byte, and any difference tells the world bound to refresh.
    if (std::memcmp(&boundBefore, &boundAfter, sizeof boundBefore) != 0) LocalBoundChanged();
    if (timer) {
        float spent = timer->GetFloat() - before;
        timer->CallMethod(kSkeletalTimingCode, &spent);
    }
    // The shadow helpers move only when the transform changed or a pose was computed.
    if (moved || computePose) UpdateShadowHelpers();
    UpdateModel();
    // Cleared after UpdateModel, so the frozen frame still placed its bound objects and its
    // shadow.
    if (m_freezeRequest) {
        m_freezeRequest = 0;
        m_animationFlag = 0;
    }
}

bool ModelSkeletal::PreDraw() {
    if (MeshSkeletal* mesh = GetSkeletalMesh(); mesh && UpdateEnabled()) {
        const Bounds before = mesh->GetMeshBounds();
        // A pose caught up just before drawing can move the mesh bound, which is checked as Update
        // checks it.
        mesh->CatchUpPose();
        const Bounds after = mesh->GetMeshBounds();
        if (std::memcmp(&before, &after, sizeof before) != 0) LocalBoundChanged();
    }
    return Model::PreDraw();
}

// --- object tracks --------------------------------------------------------------------------------

TrackSampled* ModelSkeletal::GetAnimationTrack(int index) {
    // A negative index (including -1) or one past the table gives null. The table has one slot per
    // animation, in animation order.
    if (index < 0 || std::size_t(index) >= m_animationTracks.size()) return nullptr;
    return m_animationTracks[std::size_t(index)];
}

void ModelSkeletal::Unhook(float blend) {
    // SpaceObject's unbinding goes through the virtual BindTrack, which refuses while an
    // animation drives the object: the model's own unhooking goes round it.
    SpaceObject::BindTrack(nullptr, blend, true, 3, 0.0f);
}

TrackSampled* ModelSkeletal::CurrentTrack() {
    MeshSkeletal* mesh = GetSkeletalMesh();
    // Null when there is no skeletal mesh or the current animation has no track.
    return mesh ? GetAnimationTrack(mesh->GetCurrentAnimation(MeshBase::kSkeletal)) : nullptr;
}

void ModelSkeletal::ReleaseAnimationTracks() {
    for (TrackSampled* track : m_animationTracks) {
        if (!track) continue;
        // Unhooked first: the object must not keep reading a track that is gone.
        if (GetBoundTrack() == track) Unhook(0.0f);
        if (GetFadingTrack() == track) DropFadingTrack();
        delete track;
    }
    // Emptied so that later lookups find no dangling entries.
    m_animationTracks.clear();
}

void ModelSkeletal::RebuildAnimationTracks() {
    ReleaseAnimationTracks();
    // Cleared before building, so a second stale mark set during the build survives for the next
    // check.
    m_tracksStale.store(0, std::memory_order_release);
    MeshSkeletal* mesh = GetSkeletalMesh();
    if (!mesh) return;
    const int count = mesh->GetAnimationCount(MeshBase::kSkeletal);
    // A negative count gives an empty table. A slot stays null when its animation has no pivot
    // track or the track could not be made or attached.
    m_animationTracks.assign(std::size_t(std::max(count, 0)), nullptr);
    for (int i = 0; i < count; ++i) {
        TrackData* data = mesh->GetPivotTrack(std::uint16_t(i));
        if (!data) continue;
        TrackSampled* track = NewObject<TrackSampled>();
        if (!track) continue;
        if (!track->AttachData(data, 0)) {
            delete track;
            continue;
        }
        m_animationTracks[std::size_t(i)] = track;
    }
}

void ModelSkeletal::RebuildStaleTracks() {
    // The acquire load pairs with the release stores that mark the table stale.
    if (m_tracksStale.load(std::memory_order_acquire)) RebuildAnimationTracks();
}

// Rebinds the object to the track of the animation now playing. The blend comes from the mesh's
// global transition between the previous and current animation, and transit is used when there is
// none. The case is then chosen: no track, the same track again, a continuing motion, or a blended
// switch.
void ModelSkeletal::SwitchObjectTrack(int previous, float transit, bool restart) {
    MeshSkeletal* mesh = GetSkeletalMesh();
    // A direct play ends a running sequence (the sequence's own plays restore it).
    m_sequencePlaying = 0;
    m_sequence = -1;
    m_sequenceItem = -1;
    m_followingTransition = 0;
    // The sequence state is cleared even without a mesh. NextSequenceItem sets it again after
    // calling here.
    if (!mesh) return;
    const int current = mesh->GetCurrentAnimation(MeshBase::kSkeletal);
    float blend = -1.0f;
    std::uint8_t blending = 1;
    // No previous animation, or no global transition for the pair, leaves the defaults: no blend
    // of its own and blending on.
    if (!IsAnimation(previous) ||
        !mesh->GetGlobalTransition(std::uint16_t(previous), std::uint16_t(current), &blend, &blending)) {
        blend = -1.0f;
        blending = 1;
    }
    // For example, a global blend of -1 falls back to transit. A transit of -0.5 then clamps to 0
    // on the next line, as does any blend when blending is 0.
    if (blend < kTimedItemFloor) blend = transit;
    if (!blending || blend < 0.0f) blend = 0.0f;
    TrackSampled* before = GetAnimationTrack(previous);
    TrackSampled* track = GetAnimationTrack(current);
    if (!track) {
        // The old track is unhooked only while the object is still bound to it. A track bound
        // through some other path is left alone.
        if (before && GetBoundTrack() == before) Unhook(blend);
        return;
    }
    // The track runs in step with the skeleton, which may not start at 0 (a start time, a
    // marker-synchronised switch).
    const float at = mesh->GetAnimationTime(MeshBase::kSkeletal);
    if (GetBoundTrack() == track) {
        // The same animation again: the track goes on as the skeleton does. Started over, it
        // moves on from where the object stands instead of jumping back.
        if (restart) {
            track->SetTime(at);
            ApplyBoundTrack();
        }
    } else if (!restart && before && before->TestFlag800() && track->TestFlag800() &&
               !(before->GetChannelFlags() & kNoContinueChannels) && !(track->GetChannelFlags() & kNoContinueChannels)) {
        // A continuing motion: the new track goes on from where the previous one left the object.
        track->SetBaseMatrix(*before->GetBaseMatrix());
        // Blend 0 with apply false: no cross-fade and no snap, because the new track starts from
        // the copied base matrix.
        SpaceObject::BindTrack(track, 0.0f, false, 7, at);
    } else {
        SpaceObject::BindTrack(track, blend, true, 7, at);
    }
    // The track copies the skeleton's loop, speed and playing state, so both advance alike.
    track->SetLoop(mesh->IsAnimationLoop(MeshBase::kSkeletal));
    track->SetSpeed(mesh->GetAnimationSpeed(MeshBase::kSkeletal));
    if (mesh->IsAnimationPlaying(MeshBase::kSkeletal)) track->Start();
    else track->Stop();
    // Called at once, so a cross-fade that started with this switch is already being followed on
    // this call.
    FollowTransition();
}

// Drives the object's cross-fade from the skeleton's transition timer, but only while the object
// is bound to the current animation's track. m_followingTransition remembers that a fade was being
// driven, so the step where the timer reaches zero finishes it exactly once.
void ModelSkeletal::FollowTransition() {
    MeshSkeletal* mesh = GetSkeletalMesh();
    TrackSampled* track = mesh ? CurrentTrack() : nullptr;
    if (!track || GetBoundTrack() != track) {
        m_followingTransition = 0;
        return;
    }
    float total = 0.0f, remaining = 0.0f;
    mesh->GetTransitionTimer(total, remaining);
    if (remaining > 0.0f) {
        m_followingTransition = DriveCrossFade(total, remaining) ? 1 : 0;
        return;
    }
    // The skeleton has finished its cross-fade: the object finishes its own with it.
    if (m_followingTransition) DriveCrossFade(total, 0.0f);
    m_followingTransition = 0;
}

bool ModelSkeletal::BindTrack(ITrack* track, float blend, bool apply, std::uint16_t mode, float start) {
    MeshSkeletal* mesh = GetSkeletalMesh();
    // While the current animation has a track of its own, outside binds are refused with a
    // warning. Unhook bypasses this check by calling SpaceObject directly.
    if (mesh && CurrentTrack()) {
        LogWarning("Failed to attach track to model %s!It already has a track assigned by current animation %s.",
                   mesh->GetFileName().c_str(),
                   mesh->GetAnimationName(std::uint16_t(mesh->GetCurrentAnimation(MeshBase::kSkeletal))).c_str());
        return false;
    }
    return SpaceObject::BindTrack(track, blend, apply, mode, start);
}

ITrack* ModelSkeletal::UnbindTrack(float blend) {
    MeshSkeletal* mesh = GetSkeletalMesh();
    // Detaching is refused, and null returned, for the same reason as BindTrack above.
    if (mesh && CurrentTrack()) {
        LogWarning("Failed to detach track from model %s!It's track is assigned by current animation %s.",
                   mesh->GetFileName().c_str(),
                   mesh->GetAnimationName(std::uint16_t(mesh->GetCurrentAnimation(MeshBase::kSkeletal))).c_str());
        return nullptr;
    }
    return SpaceObject::UnbindTrack(blend);
}

// An animation-driven track is hidden from callers: they see null while one exists.
ITrack* ModelSkeletal::GetTrack() { return CurrentTrack() ? nullptr : SpaceObject::GetTrack(); }

void ModelSkeletal::StopAnimation(int index, int kind) {
    // During a sequence, kind 4 stops the skeletal animation.
    if (kind == 4 && m_sequencePlaying) kind = MeshBase::kSkeletal;
    TrackSampled* track = nullptr;
    // Looked up before the stop runs. An index of -1 or 0xFFFF means the current animation's
    // track.
    if (kind == MeshBase::kSkeletal) track = index == -1 || index == kNoAnimation ? CurrentTrack() : GetAnimationTrack(index);
    Model::StopAnimation(index, kind);
    if (track) track->Stop();
}

// The time uses the units the mesh uses for animation time. FreezeAtTime passes milliseconds.
bool ModelSkeletal::SetAnimationTime(float time, int kind) {
    const bool set = Model::SetAnimationTime(time, kind);
    if (kind != MeshBase::kSkeletal) return set;
    if (TrackSampled* track = CurrentTrack()) {
        track->SetTime(time);
        if (GetBoundTrack() == track) {
            // A bound track is applied at once and any fade is dropped, so the object jumps to the
            // new time instead of blending.
            ApplyTrackChannels();
            if (GetFadingTrack()) DropFadingTrack();
            InvalidateTransform();
        }
    }
    return set;
}

void ModelSkeletal::SetAnimationSpeed(float speed, int kind) {
    Model::SetAnimationSpeed(speed, kind);
    if (kind != MeshBase::kSkeletal) return;
    // Speed, reverse and loop changes reach the current track only for the skeletal kind, keeping
    // it in step with the skeleton.
    if (TrackSampled* track = CurrentTrack()) track->SetSpeed(speed);
}

void ModelSkeletal::SetAnimationReverse(bool reverse, int kind) {
    Model::SetAnimationReverse(reverse, kind);
    if (kind != MeshBase::kSkeletal) return;
    if (TrackSampled* track = CurrentTrack()) track->SetReverse(reverse);
}

void ModelSkeletal::SetAnimationLoop(bool loop, int kind) {
    Model::SetAnimationLoop(loop, kind);
    if (kind != MeshBase::kSkeletal) return;
    if (TrackSampled* track = CurrentTrack()) track->SetLoop(loop);
}

const char* ModelSkeletal::PopAnimationEvent() {
    // The pointer aims into m_eventBuffer and stays valid until the next pop on this model.
    if (!PopEvent(m_eventBuffer)) return nullptr;
    return m_eventBuffer.c_str();
}

const char* ModelSkeletal::GetAnimationEvent(int index) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return Model::GetAnimationEvent(index);
    // Queued events use their own buffer, so they do not overwrite a popped event.
    if (index < 0 || !mesh->GetQueuedEvent(std::size_t(index), m_queuedEventBuffer)) return nullptr;
    return m_queuedEventBuffer.c_str();
}

int ModelSkeletal::GetAnimationEventCount() {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    return mesh ? int(mesh->GetQueuedEventCount()) : Model::GetAnimationEventCount();
}

TrackData* ModelSkeletal::GetAnimationExtra(int index) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return Model::GetAnimationExtra(index);
    RebuildStaleTracks();
    // 0xFFFF means the current animation. Stale tracks are rebuilt first, so the data belongs to
    // the mesh in place.
    TrackSampled* track = index == kNoAnimation ? CurrentTrack() : GetAnimationTrack(index);
    return track ? track->Data() : nullptr;
}

void ModelSkeletal::GetWorldBound(Vec3* center, float* radius, Vec3* extents, int space) {
    // The same as GetWorldBoundAt with a time of -1.0.
    GetWorldBoundAt(-1.0f, center, radius, extents, space);
}

void ModelSkeletal::GetPartWorldBound(int part, Vec3* center, float* radius, Vec3* extents, int space) {
    GetPartWorldBoundAt(part, -1.0f, center, radius, extents, space);
}

void ModelSkeletal::GetWorldBoundAt(float time, Vec3* center, float* radius, Vec3* extents, int space) {
    MeshSkeletal* mesh = GetSkeletalMesh();
    if (!mesh) {
        Model::GetWorldBound(center, radius, extents, space);
        return;
    }
    GetBoundParts(mesh->GetAnimationFrameBounds(time), center, radius, extents, space);
}

void ModelSkeletal::GetPartWorldBoundAt(int part, float time, Vec3* center, float* radius, Vec3* extents,
                                        int space) {
    MeshSkeletal* mesh = GetSkeletalMesh();
    // A part outside the sub-mesh range falls back to the plain Model bound.
    if (!mesh || part < 0 || part >= GetSubMeshCount()) {
        Model::GetPartWorldBound(part, center, radius, extents, space);
        return;
    }
    GetBoundParts(mesh->GetAnimationSubMeshBounds(std::uint32_t(part), time), center, radius, extents, space);
}

void ModelSkeletal::SetSplitBoneMatrix(const Matrix* matrix) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (mesh && matrix) mesh->SetSplitBoneMatrix(matrix->m);
}

bool ModelSkeletal::PlaySplitAnimation(bool enable, int index, float start, int loopFlags, float speed) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return Model::PlaySplitAnimation(enable, index, start, loopFlags, speed);
    // The index is checked only when enabling, since disabling ignores which animation is named.
    if (enable && !HasSkeletalAnimation(index, "PlaySplitAnimation")) return false;
    return mesh->PlaySplitAnimation(enable ? 1 : 0, std::uint16_t(index), start, std::uint8_t(loopFlags), speed);
}

// --- groups and sequences --------------------------------------------------------------------------

bool ModelSkeletal::PlayAnimationGroup(const char* name, float transit) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return false;
    const int group = mesh->FindGroup(name);
    if (group < 0) {
        LogError("No animation group named %s!", name ? name : "");
        return false;
    }
    RebuildStaleTracks();
    const int previous = mesh->GetCurrentAnimation(MeshBase::kSkeletal);
    // A group plays with transition type 16 and speed 1, and its track never restarts.
    if (!mesh->PlayAnimationGroup(std::uint16_t(group), transit, 16, 1.0f)) return false;
    SwitchObjectTrack(previous, transit, false);
    return true;
}

bool ModelSkeletal::PlayAnimationSequence(const char* name) {
    MeshSkeletal* mesh = HostSkeletalMesh(__func__);
    if (!mesh) return false;
    const int sequence = mesh->FindSequence(name);
    if (sequence < 0) {
        LogError("No animation sequence named %s!", name ? name : "");
        return false;
    }
    AnimationSequenceItem first;
    std::uint16_t items = 0;
    // Item 0 is fetched only to learn how many items the sequence holds.
    mesh->GetSequenceItem(std::uint16_t(sequence), 0, first, &items);
    if (items == 0) {
        LogError("Failed to play animation sequence %s! No animations in this sequence!", name);
        return false;
    }
    m_sequence = std::int16_t(sequence);
    // Starting from -1 makes NextSequenceItem begin with item 0.
    m_sequenceItem = -1;
    m_sequencePlaying = 1;
    m_sequenceFinished = 0;
    return NextSequenceItem();
}

// Moves to the next item that actually starts, skipping any whose play call fails. For example, if
// item 1 fails and item 2 starts, m_sequenceItem becomes 2. Returns false once the items run out.
bool ModelSkeletal::NextSequenceItem() {
    MeshSkeletal* mesh = GetSkeletalMesh();
    const std::int16_t sequence = m_sequence;
    std::int16_t item = m_sequenceItem;
    for (;;) {
        ++item;
        // The item's elapsed time starts again at 0 for each attempt.
        m_itemTime = 0.0f;
        AnimationSequenceItem entry;
        std::uint16_t count = 0;
        if (!mesh || sequence < 0 || !mesh->GetSequenceItem(std::uint16_t(sequence), std::uint16_t(item), entry, &count)) {
            // Past the last item: the sequence ends (the next update reports it finished).
            m_sequence = -1;
            m_sequenceItem = -1;
            return false;
        }
        bool started = false;
        const int previous = mesh->GetCurrentAnimation(MeshBase::kSkeletal);
        if (entry.isGroup) {
            started = mesh->PlayAnimationGroup(entry.index, entry.transitTimeLength, 16, 1.0f);
        } else {
            // An animation item plays from time 0 with loop flags 2 and speed 1.
            started = mesh->PlaySkeletalAnimation(entry.index, entry.transitTimeLength, entry.transitType, 0.0f, 2, 1.0f);
        }
        if (!started) continue;
        // An animation item starts at 0: its track starts over too.
        SwitchObjectTrack(previous, entry.transitTimeLength, !entry.isGroup);
        // Written after SwitchObjectTrack, because that call clears the sequence state.
        m_sequence = sequence;
        m_sequenceItem = item;
        m_sequencePlaying = 1;
        return true;
    }
}

// Steps a running sequence once per update, and leaves m_sequenceFinished set for exactly the one
// update in which the sequence ends.
void ModelSkeletal::AdvanceSequence() {
    MeshSkeletal* mesh = GetSkeletalMesh();
    if (!m_sequencePlaying) {
        m_sequenceFinished = 0;
        return;
    }
    if (m_sequence >= 0 && mesh) {
        // Frame time is added in milliseconds. With a duration of 500, the item ends once 500 ms
        // have passed.
        m_itemTime += float(GetFrameMilliseconds());
        AnimationSequenceItem entry;
        bool ended = true;
        // An item that can no longer be read counts as ended. A negative duration waits for the
        // skeletal animation to finish instead.
        if (mesh->GetSequenceItem(std::uint16_t(m_sequence), std::uint16_t(m_sequenceItem), entry, nullptr)) {
            ended = entry.duration >= kTimedItemFloor ? m_itemTime >= entry.duration
                                                      : mesh->IsAnimationFinished(MeshBase::kSkeletal);
        }
        if (ended) NextSequenceItem();
    }
    if (m_sequence < 0) {
        m_sequencePlaying = 0;
        m_sequenceFinished = 1;
        // A sequence that ran out stops whatever skeletal animation is still playing.
        if (mesh && mesh->IsAnimationPlaying(MeshBase::kSkeletal)) StopAnimation(-1, MeshBase::kSkeletal);
    }
}

// --- bound objects and the shadow ------------------------------------------------------------------

bool ModelSkeletal::BindChildToBone(ISpaceObject* object, int bone, const Matrix* offset, std::uint32_t mask) {
    // Without an offset the bone index is treated as a socket index and bound through the socket
    // path.
    if (!offset) return BindChildToSocket(object, bone, mask, false, 0);
    if (!object) return false;
    LoaderWorkGuard loader(*this);
    // A bone out of range, or an object already bound, is refused.
    if (bone < 0 || bone >= GetBoneCount() || m_bound.count(object)) return false;
    // Adopted first: an object the model cannot hold leaves no entry behind.
    if (!AddChild(object, false)) return false;
    SocketBinding& binding = RecordBound(object);
    binding.socket = 0xFFFF;
    binding.bone = std::uint16_t(bone);
    binding.offset = *offset;
    // A mask of 0 falls back to 7.
    binding.bindKind = mask ? mask : 7;
    // Placed at once, so the child does not wait for the next update to appear at the bone.
    PlaceBoundObjects();
    return true;
}

bool ModelSkeletal::UnbindSocketChildren(int index, bool boneSwitch, int objectType) {
    if (!boneSwitch) return Model::UnbindSocketChildren(index, boneSwitch, objectType);
    // Bone bindings only. An index of -1 removes every bone binding, and an objectType of 0
    // matches any type. Socket bindings (bone 0xFFFF) stay.
    if (index >= GetBoneCount()) return false;
    for (auto it = m_bound.begin(); it != m_bound.end();) {
        ISpaceObject* object = it->first;
        const SocketBinding& b = it->second;
        const bool match = b.bone != 0xFFFF && (index < 0 || b.bone == index) &&
                           (objectType == 0 || object->GetObjectType() == objectType);
        // Past the entry first: leaving the parent drops it from the map.
        ++it;
        if (match) RemoveChild(object, false);
    }
    return true;
}

// Shows a socket attachment only while the socket's animation is the current one. A start time at
// or below -0.0001 means it is always shown. Otherwise it appears and is restarted in the frame
// step that crosses its start time. For example, start 200, time 210 and a 16 ms step give
// 193.9999 < 200, so it restarts.
bool ModelSkeletal::ShowSocketAttachment(ISpaceObject* object, int socket) {
    MeshSkeletal* mesh = GetSkeletalMesh();
    const MeshSocket* record = GetSocketData(socket);
    const bool hidden = object->HasHideFlags(2);
    bool show = false;
    bool restart = false;
    if (mesh && record && mesh->GetCurrentAnimation(MeshBase::kSkeletal) == mesh->GetSocketAnimation(std::uint32_t(socket))) {
        const float st = record->startTime;
        const float t = mesh->GetAnimationTime(MeshBase::kSkeletal);
        const float f = float(GetFrameMilliseconds());
        show = !hidden || st <= kTimedItemFloor;
        // The start time was passed during the last frame step.
        if (st > kTimedItemFloor && st < t && t - f - 0.0001f < st) show = restart = true;
    }
    // The hide flag is written only when it differs from what is wanted.
    if (show == hidden) object->SetHideFlags(!show, 2, true);
    if (restart) {
        // A restart replays a type-3 object as a model, resets a type-4 effect and starts a type-7
        // speaker. Other types are only shown.
        switch (object->GetObjectType()) {
        case 3:
            if (auto* model = dynamic_cast<IModel*>(object)) {
                model->PlaySkeletalAnimation(0, 0.0f, 0, 0.0f, 2, 1.0f);
                model->PlayAnimation(0, 3, 0.0f, 2);
            }
            break;
        case 4:
            if (auto* fx = dynamic_cast<IFxBase*>(object)) fx->Reset();
            break;
        case 7:
            if (auto* speaker = dynamic_cast<ISpeaker*>(object)) speaker->Start();
            break;
        default: break;
        }
    }
    return show;
}

// Bone bindings use the offset times the bone's pose while an animation plays, and the bare offset
// otherwise. Socket bindings past the socket count are skipped. Attachments on animated sockets
// are placed only while ShowSocketAttachment shows them.
void ModelSkeletal::PlaceBoundObjects() {
    if (m_bound.empty()) return;
    MeshSkeletal* mesh = GetSkeletalMesh();
    const int sockets = GetSocketCount();
    const bool animating = mesh && IsAnimation(mesh->GetCurrentAnimation(MeshBase::kSkeletal));
    for (const auto& [object, binding] : m_bound) {
        if (binding.bone != 0xFFFF) {
            Matrix m = binding.offset;
            Matrix bone;
            if (animating && mesh->GetBoneMatrix(binding.bone, bone)) MatrixMultiplyFast(binding.offset, bone, m);
            PlaceBound(object, m, binding.bindKind, false);
            continue;
        }
        if (binding.socket >= sockets) continue;
        if (binding.attachment && mesh && mesh->GetSocketAnimation(binding.socket) != kNoAnimation &&
            !ShowSocketAttachment(object, binding.socket))
            continue;
        Matrix m;
        if (GetSocketMatrix(binding.socket, m)) PlaceBound(object, m, binding.bindKind, false);
    }
}

bool ModelSkeletal::CreateShadow(int bone, const float* extents) {
    // An existing decal is kept as it is, with its bone unchanged.
    if (m_decal) return true;
    if (!Model::CreateShadow(bone, extents)) return false;
    // A bone out of range stores kNoShadowBone, so the decal follows the skeleton's centre.
    m_shadowBone = bone >= 0 && bone < GetBoneCount() ? std::uint16_t(bone) : kNoShadowBone;
    // The bone and world matrices are the loader's to compute while it places the model.
    RunUnderOwnerLock([this] { PlaceSkeletalShadow(); });
    return true;
}

void ModelSkeletal::PlaceSkeletalShadow() {
    MeshSkeletal* mesh = GetSkeletalMesh();
    if (!m_decal || !mesh) return;
    Vec3 centre, half;
    {
        std::lock_guard<win32::CriticalSection> lock(mesh->Lock());
        // The skeleton bound is read under the mesh lock, because the scene thread poses it.
        mesh->State().GetSkeletonBound(centre, half);
    }
    TransformCoord(centre, GetWorldMatrix());
    if (m_shadowBone != kNoShadowBone) {
        Matrix boneWorld;
        if (GetBoneWorldMatrix(m_shadowBone, boneWorld, 1)) {
            // The point of the vertical line through the centre nearest to the bone.
            const Vec3 down{0.0f, -1.0f, 0.0f};
            const Vec3 d = boneWorld.Row(3) - centre;
            const float along = d.x * down.x + d.y * down.y + d.z * down.z;
            // For example, a centre at y = 1 and a bone at y = 3 give d.y = 2 and along = -2,
            // which moves the centre to y = 3 directly above its old x and z.
            centre = centre + down * along;
        }
    }
    const float at[3] = {centre.x, centre.y, centre.z};
    // With m_extentsOff, the stored x and z extents replace the bound's, and y always comes from
    // the bound.
    const float extents[3] = {m_extentsOff ? m_decalExtents[0] : half.x, half.y,
                              m_extentsOff ? m_decalExtents[1] : half.z};
    m_decal->SetPlacement(at, extents);
}

// --- mesh changes and copies ----------------------------------------------------------------------

template <typename Change>
bool ModelSkeletal::ChangeSkeletalMesh(Change change) {
    // A plain model changes its mesh without any track handling.
    if (PlainMode()) return change();
    // Update is switched off before the old mesh can go, so the scene update does not pose a mesh
    // in mid-change.
    m_updateEnabled.store(0, std::memory_order_release);
    // The tracks play data the old mesh may free with itself.
    RunUnderOwnerLock([this] { ReleaseAnimationTracks(); });
    const bool changed = change();
    // Rebuilt for whichever mesh is in place now, under the lock the scene's update holds (as
    // the socket tracks are); a cleared model only marks them for later.
    m_tracksStale.store(1, std::memory_order_release);
    RunUnderOwnerLock([this] { RebuildAnimationTracks(); });
    return changed;
}

bool ModelSkeletal::ChangeMeshData(const char* name, MeshData* data) {
    return ChangeSkeletalMesh([&] { return Model::ChangeMeshData(name, data); });
}

bool ModelSkeletal::ChangeMeshFromMemory(const char* name, const void* image, std::size_t size) {
    return ChangeSkeletalMesh([&] { return Model::ChangeMeshFromMemory(name, image, size); });
}

bool ModelSkeletal::ChangeMeshFile(const char* name) {
    return ChangeSkeletalMesh([&] { return Model::ChangeMeshFile(name); });
}

void ModelSkeletal::CopyFrom(ModelBase* other) {
    // Null, self, or a model sharing the same mesh is ignored. Otherwise the tracks are released
    // before the copy and rebuilt for the copied mesh.
    if (!other || other == this || other->GetMesh() == GetMesh()) return;
    ReleaseAnimationTracks();
    Model::CopyFrom(other);
    RebuildAnimationTracks();
}

bool ModelSkeletal::GetSocketMatrix(int socket, Matrix& out) {
    // Fails only when the base socket lookup fails. A missing bone leaves the base matrix as it
    // is.
    if (!Model::GetSocketMatrix(socket, out)) return false;
    MeshSkeletal* mesh = GetSkeletalMesh();
    const MeshSocket* record = GetSocketData(socket);
    // A socket tied to a bone follows the bone's current pose.
    Matrix bone;
    if (mesh && record && record->boneIndex >= 0 && mesh->GetBoneMatrix(std::uint32_t(record->boneIndex), bone)) {
        // Copied so the product is not written into one of its own inputs.
        const Matrix toBone = out;
        MatrixMultiplyFast(toBone, bone, out);
    }
    return true;
}

bool ModelSkeletal::NeedsNormalize(int i) {
    MeshSkeletal* mesh = GetSkeletalMesh();
    // A mesh that scales its bones always needs normals renormalized.
    return Model::NeedsNormalize(i) || (mesh && mesh->ScalesBones());
}

// Runs after the skeleton is posed in Update. The shadow and the bound objects read the new pose
// before the sequence steps on to its next item.
void ModelSkeletal::UpdateModel() {
    if (!GetSkeletalMesh()) {
        Model::UpdateModel();
        return;
    }
    PlaceSkeletalShadow();
    for (TrackSampled* track : m_socketTracks)
        if (track) track->Advance();
    PlaceBoundObjects();
    AdvanceSequence();
    UpdateNameLabel();
}

}  // namespace quor::world
