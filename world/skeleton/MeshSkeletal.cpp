/*
 * A skeletal mesh built from skeletal mesh parts (MeshSkelSegment), all driven by one playback
 * state, m_state, that the parts share. LoadMeshFile, LoadMeshFromMemory and SetMeshData each go
 * through AddSegment and AddMesh. The first part attaches its animation file through
 * LoadActionFile, which builds bind poses, records per-key bounds by posing and skinning to one
 * side, and poses the figure at its first key. Each step, UpdateSkeletal advances m_state, refills
 * every part's bone palette and marks its pose changed; the mesh bounds are then republished as
 * the clip-key box merged with the drawn pose's box. Requests of any kind other than kSkeletal go
 * to MeshBase, and most skeletal ones take Lock() and forward to m_state.
 */
#include "world/skeleton/MeshSkeletal.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/mesh/MeshDataMgr.h"
#include "world/mesh/MeshSocket.h"
#include "world/mesh/MeshVertexData.h"
#include "world/mesh/SkeletalMakers.h"
#include "world/skeleton/MeshSkelSegment.h"
#include "world/skeleton/MeshSkeletalData.h"
#include "world/skeleton/SkelAnimsData.h"

namespace quor {

namespace {
using Guard = std::lock_guard<win32::CriticalSection>;
// Start time that LoadActionFile hands to SetCurrentChannel when a file first poses the figure.
constexpr float kNoStart = -1.0f;
// Transit type that PlayAnimation passes on with a transit time of -1 and speed 1.
constexpr std::uint32_t kDefaultTransit = 16;

// Skeletal models make their meshes through the mesh floor's maker.
[[maybe_unused]] const bool g_makerRegistered = [] {
    // Runs once, during static initialisation, so the skeletal maker slot builds a MeshSkeletal
    // before any skeletal model asks for a mesh.
    SkeletalMeshMakers().mesh = []() -> MeshBase* { return NewObject<MeshSkeletal>(); };
    return true;
}();
}  // namespace

MeshSkeletal::MeshSkeletal(d3d9::IDirect3DDevice9* device) : Mesh(device) {}

// Tears down in the same order as Destroy, under the mesh lock.
MeshSkeletal::~MeshSkeletal() {
    Guard lock(Lock());
    m_state.ClearAnimationState();
    m_bindMatrices.clear();
    Clear();
}

void MeshSkeletal::Destroy() {
    {
        // The playback goes first: it reads the skeleton of the parts.
        Guard lock(Lock());
        m_state.ClearAnimationState();
        m_bindMatrices.clear();
        Clear();
    }
    // The destructor takes the lock again, so the guard's scope above closes before the object is
    // deleted.
    delete this;
}

// ---- loading ------------------------------------------------------------------------------------

bool MeshSkeletal::LoadMeshFile(const char* fileName) {
    if (!fileName) return false;
    // Loading leaves the mesh not ready; AddSegment sets it ready again on every path, including a
    // null or refused result from the cache.
    SetReady(false);
    return AddSegment(world::MeshDataMgr::GetInstance().Load(fileName, world::MeshDataMgr::kSkeletal));
}

bool MeshSkeletal::LoadMeshFromMemory(const char* name, const void* data, std::size_t size) {
    if (!name || !data) return false;
    SetReady(false);
    return AddSegment(world::MeshDataMgr::GetInstance().LoadFromMemory(name, data, size, world::MeshDataMgr::kSkeletal));
}

bool MeshSkeletal::SetMeshData(MeshData* data) {
    SetReady(false);
    return AddSegment(data);
}

// Takes over one cache reference to data. When the data is not skeletal or no segment can be made,
// it releases that reference. A null pointer only ends the loading state. The lock is held only
// once a segment exists, while it is appended, built and possibly removed again.
bool MeshSkeletal::AddSegment(MeshData* data) {
    if (!data) {
        SetReady(true);
        return false;
    }
    // Non-skeletal mesh data is refused here, so every part this class appends is a
    // MeshSkelSegment, which the static_casts elsewhere rely on.
    if (!dynamic_cast<MeshSkeletalData*>(data)) {
        LogError("Mesh file %s is not a skeletal mesh!", data->NameText());
        world::MeshDataMgr::GetInstance().Release(data);
        SetReady(true);
        return false;
    }
    MeshSkelSegment* segment = NewObject<MeshSkelSegment>(data);
    if (!segment) {
        world::MeshDataMgr::GetInstance().Release(data);
        SetReady(true);
        return false;
    }
    Guard lock(Lock());
    segment->SetOwner(this, &m_state);
    AppendPart(segment);
    LogInfo("MeshSkeletal load: m_seg_idx = %d", CurrentPart());
    const bool added = AddMesh();
    // A refused part leaves nothing behind: its sub-meshes, draw entries and data reference go.
    if (!added) RemoveLastPart();
    SetReady(true);
    return added;
}

// Takes no lock, so callers hold Lock(). Returns null when CurrentPart is negative or past the
// part list.
MeshSkelSegment* MeshSkeletal::CurrentSkelPart() {
    const auto& parts = Parts();
    const int i = CurrentPart();
    return i >= 0 && std::size_t(i) < parts.size() ? static_cast<MeshSkelSegment*>(parts[std::size_t(i)]) : nullptr;
}

MeshSkelSegment* MeshSkeletal::SkelPart(std::uint32_t i) {
    Guard lock(Lock());
    return i < Parts().size() ? static_cast<MeshSkelSegment*>(Parts()[i]) : nullptr;
}

// Builds the newest part. A part after the first must name the same first animation set as part 0,
// compared case-insensitively: "Hero.ani" and "hero.ANI" match, while a different name refuses the
// part. The first part loads that set's action file into slot 0 and resolves the sockets. A later
// part only takes the current pose.
bool MeshSkeletal::AddMesh() {
    MeshSkelSegment* segment = CurrentSkelPart();
    MeshSkeletalData* skeleton = segment ? segment->Skeleton() : nullptr;
    if (!skeleton) return false;
    const bool first = CurrentPart() == 0;
    if (!first) {
        const MeshSkeletalData* main = static_cast<MeshSkelSegment*>(Parts()[0])->Skeleton();
        // A skeleton without animation sets compares as an empty name, so two parts that both lack
        // sets match.
        const std::string mainFile = main && !main->animationSets.empty() ? main->animationSets[0].name : "";
        const std::string newFile = skeleton->animationSets.empty() ? "" : skeleton->animationSets[0].name;
        if (strcasecmp(mainFile.c_str(), newFile.c_str()) != 0) {
            LogError("Adding mesh file %s with a different skeletal animation file %s!", skeleton->NameText(),
                     newFile.c_str());
            return false;
        }
    }
    if (!BuildCurrentPart()) return false;
    if (first) {
        // The set tables are written only while this mesh is the data's only user.
        world::MeshDataMgr::GetInstance().RunIfSoleUser(skeleton, [&] { skeleton->SetAnimationSetCount(1); });
        const std::string action = skeleton->animationSets.empty() ? "" : skeleton->animationSets[0].name;
        // The action file's result is kept; the part is accepted whatever the load returned.
        m_actionResult = LoadActionFile(action.c_str(), 0, 0);
        // The once-flag sits on the shared skeletal data, so socket links are resolved once per
        // data, by whichever mesh adds it first.
        std::call_once(skeleton->socketsResolved, [&] { ResolveSockets(*skeleton); });
    } else {
        // A later part joins a figure that may already be posed, so its palette is filled from the
        // current state at once.
        segment->FillSkinningMatrices(m_state);
        if (!HardwareSkinned()) segment->SkinFromLod();
        // Without animation data on the current channel, a later part is accepted without a
        // hardware skinning refresh.
        if (!m_state.Data(m_state.CurrentChannel().dataIndex)) return true;
    }
    // Hardware skinning is only considered when there is animation data and the skeleton fits the
    // hardware palette limit.
    if (m_state.Data(m_state.CurrentChannel().dataIndex) && skeleton->boneCount <= kMaxHardwareBones)
        RefreshHardwareSkinning();
    return true;
}

// Links the sockets to their bones, then gives each socket that names an animation the global
// index of that animation, or 0xFFFF. A start time past the clip's length is reset to 0: a socket
// starting at 1500 ms on a 1200 ms clip starts at 0. A clip that cannot be resolved counts as
// length 0, so any positive start time is reset.
void MeshSkeletal::ResolveSockets(MeshSkeletalData& skeleton) {
    skeleton.LinkSocketsToBones();
    for (auto& socket : skeleton.sockets) {
        socket->animationIndex = 0xFFFF;
        if (socket->animationName[0] == 0) continue;
        // The socket's name field is fixed-size and may lack a terminator. Copying it into a
        // zeroed buffer one byte longer gives FindAnimation a terminated string.
        char name[MeshSocket::kNameSize + 1] = {};
        std::memcpy(name, socket->animationName, MeshSocket::kNameSize);
        const std::int16_t found = m_state.FindAnimation(name);
        if (found < 0) {
            LogError("Socket %.32s is linked to animation %s, but no animation named %s exist!", socket->name, name,
                     name);
            continue;
        }
        socket->animationIndex = std::uint16_t(found);
        std::uint16_t data = 0, animation = 0;
        const SkelAnimation* anim = nullptr;
        if (m_state.ResolveAnimation(std::uint16_t(found), data, animation) && m_state.Data(data))
            anim = m_state.Data(data)->GetAnimation(animation);
        const float length = anim ? float(anim->GetLength()) : 0.0f;
        if (socket->startTime > length) {
            LogError("Socket %.32s is linked to animation %s, starting at time %f ms, but its time length is only "
                     "%f ms!",
                     socket->name, name, double(socket->startTime), double(length));
            socket->startTime = 0.0f;
        }
    }
}

// Turns an animation file path into its body-split ini name. Tracing "c:\anims\hero.ani": the
// drive is dropped, leaving "\anims\hero.ani". The extension after the last slash is cut, and the
// result is "\anims\hero.ini".
std::string MeshSkeletal::BodySplitName(const char* animationFile) {
    std::string path = animationFile ? animationFile : "";
    // The drive ("c:") is not carried into the name.
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "a.b/c" becomes "a.b/c.ini". A name
    // without an extension just gains ".ini".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    char buffer[520];
    // snprintf truncates a path longer than the buffer rather than overrunning it.
    std::snprintf(buffer, sizeof buffer, "%s%s.ini",
                  slash == std::string::npos ? "" : path.substr(0, slash + 1).c_str(),
                  slash == std::string::npos ? path.c_str() : path.substr(slash + 1).c_str());
    return buffer;
}

// Takes no lock; it refills every part's palette from m_state.
void MeshSkeletal::FillAllSkinningMatrices() {
    for (MeshSegment* part : Parts()) static_cast<MeshSkelSegment*>(part)->FillSkinningMatrices(m_state);
}

// For every animation of the file in the slot and every key, poses the skeleton into local
// matrices and skins the current part into a local array. The box and radius come from the skinned
// points. out gets one vector per animation, sized to its key count. A key whose pose or skin
// fails keeps a default Bounds. Returns false without a file in the slot or a current part.
bool MeshSkeletal::ComputeFileBounds(std::uint16_t slot, std::vector<std::vector<Bounds>>& out) {
    const SkelAnimsData* file = m_state.Data(slot);
    const MeshSkelSegment* segment = CurrentSkelPart();
    if (!file || !segment) return false;
    // Posed and skinned to one side: the figure goes on showing what it plays.
    std::vector<TransformKey> pose;
    std::vector<Matrix> matrices(m_state.BoneCount());
    std::vector<Vec3> skinned;
    out.assign(file->GetAnimationCount(), {});
    for (std::uint16_t i = 0; i < file->GetAnimationCount(); ++i) {
        const SkelAnimation* anim = file->GetAnimation(i);
        const std::uint16_t keys = anim ? anim->GetKeyCount() : 0;
        out[i].resize(keys);
        for (std::uint16_t k = 0; k < keys; ++k) {
            if (!m_state.PoseAside(slot, i, k, pose, matrices.data()) ||
                !segment->SkinAside(matrices.data(), std::uint32_t(matrices.size()), skinned) || skinned.empty())
                continue;
            Bounds& b = out[i][k];
            b.SetBoxFromPoints(skinned.data(), std::uint32_t(skinned.size()));
            b.SetRadiusFromPoints(skinned.data(), std::uint32_t(skinned.size()));
        }
    }
    return true;
}

// Returns 1 when this name is already attached. Otherwise it returns the attach result: 0 for not
// found or bad format, and -2 for a version mismatch. It returns 2 when this call wrote fresh
// per-key bounds into the shared skeleton. A negative slot means the next free slot, FileCount.
int MeshSkeletal::LoadActionFile(const char* fileName, std::int16_t slot, std::uint8_t rebuildFlag) {
    Guard lock(Lock());
    const std::string name = fileName ? fileName : "";
    if (m_actionFiles.count(name)) return 1;
    MeshSkelSegment* segment = CurrentSkelPart();
    MeshSkeletalData* skeleton = segment ? segment->Skeleton() : nullptr;
    if (!skeleton) return 0;
    world::MeshDataMgr& cache = world::MeshDataMgr::GetInstance();
    // Shared tables are only rebuilt on request or when this mesh holds the only reference to the
    // skeletal data.
    const bool rebuild = rebuildFlag != 0 || skeleton->RefCount() == 1;
    if (slot < 0) slot = std::int16_t(m_state.FileCount());
    // The root bone's name is handed on as the pivot, capped at the fixed bone-name size because
    // the field may lack a terminator. With no root bone, null is passed.
    const char* pivot = skeleton->rootBone == MeshSkeletalData::kNoBone ? nullptr : skeleton->GetBoneName(skeleton->rootBone);
    std::string pivotName = pivot ? std::string(pivot, strnlen(pivot, MeshSkeletalData::kBoneNameSize)) : "";
    int r = m_state.AttachAnimationFile(name.c_str(), skeleton->version, slot, pivot ? pivotName.c_str() : nullptr);
    // Skeletons older than kBindPoseVersion get their bind pose from the attached file. The file's
    // matrices are only used when their count equals the bone count; otherwise MakeBindPose
    // receives null.
    if (skeleton->version < kBindPoseVersion && rebuild) {
        const SkelAnimsData* file = r > 0 ? m_state.Data(std::uint16_t(slot)) : nullptr;
        const Matrix* given = file && file->GetBindMatrices() && file->GetBindMatrixCount() == skeleton->boneCount
                                  ? file->GetBindMatrices()
                                  : nullptr;
        // Built aside, taken in only while nobody else can have been handed the data.
        auto pose = MeshSkeletalData::MakeBindPose(skeleton->boneCount, given);
        cache.RunIfSoleUser(skeleton, [&] { skeleton->bindMatrices.swap(pose); });
    }
    // The skeleton is set once: set again, it would start every pose over under a figure that
    // plays, stands on a clip's last key or was stopped.
    if (!m_state.HasSkeleton(skeleton->parents, skeleton->boneNames.data(), skeleton->boneCount))
        m_state.SetSkeleton(skeleton->parents, skeleton->boneNames.data(), skeleton->boneCount);
    m_state.LoadBodySplit(BodySplitName(name.c_str()).c_str());
    // Bones without a bind matrix keep the identity in this mesh's copy.
    m_bindMatrices.assign(skeleton->boneCount, MatrixIdentity());
    for (std::uint16_t b = 0; b < skeleton->boneCount; ++b) {
        if (const Matrix* m = skeleton->GetBindMatrix(b)) m_bindMatrices[b] = *m;
    }
    if (r <= 0) {
        // Only a figure without a file shows its rest pose; one that has files keeps its pose.
        if (m_state.FileCount() == 0) segment->ResetSkinnedVertices();
        if (r == 0) LogWarning("Action file %s not found, or a bad-formatted file!", name.c_str());
        if (r == -2) LogWarning("Old version file %s can't match new version file %s! ", skeleton->NameText(), name.c_str());
        return r;
    }
    // Only a file that attached counts as attached: a failure may be retried.
    m_actionFiles.insert(name);
    // Reached only for a file that attached (r > 0).
    m_state.BindAnimationData(std::uint16_t(slot));
    // The figure's first file poses it at the first key of its first clip; a later file only
    // joins what it plays.
    const bool firstPose = m_state.CurrentChannel().animation == SkelAnimState::kNone && slot == 0;
    // Per-key bounds of the set are recomputed when the stored content hash differs from the
    // file's, when the file has pivot tracks, or when the set holds no animation records. The work
    // is done outside RunIfSoleUser and written only if this mesh is still the sole user.
    if (rebuild) {
        const SkelAnimsData* file = m_state.Data(std::uint16_t(slot));
        const std::uint32_t set = std::uint32_t(slot);
        bool stale = false, empty = true;
        cache.RunIfSoleUser(skeleton, [&] {
            skeleton->SetAnimationSetCount(set + 1);
            stale = skeleton->GetContentHash(set) != file->contentHash || file->hasPivotTracks;
            empty = skeleton->animationSets[set].animations.empty();
        });
        if (stale || empty) {
            std::vector<std::vector<Bounds>> bounds;
            if (ComputeFileBounds(std::uint16_t(slot), bounds)) {
                const bool swapped = cache.RunIfSoleUser(skeleton, [&] {
                    skeleton->ClearAnimationBounds(set);
                    skeleton->SetContentHash(set, file->contentHash);
                    skeleton->SetAnimationCount(std::uint32_t(bounds.size()), set);
                    for (std::uint32_t i = 0; i < bounds.size(); ++i) {
                        skeleton->SetFrameCount(std::uint16_t(bounds[i].size()), i, set);
                        for (std::uint32_t k = 0; k < bounds[i].size(); ++k) skeleton->SetFrameBound(k, i, set, bounds[i][k]);
                        skeleton->FinishFrameBounds(i, set);
                    }
                });
                // r becomes 2 only when the bounds were actually written.
                if (swapped) r = 2;
            }
        }
    }
    if (!firstPose) return r;
    // Poses the first clip at key 0, fills the palette and picks the skinning path. In software,
    // the skinned arrays are reset and the pose is marked changed so that the next Update skins
    // it. The current animation is then cleared, leaving the key-0 pose in the palette.
    m_state.SetCurrentChannel(0, 0, kNoStart);
    m_state.PoseCurrentAtKey(0);
    segment->FillSkinningMatrices(m_state);
    if (skeleton->boneCount <= kMaxHardwareBones && m_state.Data(m_state.CurrentChannel().dataIndex))
        RefreshHardwareSkinning();
    if (!HardwareSkinned()) {
        segment->ResetSkinnedVertices();
        segment->MarkPoseChanged();
    }
    m_state.ClearCurrentAnimation();
    return r;
}

// Hardware skinning follows the renderer's setting; when it already matches, the vertex buffers
// are not rebuilt.
void MeshSkeletal::RefreshHardwareSkinning() {
    Guard lock(Lock());
    render::IRenderer* renderer = Interfaces().renderer;
    const bool on = renderer && renderer->IsHardwareSkinning();
    if (on == HardwareSkinned()) return;
    // The stream format follows the switch: 68-byte skin vertices or positions and normals.
    SetHardwareSkinned(on);
    RebuildVertexBuffers();
}

// Locks both meshes with scoped_lock, which takes the two locks without deadlocking against a call
// in the other order. Skeletons match when their bone counts are equal and their parent bytes are
// equal bone for bone; bone names are not compared. A mesh without parts never matches.
bool MeshSkeletal::IsSkeletonCompatible(MeshSkeletal* other) {
    if (!other) return false;
    std::scoped_lock lock(Lock(), other->Lock());
    const MeshSkeletalData* a = Parts().empty() ? nullptr : static_cast<MeshSkelSegment*>(Parts()[0])->Skeleton();
    const MeshSkeletalData* b =
        other->Parts().empty() ? nullptr : static_cast<MeshSkelSegment*>(other->Parts()[0])->Skeleton();
    if (!a || !b || a->boneCount != b->boneCount) return false;
    return std::memcmp(a->parents, b->parents, a->boneCount) == 0;
}

// With hardware skinning, each draw entry first updates its sub-mesh's skinning technique for pass
// 0, then the base preparation runs.
bool MeshSkeletal::PrepareRender(const MeshDrawEntry& entry, const Matrix& world) {
    if (HardwareSkinned() && entry.subMesh && entry.subMesh->Segment()) {
        auto* segment = static_cast<MeshSkelSegment*>(entry.subMesh->Segment());
        segment->UpdateHardwareSkinShader(entry.subMesh->Index(), world, 0);
    }
    return MeshBase::PrepareRender(entry, world);
}

// m_state is only advanced and the palettes refilled when this mesh has at most one reference or
// SharedTick is 0; otherwise this call leaves them as they are. After a play request, m_playFlag
// makes UpdateBounds rebuild the clip-key box and clears both play fields. A plain new pose only
// republishes. Always returns false.
bool MeshSkeletal::UpdateSkeletal(bool computePose, bool transformChanged) {
    Guard lock(Lock());
    bool posed = false;
    if (GetRefCount() <= 1 || SharedTick() == 0) {
        m_state.UpdateSkeletalAnimation(computePose);
        if (computePose) {
            for (MeshSegment* part : Parts()) {
                auto* segment = static_cast<MeshSkelSegment*>(part);
                segment->FillSkinningMatrices(m_state);
                segment->MarkPoseChanged();
            }
            posed = true;
        }
    }
    MeshBase::UpdateAnimation(transformChanged);
    if (m_playFlag) {
        UpdateBounds();
        m_playFlag = 0;
        m_playState = 0;
    } else if (posed) {
        PublishPoseBounds();
    }
    return false;
}

// Does nothing unless the state owes a pose; otherwise it does the same palette fill and marking
// as UpdateSkeletal.
void MeshSkeletal::CatchUpPose() {
    Guard lock(Lock());
    if (!m_state.PoseOwed()) return;
    m_state.CatchUpPose();
    for (MeshSegment* part : Parts()) {
        auto* segment = static_cast<MeshSkelSegment*>(part);
        segment->FillSkinningMatrices(m_state);
        segment->MarkPoseChanged();
    }
    PublishPoseBounds();
}

// With no clip on the current channel, the base bounds become the clip bounds. Otherwise the box
// is the union, over the current channel, the split channel when active, and every part, of every
// key's stored bounds.
void MeshSkeletal::UpdateBounds() {
    Guard lock(Lock());
    const AnimationChannel& c = m_state.CurrentChannel();
    if (c.animation == SkelAnimState::kNone) {
        MeshBase::UpdateBounds();
        m_clipBounds = GetMeshBounds();
        m_clipBoundsSet = true;
        PublishPoseBounds();
        return;
    }
    bool any = false;
    Vec3 lo, hi;
    // While the body is split, the lower body plays a clip of its own: the bound covers the
    // keys of both clips, or a striding lower body could be culled.
    const AnimationChannel* channels[2] = {&c, m_state.SplitActive() ? &m_state.SplitChannel() : nullptr};
    for (const AnimationChannel* channel : channels) {
        if (!channel || channel->animation == SkelAnimState::kNone) continue;
        const std::uint16_t keys = m_state.KeyCountOf(*channel);
        for (MeshSegment* part : Parts()) {
            const MeshSkeletalData* skeleton = static_cast<MeshSkelSegment*>(part)->Skeleton();
            if (!skeleton) continue;
            // A clip reporting no keys still reads key 0, so it contributes a box.
            for (std::uint16_t k = 0; k < std::max<std::uint16_t>(keys, 1); ++k) {
                const Bounds& b = skeleton->GetAnimationBounds(k, channel->animation, channel->dataIndex);
                const Vec3 bl = b.centre - b.half, bh = b.centre + b.half;
                if (!any) lo = bl, hi = bh, any = true;
                lo.x = std::min(lo.x, bl.x), lo.y = std::min(lo.y, bl.y), lo.z = std::min(lo.z, bl.z);
                hi.x = std::max(hi.x, bh.x), hi.y = std::max(hi.y, bh.y), hi.z = std::max(hi.z, bh.z);
            }
        }
    }
    // When nothing contributed, the old clip bounds stand.
    if (!any) {
        PublishPoseBounds();
        return;
    }
    m_clipBounds.SetBoxFromMinMax(lo, hi);
    // The radius is the length of the half extents: half (1, 2, 2) gives 3, the sphere about the
    // centre that holds the box.
    m_clipBounds.radius = Vec3Length(m_clipBounds.half);
    m_clipBoundsSet = true;
    PublishPoseBounds();
}

// ---- kind-selected requests ---------------------------------------------------------------------

bool MeshSkeletal::HasAnimation(int kind) {
    // Every kind-selected request follows this pattern: any kind other than kSkeletal goes to
    // MeshBase. Here a skeletal animation exists when the current channel's data slot holds a
    // file.
    if (kind != kSkeletal) return MeshBase::HasAnimation(kind);
    Guard lock(Lock());
    return m_state.Data(m_state.CurrentChannel().dataIndex) != nullptr;
}

int MeshSkeletal::GetAnimationCount(int kind) {
    if (kind != kSkeletal) return MeshBase::GetAnimationCount(kind);
    Guard lock(Lock());
    return m_state.GetAnimationCount();
}

int MeshSkeletal::GetCurrentAnimation(int kind) {
    if (kind != kSkeletal) return MeshBase::GetCurrentAnimation(kind);
    Guard lock(Lock());
    return m_state.GetCurrentAnimation();
}

bool MeshSkeletal::PlayAnimation(int index, int kind, float startTime, bool loop, std::uint32_t flags) {
    if (kind != kSkeletal) return MeshBase::PlayAnimation(index, kind, startTime, loop, flags);
    // Bit 0 is the loop flag and bit 1 comes from flags; other bits of flags are dropped. loop
    // false with flags 3 gives 2.
    const std::uint8_t loopFlags = std::uint8_t((loop ? 1 : 0) | (flags & 2u));
    return PlaySkeletalAnimation(std::uint16_t(index), -1.0f, kDefaultTransit, startTime, loopFlags, 1.0f);
}

void MeshSkeletal::StopAnimation(int kind) {
    if (kind != kSkeletal) return MeshBase::StopAnimation(kind);
    Guard lock(Lock());
    // Only the current channel's clock stops; layers and the split channel are not touched here.
    m_state.MutableCurrentChannel().clock.playing = 0;
}

bool MeshSkeletal::IsAnimationPlaying(int kind) {
    if (kind != kSkeletal) return MeshBase::IsAnimationPlaying(kind);
    return IsSkeletalAnimationPlaying(SkelAnimState::kNone);
}

bool MeshSkeletal::IsSkeletalAnimationPlaying(std::uint16_t index) {
    Guard lock(Lock());
    // With layers and a specific index, that animation is asked about. kNone, or no layers, means
    // the current channel's clock.
    if (!m_state.Layers().empty() && index < SkelAnimState::kNone) return m_state.IsAnimationPlaying(index);
    return m_state.CurrentChannel().clock.playing != 0;
}

bool MeshSkeletal::SetAnimationTime(float time, int kind) {
    if (kind != kSkeletal) return MeshBase::SetAnimationTime(time, kind);
    SetSkeletalAnimationTime(time, SkelAnimState::kNone);
    return true;
}

void MeshSkeletal::SetSkeletalAnimationTime(float time, std::uint16_t index) {
    Guard lock(Lock());
    m_state.SetAnimationTime(time, index);
}

float MeshSkeletal::GetAnimationTime(int kind) {
    if (kind != kSkeletal) return MeshBase::GetAnimationTime(kind);
    Guard lock(Lock());
    return m_state.GetAnimationTime();
}

void MeshSkeletal::SetAnimationSpeed(float speed, int kind) {
    if (kind != kSkeletal) return MeshBase::SetAnimationSpeed(speed, kind);
    Guard lock(Lock());
    m_state.SetAnimationSpeed(speed);
}

float MeshSkeletal::GetAnimationSpeed(int kind) {
    if (kind != kSkeletal) return MeshBase::GetAnimationSpeed(kind);
    Guard lock(Lock());
    return m_state.CurrentChannel().clock.speed;
}

void MeshSkeletal::SetAnimationReverse(bool reverse, int kind) {
    // Skeletal animations are not reversed through this call.
    if (kind != kSkeletal) MeshBase::SetAnimationReverse(reverse, kind);
}

bool MeshSkeletal::IsAnimationReverse(int kind) {
    if (kind != kSkeletal) return MeshBase::IsAnimationReverse(kind);
    Guard lock(Lock());
    return m_state.CurrentChannel().clock.reverse != 0;
}

void MeshSkeletal::SetAnimationLoop(bool loop, int kind) {
    if (kind != kSkeletal) return MeshBase::SetAnimationLoop(loop, kind);
    Guard lock(Lock());
    m_state.SetAnimationLoop(loop);
}

bool MeshSkeletal::IsAnimationLoop(int kind) {
    if (kind != kSkeletal) return MeshBase::IsAnimationLoop(kind);
    Guard lock(Lock());
    return m_state.IsAnimationLoop();
}

float MeshSkeletal::GetAnimationLength(int kind) {
    if (kind != kSkeletal) return MeshBase::GetAnimationLength(kind);
    Guard lock(Lock());
    return m_state.GetAnimationLength();
}

bool MeshSkeletal::IsAnimationFinished(int kind) {
    if (kind != kSkeletal) return MeshBase::IsAnimationFinished(kind);
    return IsSkeletalAnimationFinished(SkelAnimState::kNone);
}

bool MeshSkeletal::IsSkeletalAnimationFinished(std::uint16_t index) {
    Guard lock(Lock());
    if (!m_state.Layers().empty() && index < SkelAnimState::kNone) return m_state.IsAnimationFinished(index);
    return m_state.CurrentChannel().clock.HasEnded();
}

// m_playFlag is set even if the state refuses, so the next UpdateSkeletal rebuilds the clip-key
// bounds.
bool MeshSkeletal::PlaySkeletalAnimation(std::uint16_t global, float transitTime, std::uint32_t transitType,
                                         float startTime, std::uint8_t loopFlags, float speed) {
    Guard lock(Lock());
    m_playState = 0;
    m_playFlag = 1;
    return m_state.PlaySkeletalAnimation(global, transitTime, transitType, startTime, loopFlags, speed);
}

bool MeshSkeletal::PlaySplitAnimation(std::uint8_t enable, std::uint16_t global, float startTime,
                                      std::uint8_t loopFlags, float speed) {
    Guard lock(Lock());
    const bool played = m_state.PlaySplitAnimation(enable, global, startTime, loopFlags, speed);
    // The bound takes in (or lets go of) the split clip's keys at the next step.
    m_playFlag = 1;
    return played;
}

void MeshSkeletal::SetSplitBoneMatrix(const float matrix[16]) {
    Guard lock(Lock());
    m_state.SetSplitBoneMatrix(matrix);
}

// ---- forwarders ----------------------------------------------------------------------------------

int MeshSkeletal::FindAnimation(const char* name) {
    // A null name gives -1 without taking the lock.
    if (!name) return -1;
    Guard lock(Lock());
    return m_state.FindAnimation(name);
}

int MeshSkeletal::FindGroup(const char* name) {
    if (!name) return -1;
    Guard lock(Lock());
    return m_state.FindGroup(name);
}

bool MeshSkeletal::PlayAnimationGroup(std::uint16_t group, float transitTime, std::uint32_t transitType, float speed) {
    Guard lock(Lock());
    m_playState = 0;
    m_playFlag = 1;
    return m_state.PlayAnimationGroup(group, transitTime, transitType, speed);
}

bool MeshSkeletal::PlayGroupMembers(const AnimationGroupMember* members, std::uint32_t count, float transitTime,
                                    std::uint32_t transitType, float speed) {
    Guard lock(Lock());
    m_playState = 0;
    m_playFlag = 1;
    return m_state.PlayGroupMembers(members, count, transitTime, transitType, speed);
}

// from and to are indices local to the current channel's file; false without a file.
bool MeshSkeletal::GetTransition(std::uint16_t from, std::uint16_t to, std::uint16_t* type, float* time,
                                 std::uint8_t* enabled) {
    Guard lock(Lock());
    const SkelAnimsData* file = m_state.Data(m_state.CurrentChannel().dataIndex);
    return file && file->GetTransition(from, to, type, time, enabled);
}

std::string MeshSkeletal::GetAnimationName(std::uint16_t global) {
    Guard lock(Lock());
    std::uint16_t data = 0, animation = 0;
    if (!m_state.ResolveAnimation(global, data, animation) || !m_state.Data(data)) return {};
    const SkelAnimation* anim = m_state.Data(data)->GetAnimation(animation);
    // The animation name field is fixed-size and may lack a terminator, so its length is capped.
    return anim ? std::string(anim->name, strnlen(anim->name, sizeof anim->name)) : std::string();
}

// On false, event is left unchanged.
bool MeshSkeletal::PopEvent(std::string& event) {
    Guard lock(Lock());
    const char* text = m_state.PopEvent();
    if (!text) return false;
    event = text;
    return true;
}

bool MeshSkeletal::GetQueuedEvent(std::size_t i, std::string& event) {
    Guard lock(Lock());
    const char* text = m_state.QueuedEvent(i);
    if (!text) return false;
    event = text;
    return true;
}

std::size_t MeshSkeletal::GetQueuedEventCount() {
    Guard lock(Lock());
    return m_state.QueuedEvents();
}

// For a positive or zero time, the key at that time gives the bounds, or the static frame when
// there is no key.
Bounds MeshSkeletal::GetAnimationFrameBounds(float time) {
    Guard lock(Lock());
    Bounds pose;
    // Now: the box of the pose drawn, whatever mixes it (fades, layers, the split).
    if (time < 0.0f && PoseBounds(pose)) return pose;
    const std::uint16_t key = m_state.CurrentKeyAt(time);
    return GetFrameBounds(key == SkelAnimState::kNone ? MeshSegment::kStaticFrame : key);
}

Bounds MeshSkeletal::GetAnimationSubMeshBounds(std::uint32_t subMesh, float time) {
    Guard lock(Lock());
    // A negative time asks for the sub-mesh box in the pose the palette holds.
    if (time < 0.0f) return GetSubMeshFrameBounds(subMesh, MeshSegment::kCurrentFrame);
    const std::uint16_t key = m_state.CurrentKeyAt(time);
    return GetSubMeshFrameBounds(subMesh, key == SkelAnimState::kNone ? MeshSegment::kStaticFrame : key);
}

// Takes no lock, so callers hold Lock(). Unions the whole-pose box of every part that has
// vertices, and returns false when no part does.
bool MeshSkeletal::PoseBounds(Bounds& out) {
    bool any = false;
    Vec3 lo, hi;
    for (MeshSegment* part : Parts()) {
        Bounds b;
        if (!static_cast<MeshSkelSegment*>(part)->PoseBound(-1, b)) continue;
        const Vec3 bl = b.centre - b.half, bh = b.centre + b.half;
        if (!any) lo = bl, hi = bh, any = true;
        lo.x = std::min(lo.x, bl.x), lo.y = std::min(lo.y, bl.y), lo.z = std::min(lo.z, bl.z);
        hi.x = std::max(hi.x, bh.x), hi.y = std::max(hi.y, bh.y), hi.z = std::max(hi.z, bh.z);
    }
    if (!any) return false;
    out.SetBoxFromMinMax(lo, hi);
    out.radius = Vec3Length(out.half);
    return true;
}

// Publishes the clip-key box merged with the current pose box; without a pose, the clip box alone.
// A clip x range of [-1, 1] with a pose x range of [-0.5, 1.4] publishes [-1, 1.4].
void MeshSkeletal::PublishPoseBounds() {
    if (!m_clipBoundsSet) {
        // Until a clip plays, the files' own bounds.
        m_clipBounds = GetMeshBounds();
        m_clipBoundsSet = true;
    }
    Bounds pose;
    if (!PoseBounds(pose)) {
        SetMeshBounds(m_clipBounds);
        return;
    }
    // The clips' keys (what the figure may take while nobody computes its pose) and the pose
    // drawn now, which blends may carry outside them.
    Vec3 lo = m_clipBounds.centre - m_clipBounds.half, hi = m_clipBounds.centre + m_clipBounds.half;
    const Vec3 pl = pose.centre - pose.half, ph = pose.centre + pose.half;
    lo.x = std::min(lo.x, pl.x), lo.y = std::min(lo.y, pl.y), lo.z = std::min(lo.z, pl.z);
    hi.x = std::max(hi.x, ph.x), hi.y = std::max(hi.y, ph.y), hi.z = std::max(hi.z, ph.z);
    Bounds merged;
    merged.SetBoxFromMinMax(lo, hi);
    merged.radius = Vec3Length(merged.half);
    SetMeshBounds(merged);
}

void MeshSkeletal::GetTransitionTimer(float& total, float& remaining) {
    Guard lock(Lock());
    total = m_state.TransitionTotal();
    remaining = m_state.TransitionRemaining();
}

bool MeshSkeletal::ScalesBones() {
    Guard lock(Lock());
    const AnimationChannel& c = m_state.CurrentChannel();
    const SkelAnimsData* file = m_state.Data(c.dataIndex);
    return file && c.animation != SkelAnimState::kNone && file->ScalesBones(c.animation) != 0;
}

int MeshSkeletal::FindBone(const char* name) {
    if (!name) return -1;
    Guard lock(Lock());
    const std::uint16_t b = m_state.FindBone(name);
    // Both kNone and an index past the bone count come back as -1.
    return b == SkelAnimState::kNone || b >= m_state.BoneCount() ? -1 : int(b);
}

std::string MeshSkeletal::GetBoneName(std::uint32_t bone) {
    Guard lock(Lock());
    const char* name = m_state.GetBoneName(bone);
    return name ? std::string(name, strnlen(name, MeshSkeletalData::kBoneNameSize)) : std::string();
}

bool MeshSkeletal::GetBoneTransform(std::uint32_t bone, float* position, float* rotation, float* scale) {
    Guard lock(Lock());
    return m_state.GetBoneTransform(bone, position, rotation, scale);
}

bool MeshSkeletal::SampleBone(std::uint32_t bone, float time, Matrix& out) {
    Guard lock(Lock());
    return m_state.SampleBoneAt(bone, time, out);
}

void MeshSkeletal::SetBoneTransform(std::uint32_t bone, float weight, const float* position, const float* rotation,
                                    const float* scale) {
    Guard lock(Lock());
    m_state.SetBoneTransform(bone, weight, position, rotation, scale);
}

std::uint16_t MeshSkeletal::GetBoneCount() {
    Guard lock(Lock());
    return m_state.BoneCount();
}

std::uint8_t MeshSkeletal::GetBoneParent(std::uint32_t bone) {
    Guard lock(Lock());
    const MeshSkeletalData* skeleton = Parts().empty() ? nullptr : static_cast<MeshSkelSegment*>(Parts()[0])->Skeleton();
    // Reads the first part's skeleton; a bone out of range, or no part, gives kNoBone.
    return skeleton && bone < skeleton->boneCount ? skeleton->parents[bone] : MeshSkeletalData::kNoBone;
}

std::uint32_t MeshSkeletal::GetBonePaletteSize() {
    Guard lock(Lock());
    MeshSkelSegment* segment = CurrentSkelPart();
    // The palette of the current part, 0 without one.
    return segment ? segment->PaletteSize() : 0;
}

std::uint16_t MeshSkeletal::GetBonePaletteEntry(std::uint32_t i) {
    Guard lock(Lock());
    MeshSkelSegment* segment = CurrentSkelPart();
    return segment ? segment->PaletteEntry(i) : 0xFFFF;
}

bool MeshSkeletal::GetBoneMatrix(std::uint32_t bone, Matrix& out) {
    Guard lock(Lock());
    // Bones past the state's count fail without writing out.
    if (bone >= m_state.BoneCount()) return false;
    out = m_state.BoneMatrix(std::uint16_t(bone));
    return true;
}

bool MeshSkeletal::LoadBodySplit(const char* iniFileName) {
    Guard lock(Lock());
    return m_state.LoadBodySplit(iniFileName);
}

bool MeshSkeletal::SplitActive() {
    Guard lock(Lock());
    return m_state.SplitActive();
}

std::uint16_t MeshSkeletal::GetSocketAnimation(std::uint32_t socket) {
    Guard lock(Lock());
    const MeshData* data = Parts().empty() ? nullptr : Parts()[0]->Data();
    // The index that ResolveSockets stored; 0xFFFF for a socket out of range, a mesh without
    // parts, or an unresolved name.
    return data && socket < data->sockets.size() ? data->sockets[socket]->animationIndex : 0xFFFF;
}

namespace {
// The global index of the first animation of a file slot.
std::uint16_t SlotOffset(const SkelAnimState& state, std::uint16_t slot) {
    // The global index of a slot's first animation is the sum of the animation counts of the slots
    // before it, with empty slots counting 0. Counts of 12 and 5 in slots 0 and 1 give 17 for slot
    // 2. The sum is cut to 16 bits.
    std::uint32_t offset = 0;
    for (std::uint16_t s = 0; s < slot && s < state.FileCount(); ++s)
        offset += state.Data(s) ? state.Data(s)->GetAnimationCount() : 0;
    return std::uint16_t(offset);
}
}  // namespace

// The global index is resolved to a file slot and a local animation, and that animation's pivot
// track is returned; null when it does not resolve.
TrackData* MeshSkeletal::GetPivotTrack(std::uint16_t global) {
    Guard lock(Lock());
    std::uint16_t data = 0, animation = 0;
    if (!m_state.ResolveAnimation(global, data, animation)) return nullptr;
    // The track stays the animation data's; the caller only plays it.
    return const_cast<TrackData*>(m_state.Data(data)->GetPivotTrack(animation));
}

int MeshSkeletal::FindSequence(const char* name) {
    if (!name) return -1;
    Guard lock(Lock());
    const SkelAnimsData* file = m_state.Data(m_state.CurrentChannel().dataIndex);
    // The returned index is local to the current channel's file; -1 without a file.
    return file ? file->FindSequence(name) : -1;
}

bool MeshSkeletal::GetSequenceItem(std::uint16_t sequence, std::uint16_t item, AnimationSequenceItem& out,
                                   std::uint16_t* itemCount) {
    Guard lock(Lock());
    const std::uint16_t slot = m_state.CurrentChannel().dataIndex;
    const SkelAnimsData* file = m_state.Data(slot);
    if (!file || !file->GetSequence(sequence)) return false;
    // The item count is written once the sequence exists, even when the item itself is missing.
    if (itemCount) *itemCount = file->GetSequenceItemCount(sequence);
    const AnimationSequenceItem* found = file->GetSequenceItem(sequence, item);
    if (!found) return false;
    out = *found;
    // An animation item's local index becomes global by adding its slot's offset: local 3 in a
    // slot whose offset is 17 gives 20. Groups, and the 65535 no-animation value, keep their
    // index.
    if (!out.isGroup && out.index != 65535) out.index = std::uint16_t(out.index + SlotOffset(m_state, slot));
    return true;
}

bool MeshSkeletal::GetGlobalTransition(std::uint16_t from, std::uint16_t to, float* time, std::uint8_t* enabled) {
    Guard lock(Lock());
    std::uint16_t fromData = 0, fromLocal = 0, toData = 0, toLocal = 0;
    // Both global indices must resolve to the same file, since transitions are stored per file;
    // otherwise false.
    if (!m_state.ResolveAnimation(from, fromData, fromLocal) || !m_state.ResolveAnimation(to, toData, toLocal) ||
        fromData != toData)
        return false;
    std::uint16_t type = 0;
    // The transition type is read but not returned to the caller.
    return m_state.Data(fromData)->GetTransition(fromLocal, toLocal, &type, time, enabled);
}

}  // namespace quor
