/*
 * Keeps a skeleton, the animation files attached to numbered slots, and the channels that play
 * from them, and turns them each update into a bone pose and bone matrices. SetSkeleton builds
 * parent links, a depth-first walk in which every bone's subtree is one contiguous run, and
 * per-bone name slots; AttachAnimationFile takes a reference to a shared file, and
 * BindAnimationData maps each skeleton bone to the channel of the same name in each animation.
 * Playing fills m_current (and, for groups, priority-sorted layers), copies the old channel and
 * pose into m_previous for a cross-fade, and can start a lower-body split clip.
 * UpdateSkeletalAnimation ticks the clocks, samples and blends into m_pose, recomposes the
 * matrices in walk order and queues the key events that were passed. SetSkeleton rebinds every
 * attached file, so files and skeleton may come in either order.
 */
#include "world/skeleton/SkelAnimState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "world/core/FrameTimeControl.h"
#include "world/core/IniFile.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/NameHash64.h"
#include "world/core/math/Quaternion.h"
#include "world/skeleton/SkelAnimsDataMgr.h"

namespace quor {

namespace {

// Start times below minus this tolerance mean that no start time was given; a fraction below it
// counts as sitting exactly on a key.
constexpr float kTimeEpsilon = 0.0001f;
// Bone names live in fixed 32-byte slots of m_boneNames and every comparison uses strncmp with
// this size.
constexpr std::size_t kNameSize = 32;
// LoadBodySplit looks this name up; the bone found gets m_splitBoneMatrix applied before its
// parent's matrix in ComposeBone and SampleBoneAt.
constexpr char kSplitBoneName[] = "Bip01 Spine1";
// A layer that stopped fades out over 1 / 0.003 ms.
constexpr float kLayerFadePerMs = 0.003f;
// Transition used when a group restarts what already plays.
constexpr std::uint32_t kRestartType = 3;
// Milliseconds of the type-3 fade used when a group restarts the animation that already plays.
constexpr float kRestartTime = 300.0f;

// Every bone gets a default key, so a buffer always holds exactly `count` entries.
void ResetPose(std::vector<TransformKey>& pose, std::size_t count) { pose.assign(count, TransformKey{}); }

// a goes before b.
bool ChannelBefore(const AnimationChannel& a, const AnimationChannel& b) {
    // Lower priority sorts first, so after a stable sort the lowest-priority member becomes the
    // current channel and higher ones become layers; ties go to whole-body clips, then to clips
    // with all three part bits (mask 7), then to the heavier weight.
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.wholeBody != b.wholeBody) return a.wholeBody > b.wholeBody;
    const bool a7 = a.partMask == 7, b7 = b.partMask == 7;
    if (a7 != b7) return a7;
    return a.blendWeight > b.blendWeight;
}

// One cyclic step along `count` indices: with 4 markers, forward 3 goes to 0 and reverse 0 goes to
// 3; a count of 0 answers 0.
std::uint16_t WrapNext(std::uint16_t p, std::uint16_t count, bool reverse) {
    if (count == 0) return 0;
    if (reverse) return p == 0 ? std::uint16_t(count - 1) : std::uint16_t(p - 1);
    return std::uint16_t(p + 1 >= count ? 0 : p + 1);
}

// A null label never matches, not even another null.
bool SameLabel(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

// An identity split matrix leaves the split bone unchanged until SetSplitBoneMatrix is called.
SkelAnimState::SkelAnimState() {
    MatrixIdentity(m_splitBoneMatrix);
    m_datas.reserve(kReservedFiles);
    m_bindings.reserve(kReservedFiles);
    m_layers.reserve(kMaxLayers);
    m_previousLayers.reserve(kMaxLayers);
}

// Dropping the state returns every file reference taken by AttachAnimationFile.
SkelAnimState::~SkelAnimState() { ClearAnimationState(); }

// --- skeleton and files -------------------------------------------------------------------------

bool SkelAnimState::SetSkeleton(const std::uint8_t* parents, const char* names, std::uint16_t count) {
    // Everything is torn down before the checks, so a rejected skeleton leaves no skeleton at all
    // (bone count 0, nothing published) rather than the old one.
    m_boneCount = 0;
    m_links.clear();
    m_walk.clear();
    m_boneMatrices.reset();
    m_published = nullptr;
    // Bones are stored as 8-bit indices with kNoBone as the "no parent" mark, so the count is
    // capped at kMaxBones.
    if (!parents || count == 0 || count > kMaxBones) return false;
    for (std::uint16_t b = 0; b < count; ++b) {
        // A parent must be kNoBone or an index inside the skeleton.
        if (parents[b] != kNoBone && parents[b] >= count) return false;
    }
    // A parent chain longer than the bone count has come back on itself.
    for (std::uint16_t b = 0; b < count; ++b) {
        // Example: three bones with parents {1, 2, 0}; from bone 0 the chain visits 1, 2, 0, 1,
        // and the fourth step exceeds the count of 3, so the skeleton is refused.
        std::uint16_t steps = 0;
        for (std::uint8_t p = parents[b]; p != kNoBone; p = parents[p]) {
            if (++steps > count) return false;
        }
    }
    // The matrix array is made before any member is filled, so a failed allocation also leaves the
    // state without a skeleton.
    std::unique_ptr<Matrix[]> matrices(NewArray<Matrix>(count));
    if (!matrices) return false;
    for (std::uint16_t b = 0; b < count; ++b) MatrixIdentity(matrices[b]);
    m_links.assign(count, BoneLink{});
    std::vector<std::uint8_t> roots;
    for (std::uint16_t b = 0; b < count; ++b) {
        BoneLink& link = m_links[b];
        link.parent = parents[b];
        if (link.parent == kNoBone) {
            roots.push_back(std::uint8_t(b));
            continue;
        }
        // At the front of the parent's children: they are walked from the highest index down.
        link.nextSibling = m_links[link.parent].firstChild;
        m_links[link.parent].firstChild = std::uint8_t(b);
    }
    m_walk.clear();
    m_walk.reserve(count);
    // m_walkPos gives each bone's index in m_walk; every subtree starts at size 1, the bone
    // itself.
    m_walkPos.assign(count, 0);
    m_subtreeSize.assign(count, 1);
    std::vector<std::uint8_t> stack;
    stack.reserve(count);
    // Roots are walked in index order and each depth-first, pre-order, so a bone's descendants
    // always follow it directly in m_walk and parents always come before their children.
    for (std::uint8_t root : roots) {
        stack.push_back(root);
        while (!stack.empty()) {
            const std::uint8_t b = stack.back();
            stack.pop_back();
            // The position is recorded before the push so it is the bone's own index in the walk.
            m_walkPos[b] = std::uint16_t(m_walk.size());
            m_walk.push_back(b);
            // Pushed in reverse so the first child is walked first.
            std::uint8_t children[256];
            int n = 0;
            for (std::uint8_t c = m_links[b].firstChild; c != kNoBone; c = m_links[c].nextSibling) children[n++] = c;
            while (n > 0) stack.push_back(children[--n]);
        }
    }
    // Subtree sizes from the leaves up: a bone's subtree is the run of the walk after it.
    for (std::size_t i = m_walk.size(); i-- > 0;) {
        const std::uint8_t b = m_walk[i];
        if (m_links[b].parent != kNoBone) m_subtreeSize[m_links[b].parent] += m_subtreeSize[b];
    }
    // Holds the only root, or kNoBone when there are several.
    m_walkOrderFirst = roots.size() == 1 ? roots[0] : kNoBone;
    m_boneCount = count;
    m_boneMatrices = std::move(matrices);
    // Without names every slot stays zero-filled; with names exactly count × 32 bytes are copied.
    m_boneNames.assign(std::size_t(count) * kNameSize, 0);
    if (names) std::memcpy(m_boneNames.data(), names, m_boneNames.size());
    // Three accumulated blend weights per bone, one for each part-mask bit, used by layer
    // blending.
    m_accumulated.assign(std::size_t(count) * 3, 0.0f);
    ResetPose(m_pose, count);
    ResetPose(m_previousPose, count);
    ResetPose(m_overridePose, count);
    // Until an override is written, the computed pose is the published one.
    m_published = m_pose.data();
    m_boundValid = false;
    // Binding tables are sized by bone count and matched by bone name, so every attached file is
    // rebound for the new skeleton.
    for (std::size_t s = 0; s < m_datas.size(); ++s) {
        if (m_datas[s]) BindAnimationData(std::uint16_t(s));
    }
    return true;
}

// True only when the bone count, every parent link and, when names are given, all count × 32 name
// bytes equal the skeleton already set.
bool SkelAnimState::HasSkeleton(const std::uint8_t* parents, const char* names, std::uint16_t count) const {
    if (!parents || count == 0 || count != m_boneCount || m_links.size() != count) return false;
    for (std::uint16_t b = 0; b < count; ++b) {
        if (m_links[b].parent != parents[b]) return false;
    }
    if (!names) return true;
    return std::memcmp(m_boneNames.data(), names, std::size_t(count) * kNameSize) == 0;
}

// Answers 1 when the file is attached, 0 for a negative slot or a failed load, and -2 when the
// versions are refused; the slot's old file, if any, is released only on success.
int SkelAnimState::AttachAnimationFile(const char* fileName, std::uint32_t meshSkeletonVersion, std::int16_t slot,
                                       const char* pivotName) {
    if (slot < 0) return 0;
    const std::size_t oldSize = m_datas.size();
    // The slot vectors grow to slot + 1; lower slots that were never filled stay null and count as
    // zero animations.
    if (m_datas.size() < std::size_t(slot) + 1) {
        m_datas.resize(std::size_t(slot) + 1, nullptr);
        m_bindings.resize(std::size_t(slot) + 1);
    }
    // Each data pointer obtained here is later given back through Release, either on replacement
    // or in ClearAnimationState.
    SkelAnimsData* data = SkelAnimsDataMgr::GetInstance().GetOrLoad(fileName, pivotName);
    if (!data) {
        // The growth is undone, so a failed attach leaves the slot vectors as they were.
        if (m_datas.size() != oldSize) {
            m_datas.resize(oldSize);
            m_bindings.resize(oldSize);
        }
        return 0;
    }
    // The reference just taken is given back before the refusal, so the shared file's count stays
    // balanced.
    if (meshSkeletonVersion < 0x20010 && data->version >= 0x30004) {
        SkelAnimsDataMgr::GetInstance().Release(data);
        if (m_datas.size() != oldSize) {
            m_datas.resize(oldSize);
            m_bindings.resize(oldSize);
        }
        return -2;
    }
    // Replacing a slot's file: every channel and layer playing from it stops before the old
    // reference is released.
    if (SkelAnimsData* old = m_datas[std::size_t(slot)]) {
        // The slot's file is replaced: what played from it stops, and its reference goes back.
        auto drop = [&](AnimationChannel& c) {
            if (c.animation != kNone && c.dataIndex == std::uint16_t(slot)) ResetChannel(c);
        };
        drop(m_current);
        drop(m_previous);
        drop(m_split);
        // The split is switched off once its clip is gone, so nothing samples an empty split
        // channel.
        if (m_split.animation == kNone) m_splitActive = 0;
        // Layers are matched by slot only, since the animation indices of the new file mean other
        // clips.
        auto fromSlot = [&](const AnimationChannel& c) { return c.dataIndex == std::uint16_t(slot); };
        m_layers.erase(std::remove_if(m_layers.begin(), m_layers.end(), fromSlot), m_layers.end());
        m_previousLayers.erase(std::remove_if(m_previousLayers.begin(), m_previousLayers.end(), fromSlot),
                               m_previousLayers.end());
        // With no previous clip left to fade from, any running cross-fade ends at once.
        if (m_previous.animation == kNone) {
            m_transitionType = 0;
            m_transitionTotal = m_transitionRemaining = 0.0f;
        }
        SkelAnimsDataMgr::GetInstance().Release(old);
    }
    m_datas[std::size_t(slot)] = data;
    // The old bindings are dropped; without a skeleton the slot stays unbound until SetSkeleton
    // binds it.
    m_bindings[std::size_t(slot)].clear();
    if (m_boneCount) BindAnimationData(std::uint16_t(slot));
    return 1;
}

// For each animation of the slot's file, builds a table from skeleton bone to the first animation
// channel of the same name (kNone where the clip does not drive the bone), and finds the pivot
// bone that limits a partial clip to its subtree.
void SkelAnimState::BindAnimationData(std::uint16_t slot) {
    if (slot >= m_datas.size() || !m_datas[slot]) return;
    const SkelAnimsData& data = *m_datas[slot];
    std::vector<Binding>& bindings = m_bindings[slot];
    bindings.assign(data.GetAnimationCount(), Binding{});
    for (std::uint16_t a = 0; a < data.GetAnimationCount(); ++a) {
        const SkelAnimation& anim = *data.GetAnimation(a);
        Binding& binding = bindings[a];
        binding.table.assign(m_boneCount, kNone);
        for (std::uint16_t b = 0; b < m_boneCount; ++b) {
            const char* boneName = &m_boneNames[std::size_t(b) * kNameSize];
            // The search is bounded by both the animation's bone count and its channel list,
            // whichever is shorter.
            for (std::uint16_t c = 0; c < anim.boneCount && c < anim.channels.size(); ++c) {
                const char* channelName = anim.GetBoneName(c);
                if (channelName && std::strncmp(channelName, boneName, kNameSize) == 0) {
                    binding.table[b] = c;
                    break;
                }
            }
        }
        binding.startBone = kNoBone;
        if (anim.pivotBoneName[0]) {
            for (std::uint16_t b = 0; b < m_boneCount; ++b) {
                if (std::strncmp(&m_boneNames[std::size_t(b) * kNameSize], anim.pivotBoneName, kNameSize) == 0) {
                    binding.startBone = std::uint8_t(b);
                    break;
                }
            }
        }
        // A clip counts as whole-body when it names no pivot, when its pivot is not in the
        // skeleton, or when the pivot is a root.
        binding.wholeBody = binding.startBone == kNoBone || m_links[binding.startBone].parent == kNoBone;
    }
}

// Every field goes back to its default except the pose buffer, which is swapped into the fresh
// channel so its allocation survives.
void SkelAnimState::ResetChannel(AnimationChannel& c) const {
    AnimationChannel fresh;
    fresh.pose.swap(c.pose);
    c = std::move(fresh);
}

void SkelAnimState::ClearAnimationState() {
    m_transitionType = 0;
    m_transitionTotal = m_transitionRemaining = 0.0f;
    // Set so the next play starts without a cross-fade from state that no longer exists.
    m_suppressCrossFade = true;
    m_layers.clear();
    m_previousLayers.clear();
    m_links.clear();
    m_walk.clear();
    m_walkPos.clear();
    m_subtreeSize.clear();
    m_pose.clear();
    m_previousPose.clear();
    m_overridePose.clear();
    m_published = nullptr;
    m_boneMatrices.reset();
    m_boneCount = 0;
    ResetChannel(m_current);
    ResetChannel(m_previous);
    ResetChannel(m_split);
    m_splitActive = 0;
    for (SkelAnimsData* data : m_datas) SkelAnimsDataMgr::GetInstance().Release(data);
    m_datas.clear();
    m_bindings.clear();
    ClearEvents();
}

// Only the indices are reset; the ring storage is left as it is and is simply overwritten later.
void SkelAnimState::ClearEvents() {
    m_eventQueueFirst = 0;
    m_eventQueueCount = 0;
    m_eventIdCount = 0;
}

// Global indices run through the slots' animations in slot order. Example: slot 0 has 5, slot 1 is
// null, slot 2 has 3; global 6 resolves to slot 2, animation 1, and global 8 fails.
bool SkelAnimState::ResolveAnimation(std::uint16_t global, std::uint16_t& data, std::uint16_t& animation) const {
    std::uint32_t offset = 0;
    for (std::size_t s = 0; s < m_datas.size(); ++s) {
        const std::uint32_t count = m_datas[s] ? m_datas[s]->GetAnimationCount() : 0;
        if (global < offset + count) {
            data = std::uint16_t(s);
            animation = std::uint16_t(global - offset);
            return true;
        }
        offset += count;
    }
    return false;
}

int SkelAnimState::GetAnimationCount() const {
    int total = 0;
    for (const SkelAnimsData* d : m_datas) total += d ? d->GetAnimationCount() : 0;
    return total;
}

// The global index of a slot's first animation; in the same example slot 2 starts at 5.
std::uint16_t SkelAnimState::DataOffset(std::uint16_t data) const {
    std::uint32_t offset = 0;
    for (std::size_t s = 0; s < data && s < m_datas.size(); ++s) offset += m_datas[s] ? m_datas[s]->GetAnimationCount() : 0;
    return std::uint16_t(offset);
}

std::uint16_t SkelAnimState::GlobalOf(const AnimationChannel& c) const {
    if (c.animation == kNone) return kNone;
    return std::uint16_t(DataOffset(c.dataIndex) + c.animation);
}

// Slots are searched in order, so a name present in two files resolves to the lower slot.
std::int16_t SkelAnimState::FindAnimation(const char* name) const {
    for (std::size_t s = 0; s < m_datas.size(); ++s) {
        if (!m_datas[s]) continue;
        const std::int16_t a = m_datas[s]->FindAnimation(name);
        if (a >= 0) return std::int16_t(DataOffset(std::uint16_t(s)) + a);
    }
    return -1;
}

// Groups are looked up only in the file of the current channel.
std::int16_t SkelAnimState::FindGroup(const char* name) const {
    const SkelAnimsData* d = Data(m_current.dataIndex);
    return d ? d->FindGroup(name) : -1;
}

const SkelAnimation* SkelAnimState::AnimationOf(const AnimationChannel& c) const {
    if (c.animation == kNone || c.dataIndex >= m_datas.size() || !m_datas[c.dataIndex]) return nullptr;
    return m_datas[c.dataIndex]->GetAnimation(c.animation);
}

// A table built for another bone count counts as no binding, so sampling skips a clip until it has
// been rebound to the present skeleton.
const SkelAnimState::Binding* SkelAnimState::BindingOf(const AnimationChannel& c) const {
    if (c.animation == kNone || c.dataIndex >= m_bindings.size()) return nullptr;
    const std::vector<Binding>& b = m_bindings[c.dataIndex];
    if (c.animation >= b.size() || b[c.animation].table.size() != m_boneCount) return nullptr;
    return &b[c.animation];
}

// --- channels ---------------------------------------------------------------------------------

void SkelAnimState::FindChannelKey(AnimationChannel& c) const {
    const SkelAnimation* anim = AnimationOf(c);
    if (!anim || anim->GetKeyCount() == 0) return;
    const float t = static_cast<float>(c.clock.time);
    c.key = c.clock.reverse ? anim->keyTimes.FindBackward(t, c.eventKey, &c.fraction)
                            : anim->keyTimes.FindForward(t, c.eventKey, &c.fraction);
}

// WalkEvents fires the events of the keys after eventKey up to the current key. Landing exactly on
// a key sets eventKey one key earlier so that key's event fires; otherwise eventKey is the current
// key and nothing fires. Example: 10 keys, landing on key 3 with fraction 0 gives eventKey 2;
// landing on key 0 gives eventKey 9.
void SkelAnimState::AdjustEventKeyAfterSeek(AnimationChannel& c) const {
    const SkelAnimation* anim = AnimationOf(c);
    const std::uint16_t keys = anim ? anim->GetKeyCount() : 0;
    if (keys == 0) return;
    if (c.fraction < kTimeEpsilon) c.eventKey = c.key == 0 ? std::uint16_t(keys - 1) : std::uint16_t(c.key - 1);
    else c.eventKey = c.key;
}

// False for a missing or keyless animation, leaving the channel untouched.
bool SkelAnimState::SetChannel(AnimationChannel& c, std::uint16_t data, std::uint16_t animation, float startTime,
                               TransformKey* pose) {
    const SkelAnimsData* d = Data(data);
    const SkelAnimation* anim = d ? d->GetAnimation(animation) : nullptr;
    if (!anim || anim->GetKeyCount() == 0) return false;
    // Same clip and no start time: the running clip is kept, and only a stopped clip sitting at
    // its range end is rewound to time 0.
    if (c.animation == animation && c.dataIndex == data && startTime < -kTimeEpsilon) {
        // Playing it again without a start time lets a running clip run on.
        if (!c.clock.playing && c.clock.length > 0.0 && c.clock.time >= c.clock.rangeEnd - kTimeEpsilon) {
            c.clock.time = 0.0;
            c.key = 0;
            c.fraction = 0.0f;
            c.eventKey = std::uint16_t(anim->GetKeyCount() - 1);
        }
        return true;
    }
    c.dataIndex = data;
    c.animation = animation;
    const Binding* binding = BindingOf(c);
    // Before the file is bound, the clip counts as whole-body.
    c.wholeBody = binding ? binding->wholeBody : 1;
    c.partMask = anim->partMask;
    // A one-key clip has no length; the previous clip's must not stay.
    c.clock.length = 0.0;
    c.clock.rangeStart = c.clock.rangeEnd = 0.0;
    c.clock.time = 0.0;
    c.clock.SetLength(static_cast<float>(anim->GetLength()));
    c.clock.loop = anim->loop;
    c.speedRate = 1.0f;
    c.markerPosition = 0;
    // Without a start time the clip begins at 0 with eventKey on the last key. Example: 8 keys,
    // eventKey 7, key 0; the first walk steps 7 to 0 and fires key 0's event.
    if (startTime < -kTimeEpsilon) {
        c.clock.time = 0.0;
        c.key = 0;
        c.fraction = 0.0f;
        c.eventKey = std::uint16_t(anim->GetKeyCount() - 1);
    } else {
        // With a start time the clock seeks there, the key is found from key 0, and the event key
        // is set so the key landed on fires.
        c.clock.Seek(startTime);
        c.eventKey = 0;
        c.key = anim->keyTimes.FindForward(static_cast<float>(c.clock.time), 0, &c.fraction);
        AdjustEventKeyAfterSeek(c);
    }
    // A one-key clip never advances; it poses at once.
    if (anim->GetKeyCount() == 1 && pose) SampleChannel(c, pose, nullptr, 0);
    return true;
}

// Bit 2 takes the animation's own loop setting (1 when the animation cannot be found); otherwise
// bit 1 is the loop flag.
void SkelAnimState::ApplyLoopFlags(AnimationChannel& c, std::uint8_t loopFlags) const {
    if (loopFlags & 2) {
        const SkelAnimation* anim = AnimationOf(c);
        c.clock.loop = anim ? anim->loop : 1;
    } else {
        c.clock.loop = loopFlags & 1;
    }
}

// A whole-body clip covers the entire walk; a partial one covers only the contiguous walk run of
// its pivot's subtree.
std::pair<std::size_t, std::size_t> SkelAnimState::DrivenRange(bool wholeBody, const Binding& binding) const {
    if (wholeBody || binding.startBone == kNoBone) return {0, m_walk.size()};
    return {SubtreeBegin(binding.startBone), SubtreeEnd(binding.startBone)};
}

// With the split on, part 0 writes only upper bones and any other part only lower bones; with it
// off every bone is written.
bool SkelAnimState::WritesBone(std::uint16_t bone, int splitPart) const {
    if (!m_splitActive) return true;
    if (splitPart == 0) return m_upper[bone];
    return m_lower[bone];
}

// Samples every driven bone the part may write at the channel's key and fraction. With an
// accumulator, adds the channel's weight to the bone's slot for each part bit: bit 1 to slot 0,
// bit 2 to slot 1, bit 4 to slot 2.
void SkelAnimState::SampleChannel(const AnimationChannel& c, TransformKey* pose, float* accumulate,
                                  int splitPart) const {
    const SkelAnimation* anim = AnimationOf(c);
    const Binding* binding = BindingOf(c);
    // Nothing is sampled while the walk does not match the bone count.
    if (!anim || !binding || !pose || m_walk.size() != m_boneCount) return;
    const auto [begin, end] = DrivenRange(c.wholeBody, *binding);
    const float w = c.blendWeight;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t b = m_walk[i];
        const std::uint16_t channel = binding->table[b];
        if (channel == kNone || !WritesBone(b, splitPart)) continue;
        anim->channels[channel].Sample(c.key, c.fraction, pose[b]);
        if (accumulate) {
            if (c.partMask & 1) accumulate[b * 3 + 0] += w;
            if (c.partMask & 2) accumulate[b * 3 + 1] += w;
            if (c.partMask & 4) accumulate[b * 3 + 2] += w;
        }
    }
}

// Each part's factor is the layer's weight over the weight accumulated on that bone, and 0 for
// parts outside the layer's mask. Example: current weight 1 and a layer of weight 1 at equal
// priority leave 2 accumulated, so the layer blends in at 0.5.
void SkelAnimState::BlendLayer(const AnimationChannel& c, float w, TransformKey* pose) const {
    const Binding* binding = BindingOf(c);
    if (!binding || c.pose.size() != m_boneCount) return;
    const auto [begin, end] = DrivenRange(c.wholeBody, *binding);
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t b = m_walk[i];
        if (binding->table[b] == kNone || !WritesBone(b, 0)) continue;
        const float* acc = &m_accumulated[b * 3];
        const Vec3 f{(c.partMask & 1) && acc[0] > 0.0f ? w / acc[0] : 0.0f,
                     (c.partMask & 2) && acc[1] > 0.0f ? w / acc[1] : 0.0f,
                     (c.partMask & 4) && acc[2] > 0.0f ? w / acc[2] : 0.0f};
        BlendTransformKeyWeighted(pose[b], c.pose[b], f);
    }
}

// Without layers the current channel alone is sampled. Otherwise layers are taken in their sorted
// order, each sampled into its own pose buffer and blended onto `pose`. A null pose still advances
// clocks, keys and fades. `advanceLayers` false samples at present keys without moving anything.
void SkelAnimState::SampleLayered(AnimationChannel& current, std::vector<AnimationChannel>& layers,
                                  TransformKey* pose, bool advanceLayers) {
    if (layers.empty()) {
        SampleChannel(current, pose, nullptr, 0);
        return;
    }
    // The current channel's weight goes into the accumulator first, so layers of its priority
    // share bones with it.
    std::fill_n(m_accumulated.begin(), std::size_t(m_boneCount) * 3, 0.0f);
    SampleChannel(current, pose, m_accumulated.data(), 0);
    std::int32_t maxPriority = current.priority;
    const float frameMs = static_cast<float>(GetFrameMilliseconds());
    for (std::size_t i = 0; i < layers.size();) {
        AnimationChannel& layer = layers[i];
        float w = layer.blendWeight;
        if (layer.clock.playing) {
            if (advanceLayers) {
                layer.clock.Tick();
                // A layer whose clock just stopped starts fading out from full weight.
                if (!layer.clock.playing) layer.fade = 1.0f;
            }
        } else {
            if (layer.fade <= 0.0f) {
                // A fully faded layer is erased; the index is not advanced, since the next layer
                // has moved into its place.
                layers.erase(layers.begin() + std::ptrdiff_t(i));
                continue;
            }
            w = layer.blendWeight * layer.fade;
            // The fade falls after its weight was taken; example: a 16 ms frame lowers it by
            // 0.048, so a stopped layer is gone after about 21 updates.
            if (advanceLayers) layer.fade -= frameMs * kLayerFadePerMs;
        }
        FindChannelKey(layer);
        // A higher priority clears the weights gathered so far. Example: a priority-1 layer of
        // weight 1 over a priority-0 current then meets an accumulator of 1 and replaces the
        // driven bones fully.
        if (layer.priority > maxPriority) {
            std::fill_n(m_accumulated.begin(), std::size_t(m_boneCount) * 3, 0.0f);
            maxPriority = layer.priority;
        }
        if (pose) {
            SampleChannel(layer, layer.pose.data(), m_accumulated.data(), 0);
            BlendLayer(layer, w, pose);
        }
        ++i;
    }
}

// m_previous takes the current channel's state but keeps its own pose buffer; m_previousPose gets
// a full copy of the current pose, which is where the fade starts from.
void SkelAnimState::CopyToPrevious() {
    std::vector<TransformKey> keep;
    keep.swap(m_previous.pose);
    m_previous = m_current;
    m_previous.pose.swap(keep);
    m_previousPose = m_pose;
}

// Type 16 and 0 ms unless the previous and current clips share a file whose transition table has
// an entry from the previous clip to the current one.
void SkelAnimState::TransitionDefaults(std::uint32_t& type, float& time) const {
    type = 16;
    time = 0.0f;
    if (m_previous.animation == kNone || m_previous.dataIndex != m_current.dataIndex) return;
    const SkelAnimsData* d = Data(m_current.dataIndex);
    std::uint16_t t = 16;
    float ms = 0.0f;
    if (d && d->GetTransition(m_previous.animation, m_current.animation, &t, &ms, nullptr)) {
        type = t;
        time = ms;
    }
}

// --- playing ----------------------------------------------------------------------------------

bool SkelAnimState::PlaySkeletalAnimation(std::uint16_t global, float transitTime, std::uint32_t transitType,
                                          float startTime, std::uint8_t loopFlags, float speed) {
    // An index past the count is accepted only as kNone, which replays the current clip.
    if (global >= GetAnimationCount()) {
        if (global != kNone || m_current.animation == kNone) return false;
        global = GlobalOf(m_current);
    }
    std::uint16_t data = 0, animation = 0;
    if (!ResolveAnimation(global, data, animation)) return false;
    const SkelAnimation* anim = m_datas[data]->GetAnimation(animation);
    if (!anim || anim->GetKeyCount() == 0) return false;
    ClearEvents();
    // With layers active the single clip goes through the group path, so the old layers move to
    // the fade and the clip plays alone.
    if (!m_layers.empty()) {
        AnimationGroupMember member;
        member.animation = global;
        member.loop = (loopFlags & 2) ? anim->loop : (loopFlags & 1);
        member.startTime = startTime;
        return PlayGroupMembers(&member, 1, transitTime, transitType, speed);
    }
    // The first play after a clear copies nothing into the previous channel and fades from
    // nothing.
    const bool suppressed = m_suppressCrossFade;
    if (!suppressed) CopyToPrevious();
    // The pose is handed over so a one-key clip poses at once.
    SetChannel(m_current, data, animation, startTime, m_pose.empty() ? nullptr : m_pose.data());
    ApplyLoopFlags(m_current, loopFlags);
    m_current.blendWeight = 1.0f;
    m_current.priority = 0;
    m_current.clock.SetSpeed(m_globalSpeed * speed);
    m_current.clock.Play();
    std::uint32_t type;
    float time;
    TransitionDefaults(type, time);
    // The caller's type replaces the default unless it is 16; a time below minus the tolerance
    // keeps the default time.
    if (transitType != 16) type = transitType;
    if (transitTime >= -kTimeEpsilon) time = transitTime;
    if (!suppressed) StartCrossFade(type, time);
    else m_transitionType = 0, m_transitionTotal = m_transitionRemaining = 0.0f;
    // After a single play the old clip fades out without its layers.
    m_previousLayers.clear();
    m_suppressCrossFade = false;
    // A one-key clip is published and its matrices built now, without waiting for an update.
    if (anim->GetKeyCount() == 1 && !m_pose.empty()) {
        m_published = m_pose.data();
        RebuildMatrices();
    }
    return true;
}

void SkelAnimState::StartCrossFade(std::uint32_t type, float time) {
    // A negative fade time becomes 0.
    const float t = time < 0.0f ? 0.0f : time;
    // Type 0, a suppressed fade, or no previous clip: there is no cross-fade.
    if (type == 0 || m_suppressCrossFade || m_previous.animation == kNone) {
        m_transitionType = 0;
        m_transitionTotal = m_transitionRemaining = 0.0f;
        return;
    }
    // A play during a running fade, or from a stopped clip, restarts the timer with type 1.
    if (m_transitionRemaining > 0.0f || !m_previous.clock.playing) {
        m_transitionType = 1;
        m_transitionTotal = m_transitionRemaining = t;
        return;
    }
    m_transitionTotal = m_transitionRemaining = t;
    m_transitionType = type;
    // Types 1 and 2 stop the old clip's clock.
    if (type == 1 || type == 2) {
        m_previous.clock.playing = 0;
        return;
    }
    if (type != 4 && type != 16) return;  // 3 and above 4: the old clip plays on
    // The same clip again needs no fade.
    if (m_previous.animation == m_current.animation && m_previous.dataIndex == m_current.dataIndex) {
        m_transitionType = 0;
        m_transitionTotal = m_transitionRemaining = 0.0f;
        return;
    }
    // Type 4 fades between two running clips kept in step at shared morph markers.
    m_previous.clock.Play();
    m_transitionType = 4;
    const SkelAnimation* p = AnimationOf(m_previous);
    const SkelAnimation* n = AnimationOf(m_current);
    // Without markers on both clips the fade falls back to type 3, with the old clip playing on.
    if (!p || !n || p->morphMarkerCount == 0 || n->morphMarkerCount == 0) {
        m_transitionType = 3;
        return;
    }
    // The search starts at the old clip's marker segment around its key and steps through its
    // markers in play direction until one has a label the new clip also carries; the first such
    // marker of the new clip is taken.
    const bool reverse = m_previous.clock.reverse != 0;
    std::uint16_t pos = p->FindMorphSegment(m_previous.key, !reverse);
    if (pos >= p->morphMarkerCount) pos = 0;
    int match = -1;
    for (std::uint16_t tries = 0; tries < p->morphMarkerCount && match < 0; ++tries) {
        const char* label = p->GetMorphMarkerLabel(pos);
        for (std::uint16_t j = 0; j < n->morphMarkerCount; ++j) {
            if (SameLabel(label, n->GetMorphMarkerLabel(j))) {
                match = j;
                break;
            }
        }
        if (match < 0) pos = WrapNext(pos, p->morphMarkerCount, !reverse);
    }
    // No shared label: a type-3 fade without synchronisation.
    if (match < 0) {
        m_transitionType = 3;
        return;
    }
    m_previous.markerPosition = pos;
    // A scratch copy of the current channel sitting at the matched marker; Sync moves it to the
    // point that matches how far the old clip is past its own marker.
    AnimationChannel t2;
    t2.dataIndex = m_current.dataIndex;
    t2.animation = m_current.animation;
    t2.clock = m_current.clock;
    t2.eventKey = m_current.eventKey;
    t2.markerPosition = std::uint16_t(match);
    const float s = Sync(t2, m_previous);
    // The old clip's speed becomes the current speed divided by Sync's answer (the current speed
    // when that answer is 0), and its rate is kept relative to the global speed.
    m_previous.clock.speed = s != 0.0f ? m_current.clock.speed / s : m_current.clock.speed;
    m_previous.speedRate = m_globalSpeed != 0.0f ? m_previous.clock.speed / m_globalSpeed : 1.0f;
    // The current channel takes over the synced time, key and marker; the event key is then
    // rederived from the landing fraction.
    m_current.clock.time = t2.clock.time;
    m_current.key = t2.key;
    m_current.eventKey = t2.key;
    m_current.fraction = t2.fraction;
    m_current.markerPosition = t2.markerPosition;
    AdjustEventKeyAfterSeek(m_current);
}

// Moves `a` to the point matching `b`'s progress and answers `b`'s speed times the length ratio.
// Example: LA 1000, LB 500, one marker each at tA 100 and tB 50; `b` at 150 forward gives e 100, r
// 2, so `a` seeks to 300 and runs at twice `b`'s speed.
float SkelAnimState::Sync(AnimationChannel& a, AnimationChannel& b) {
    const SkelAnimation* aa = AnimationOf(a);
    const SkelAnimation* ba = AnimationOf(b);
    if (!aa || !ba || aa->morphMarkerCount == 0 || ba->morphMarkerCount == 0) return b.clock.speed;
    const bool ra = a.clock.reverse != 0, rb = b.clock.reverse != 0;
    const float tA = aa->GetMorphMarkerTime(a.markerPosition);
    const float tB = ba->GetMorphMarkerTime(b.markerPosition);
    const float LA = static_cast<float>(aa->GetLength());
    const float LB = static_cast<float>(ba->GetLength());
    const std::uint16_t mA = aa->morphMarkerCount, mB = ba->morphMarkerCount;
    // Lengths and marker distances of 0 give no ratio: the clips then run at the same pace.
    auto ratio = [](float x, float y) { return (y != 0.0f && std::isfinite(x / y)) ? x / y : 1.0f; };
    float r = ratio(LA, LB);
    // With several markers on both clips, each position first steps one marker on, then the pair
    // with the same label is searched for; r becomes the ratio of the distances from the starting
    // markers to that pair, each wrapped by its clip's length.
    if (mA > 1 && mB > 1) {
        // After this search `a`'s marker position holds the matched next marker, the key at which
        // WalkEvents syncs again.
        a.markerPosition = WrapNext(a.markerPosition % mA, mA, ra);
        b.markerPosition = WrapNext(b.markerPosition % mB, mB, rb);
        bool found = false;
        for (std::uint16_t i = 0; i < mA && !found; ++i) {
            for (std::uint16_t j = 0; j < mB; ++j) {
                if (SameLabel(aa->GetMorphMarkerLabel(a.markerPosition), ba->GetMorphMarkerLabel(b.markerPosition))) {
                    float dA = ra ? tA - aa->GetMorphMarkerTime(a.markerPosition)
                                  : aa->GetMorphMarkerTime(a.markerPosition) - tA;
                    if (dA <= 0.0f) dA += LA;
                    float dB = rb ? tB - ba->GetMorphMarkerTime(b.markerPosition)
                                  : ba->GetMorphMarkerTime(b.markerPosition) - tB;
                    if (dB <= 0.0f) dB += LB;
                    r = ratio(dA, dB);
                    found = true;
                    break;
                }
                b.markerPosition = WrapNext(b.markerPosition, mB, rb);
            }
            if (!found) a.markerPosition = WrapNext(a.markerPosition, mA, ra);
        }
    }
    // How far `b` is past its marker in its own play direction, wrapped once by its length.
    float e = rb ? tB - static_cast<float>(b.clock.time) : static_cast<float>(b.clock.time) - tB;
    if (e < 0.0f) e += LB;
    float time;
    if (!ra) {
        time = tA + e * r;
        // The target time is wrapped once into the clip's length.
        if (time >= LA) time -= LA;
    } else {
        time = tA - e * r;
        if (time < 0.0f) time += LA;
    }
    a.clock.SetLength(LA);
    a.clock.Seek(time);
    float fraction = 0.0f;
    a.key = ra ? aa->keyTimes.FindBackward(static_cast<float>(a.clock.time), a.eventKey, &fraction)
               : aa->keyTimes.FindForward(static_cast<float>(a.clock.time), a.eventKey, &fraction);
    a.fraction = fraction;
    const float answer = b.clock.speed * r;
    a.clock.SetSpeed(answer);
    a.eventKey = a.key;
    // The rate is kept relative to the global speed so SetAnimationSpeed can rescale it later.
    a.speedRate = m_globalSpeed != 0.0f ? a.clock.speed / m_globalSpeed : 1.0f;
    AdjustEventKeyAfterSeek(a);
    return answer;
}

// Group members index animations of the current channel's file; they are shifted to global
// indices. Example: that file in slot 1 after a 5-animation slot 0 makes member 2 global 7.
bool SkelAnimState::PlayAnimationGroup(std::uint16_t group, float transitTime, std::uint32_t transitType,
                                       float speed) {
    const SkelAnimsData* d = Data(m_current.dataIndex);
    const AnimationGroup* g = d ? d->GetGroup(group) : nullptr;
    if (!g) return false;
    if (g->members.empty()) {
        LogWarning("Failed to play animation group %s! No animations in this group!", g->name);
        return false;
    }
    // The group's members name animations of its own file.
    std::vector<AnimationGroupMember> members(g->members);
    const std::uint16_t offset = DataOffset(m_current.dataIndex);
    for (AnimationGroupMember& m : members) m.animation = std::uint16_t(m.animation + offset);
    return PlayGroupMembers(members.data(), std::uint32_t(members.size()), transitTime, transitType, speed);
}

bool SkelAnimState::PlayGroupMembers(const AnimationGroupMember* members, std::uint32_t count, float transitTime,
                                     std::uint32_t transitType, float speed) {
    if (!members || count == 0) return false;
    const int total = GetAnimationCount();
    std::vector<AnimationChannel> channels;
    channels.reserve(count);
    // m_groupPriority ends as the highest priority among whole-body members with all three part
    // bits, or 0.
    m_groupPriority = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const AnimationGroupMember& m = members[i];
        // Members that fail to resolve or to set are dropped; the group still plays when at least
        // one remains.
        if (m.animation >= total) continue;
        AnimationChannel c;
        std::uint16_t data = 0, animation = 0;
        if (!ResolveAnimation(m.animation, data, animation) || !SetChannel(c, data, animation, m.startTime, nullptr)) {
            continue;
        }
        c.clock.loop = m.loop;
        // A negative weight counts as 0.
        c.blendWeight = m.weight < 0.0f ? 0.0f : m.weight;
        c.priority = m.priority;
        if (c.wholeBody && c.partMask == 7) m_groupPriority = std::max<std::int32_t>(m_groupPriority, m.priority);
        // Follow the sync-to chain to the member it ends at; a loop cancels it.
        int target = -1;
        if (m.syncTo >= 0 && std::uint32_t(m.syncTo) < count) {
            int at = m.syncTo;
            std::uint32_t steps = 0;
            while (at >= 0 && std::uint32_t(at) < count && members[at].syncTo >= 0 &&
                   std::uint32_t(members[at].syncTo) < count) {
                at = members[at].syncTo;
                if (std::uint32_t(at) == i || ++steps > count) {
                    at = -1;
                    break;
                }
            }
            if (at >= 0 && std::uint32_t(at) != i) target = at;
        }
        // A synced member takes the target's rate scaled by their lengths. Example: own length
        // 2000 ms, target 1000 ms at rate 1, giving rate 2, so both finish a cycle together.
        float rate = m.speedRate;
        if (target >= 0) {
            std::uint16_t td = 0, ta = 0;
            const SkelAnimation* targetAnim =
                ResolveAnimation(members[target].animation, td, ta) ? Data(td)->GetAnimation(ta) : nullptr;
            const double lt = targetAnim ? targetAnim->GetLength() : 0.0;
            const double la = Data(data)->GetLength(animation);
            rate = lt > 0.0 ? float(members[target].speedRate * la / lt) : members[target].speedRate;
        }
        c.speedRate = rate;
        c.clock.SetSpeed(m_globalSpeed * rate);
        channels.push_back(std::move(c));
    }
    // With no playable member the call fails before any state changes.
    if (channels.empty()) return false;
    // After the sort the front member is the current channel and the rest become layers.
    std::stable_sort(channels.begin(), channels.end(), ChannelBefore);

    ClearEvents();
    const bool suppressed = m_suppressCrossFade;
    if (!suppressed) CopyToPrevious();
    const bool hadLayers = !m_layers.empty();
    AnimationChannel& first = channels.front();
    // The old clip's ids are kept to recognise a restart of the same clip.
    const std::uint16_t oldData = m_current.dataIndex, oldAnimation = m_current.animation;
    {
        // The current channel keeps its own pose buffer; its speed is the member's speed times the
        // call's speed.
        std::vector<TransformKey> keep;
        keep.swap(m_current.pose);
        const float firstSpeed = first.clock.speed;
        m_current = first;
        m_current.pose.swap(keep);
        m_current.clock.SetSpeed(firstSpeed * speed);
        m_current.clock.Play();
    }
    std::uint32_t type;
    float time;
    // Restarting the same clip while layers are or will be involved fades with type 3 over
    // kRestartTime.
    if (oldAnimation == m_current.animation && oldData == m_current.dataIndex && (hadLayers || channels.size() > 1)) {
        type = kRestartType;
        time = kRestartTime;
    } else {
        TransitionDefaults(type, time);
    }
    if (transitType != 16) type = transitType;
    if (transitTime >= -kTimeEpsilon) time = transitTime;
    // The old layers go with the previous channel so the fade still samples them.
    m_previousLayers.swap(m_layers);
    m_layers.clear();
    // At most kMaxLayers layers are kept; later members past the cap are dropped.
    for (std::size_t i = 1; i < channels.size() && m_layers.size() < kMaxLayers; ++i) {
        AnimationChannel& c = channels[i];
        ResetPose(c.pose, m_boneCount);
        c.clock.SetSpeed(c.clock.speed * speed);
        c.clock.Play();
        // The fade is read only after the layer's clock stops, when SampleLayered sets it to 1.
        c.fade = 0.0f;
        m_layers.push_back(std::move(c));
    }
    std::stable_sort(m_layers.begin(), m_layers.end(), ChannelBefore);
    if (!suppressed) StartCrossFade(type, time);
    else m_transitionType = 0, m_transitionTotal = m_transitionRemaining = 0.0f;
    m_suppressCrossFade = false;
    return true;
}

// Enable 0 turns the split off and succeeds; otherwise the split channel plays the clip, and a
// clip that cannot be set turns the split off and fails.
bool SkelAnimState::PlaySplitAnimation(std::uint8_t enable, std::uint16_t global, float startTime,
                                       std::uint8_t loopFlags, float speed) {
    m_splitActive = enable;
    if (!enable) return true;
    std::uint16_t data = 0, animation = 0;
    // Nothing to play: the split goes off rather than sampling nothing.
    if (!ResolveAnimation(global, data, animation) || !SetChannel(m_split, data, animation, startTime, nullptr)) {
        m_splitActive = 0;
        return false;
    }
    ApplyLoopFlags(m_split, loopFlags);
    m_split.clock.SetSpeed(m_globalSpeed * speed);
    m_split.clock.Play();
    m_splitActive = 1;
    return true;
}

// Sixteen floats are copied; a null matrix keeps the current one.
void SkelAnimState::SetSplitBoneMatrix(const float matrix[16]) {
    if (matrix) std::memcpy(m_splitBoneMatrix.m, matrix, 64);
}

// Reads the "Upper" and "Nether" sections, whose keys "0", "1", ... run until the first missing
// one; each value names a skeleton bone to mark. Marks are only ever set, so repeated loads add
// up. True once the file loads, even without either section.
bool SkelAnimState::LoadBodySplit(const char* iniFileName) {
    if (!iniFileName) return false;
    IniFile ini(iniFileName);
    if (!ini.Load()) return false;
    auto readSection = [&](const char* section, bool* set) {
        if (!ini.HasSection(section)) return;
        for (int n = 0;; ++n) {
            char key[16];
            std::snprintf(key, sizeof key, "%d", n);
            if (!ini.HasKey(section, key)) break;
            const char* value = ini.GetString(section, key, "");
            // The skeleton's own names: an animation's bone order need not be the skeleton's.
            for (std::uint16_t b = 0; b < m_boneCount; ++b) {
                const char* name = &m_boneNames[std::size_t(b) * kNameSize];
                // The split bone is found only while a section key is being read, so a file with
                // no keys leaves it unchanged.
                if (std::strncmp(name, kSplitBoneName, kNameSize) == 0) m_splitBone = b;
                if (value && std::strncmp(name, value, kNameSize) == 0) set[b] = true;
            }
        }
    };
    readSection("Upper", m_upper);
    readSection("Nether", m_lower);
    return true;
}

// --- update -----------------------------------------------------------------------------------

void SkelAnimState::UpdateSkeletalAnimation(bool computePose) {
    // Event ids hold only this update's events; the event queue itself keeps what has not been
    // popped.
    m_eventIdCount = 0;
    m_lastFadeFactor = 0.0f;
    // With no clip playing nothing advances; the pose is only caught up or republished.
    if (!m_current.clock.playing || m_current.animation == kNone) {
        // A clip that ended while nobody looked still owes its last pose.
        if (computePose && m_poseOwed) {
            CatchUpPose();
        } else if (computePose && m_overrideMarked && !m_pose.empty()) {
            m_published = m_pose.data();
            RebuildMatrices();
        }
        m_overrideMarked = false;
        return;
    }
    const bool fading = m_transitionRemaining > 0.0f;
    TransformKey* pose = computePose && !m_pose.empty() ? m_pose.data() : nullptr;
    TransformKey* previousPose = computePose && !m_previousPose.empty() ? m_previousPose.data() : nullptr;
    // Without a pose to compute, clocks, keys and layer fades still move on.
    if (fading && m_previous.animation != kNone) {
        m_previous.clock.Tick();
        FindChannelKey(m_previous);
        SampleLayered(m_previous, m_previousLayers, previousPose, true);
    }
    m_current.clock.Tick();
    FindChannelKey(m_current);
    SampleLayered(m_current, m_layers, pose, true);
    // The split clip is sampled after the layers onto the same pose and writes only lower bones,
    // so it replaces the current clip's lower body.
    if (m_splitActive && m_split.animation != kNone) {
        m_split.clock.Tick();
        FindChannelKey(m_split);
        m_splitSampling = 0;
        if (pose) SampleChannel(m_split, pose, nullptr, 1);
        m_splitSampling = 1;
    }
    if (m_transitionRemaining > 0.0f) {
        // Example: a 300 ms fade with 150 ms left gives 0.5; the factor runs from 1 towards 0 and
        // is kept for CatchUpPose.
        const float factor = m_transitionTotal > 0.0f ? m_transitionRemaining / m_transitionTotal : 0.0f;
        m_lastFadeFactor = factor;
        if (pose && previousPose) BlendTowardPrevious(pose, previousPose, factor);
        // The timer falls by frame milliseconds times the global speed, so at speed 1 with 16 ms
        // frames a 300 ms fade lasts about 19 updates.
        m_transitionRemaining -= static_cast<float>(GetFrameMilliseconds()) * m_globalSpeed;
        if (m_transitionRemaining <= 0.0f) {
            m_transitionRemaining = 0.0f;
            // When the fade ends the old clip's clock stops.
            m_previous.clock.playing = 0;
        }
    }
    if (pose) {
        m_published = m_pose.data();
        m_overrideMarked = false;
        RebuildMatrices();
    }
    // An update that skipped the pose owes one; CatchUpPose pays it on the next computing update
    // after the clip stops.
    m_poseOwed = !pose && !m_pose.empty();
    WalkEvents();
}

// Without the split every bone blends towards the old pose; with it only upper bones do.
void SkelAnimState::BlendTowardPrevious(TransformKey* pose, const TransformKey* previousPose, float factor) const {
    if (!m_splitActive) {
        for (std::uint16_t b = 0; b < m_boneCount; ++b) BlendTransformKey(pose[b], previousPose[b], factor);
        return;
    }
    // The old pose's lower bones are those of the call that started the fade: the split clip
    // has moved them on since.
    for (std::uint16_t b = 0; b < m_boneCount; ++b) {
        if (m_upper[b]) BlendTransformKey(pose[b], previousPose[b], factor);
    }
}

// Resamples the channels at the keys already reached, without advancing clocks or fades, and
// applies the last update's fade factor.
void SkelAnimState::CatchUpPose() {
    m_poseOwed = false;
    if (m_pose.empty() || m_current.animation == kNone) return;
    TransformKey* pose = m_pose.data();
    TransformKey* previousPose = m_previousPose.empty() ? nullptr : m_previousPose.data();
    // The last update blended with this factor; 0 when it did not fade.
    const float factor = m_lastFadeFactor;
    const bool fading = factor > 0.0f && m_previous.animation != kNone;
    if (fading) SampleLayered(m_previous, m_previousLayers, previousPose, false);
    SampleLayered(m_current, m_layers, pose, false);
    if (m_splitActive && m_split.animation != kNone) {
        m_splitSampling = 0;
        SampleChannel(m_split, pose, nullptr, 1);
        m_splitSampling = 1;
    }
    if (fading && previousPose) BlendTowardPrevious(pose, previousPose, factor);
    m_published = m_pose.data();
    m_overrideMarked = false;
    RebuildMatrices();
}

// Fires the events of the keys after eventKey up to the current key in play direction, at most one
// lap. Example: 10 keys going forward from eventKey 8 to key 1 fire keys 9, 0 and 1.
void SkelAnimState::WalkEvents() {
    const SkelAnimation* anim = AnimationOf(m_current);
    const std::uint16_t keys = anim ? anim->GetKeyCount() : 0;
    if (!keys) return;
    const bool reverse = m_current.clock.reverse != 0;
    std::uint16_t k = m_current.eventKey;
    const std::uint16_t target = m_current.key;
    for (std::uint32_t steps = 0; k != target && steps < keys; ++steps) {
        k = WrapNext(k, keys, reverse);
        const char* name = anim->GetEvent(k);
        // At most kMaxEvents events are taken per update; when the ring is full the oldest is
        // dropped to make room.
        if (name && m_eventIdCount < kMaxEvents) {
            if (m_eventQueueCount == kMaxEvents) {
                m_eventQueueFirst = (m_eventQueueFirst + 1) % kMaxEvents;
                --m_eventQueueCount;
            }
            m_eventQueue[(m_eventQueueFirst + m_eventQueueCount) % kMaxEvents] = name;
            ++m_eventQueueCount;
            // The id kept is the name's 64-bit hash cut to 32 bits.
            m_eventIds[m_eventIdCount % kEventIdSlots] = static_cast<std::uint32_t>(NameHash64(name));
            ++m_eventIdCount;
        }
        // During a type-4 fade, each time the current clip passes its next marker key the old clip
        // is resynced to it.
        if (m_transitionType == 4 && m_previous.clock.playing && anim->morphMarkerCount &&
            k == anim->GetMorphMarkerKey(m_current.markerPosition)) {
            Sync(m_previous, m_current);
        }
    }
    // The walk ends caught up, so the next update starts from the key just reached.
    m_current.eventKey = target;
}

// Oldest first; null when the queue is empty.
const char* SkelAnimState::PopEvent() {
    if (m_eventQueueCount == 0) return nullptr;
    const char* name = m_eventQueue[m_eventQueueFirst];
    m_eventQueueFirst = (m_eventQueueFirst + 1) % kMaxEvents;
    --m_eventQueueCount;
    return name;
}

// The i-th oldest queued event without removing it; null past the end.
const char* SkelAnimState::QueuedEvent(std::size_t i) const {
    return i < m_eventQueueCount ? m_eventQueue[(m_eventQueueFirst + i) % kMaxEvents] : nullptr;
}

// --- matrices -----------------------------------------------------------------------------------

void SkelAnimState::ComposeBone(std::uint16_t b, const TransformKey* pose) {
    // The bone's matrix is its local matrix times its parent's, so the parent's must already be
    // built, which the walk order ensures.
    Matrix local;
    TransformKey::ToMatrix(pose[b], local);
    if (b == m_splitBone) MatrixMultiplyFast(m_splitBoneMatrix, local, local);
    const std::uint8_t parent = m_links[b].parent;
    if (parent == kNoBone) m_boneMatrices[b] = local;
    else MatrixMultiplyFast(local, m_boneMatrices[parent], m_boneMatrices[b]);
}

// Only the contiguous walk run of the bone's subtree is recomposed, from the published pose.
void SkelAnimState::RebuildSubtree(std::uint16_t bone) {
    for (std::size_t i = SubtreeBegin(bone); i < SubtreeEnd(bone); ++i) ComposeBone(m_walk[i], m_published);
}

// The cached bound is invalidated first, even when the guards below stop the rebuild.
void SkelAnimState::RebuildMatrices() {
    m_boundValid = false;
    if (!m_published || !m_boneMatrices || m_walk.size() != m_boneCount) return;
    const Binding* binding = BindingOf(m_current);
    // A partial clip without a split recomposes only its pivot's subtree; the other bones keep
    // their last matrices.
    if (binding && !m_current.wholeBody && binding->startBone != kNoBone && !m_splitActive) {
        RebuildSubtree(binding->startBone);
        return;
    }
    // Every root's subtree in turn (one walk with a single root).
    for (std::uint8_t b : m_walk) ComposeBone(b, m_published);
}

void SkelAnimState::SetAnimationSpeed(float speed) {
    // Zero, negative and NaN speeds are ignored; the rest is capped at 4, so 6 becomes 4.
    if (!(speed > 0.0f)) return;
    m_globalSpeed = std::min(speed, 4.0f);
    m_previous.clock.SetSpeed(m_previous.speedRate * m_globalSpeed);
    // Without layers the current clip runs at the global speed itself; with layers each channel
    // keeps its own rate times the global speed.
    m_current.clock.SetSpeed(m_layers.empty() ? m_globalSpeed : m_current.speedRate * m_globalSpeed);
    for (AnimationChannel& c : m_layers) c.clock.SetSpeed(c.speedRate * m_globalSpeed);
    for (AnimationChannel& c : m_previousLayers) c.clock.SetSpeed(c.speedRate * m_globalSpeed);
}

std::uint16_t SkelAnimState::GetCurrentAnimation() const { return GlobalOf(m_current); }

float SkelAnimState::GetAnimationLength() const { return static_cast<float>(m_current.clock.length); }

// Without layers, or for kNone, this asks the current clip; otherwise the current clip or the
// layer with that index, and false when neither plays it.
bool SkelAnimState::IsAnimationPlaying(std::uint16_t global) const {
    if (m_layers.empty() || global == kNone) return m_current.clock.playing != 0;
    if (GlobalOf(m_current) == global) return m_current.clock.playing != 0;
    for (const AnimationChannel& c : m_layers) {
        if (GlobalOf(c) == global) return c.clock.playing != 0;
    }
    return false;
}

// The same search; an animation found nowhere counts as finished.
bool SkelAnimState::IsAnimationFinished(std::uint16_t global) const {
    if (m_layers.empty() || global == kNone) return m_current.clock.HasEnded();
    if (GlobalOf(m_current) == global) return m_current.clock.HasEnded();
    for (const AnimationChannel& c : m_layers) {
        if (GlobalOf(c) == global) return c.clock.HasEnded();
    }
    return true;
}

// A layer is seeked only when it plays this index; an index played by no channel changes nothing.
void SkelAnimState::SetAnimationTime(float time, std::uint16_t global) {
    AnimationChannel* c = &m_current;
    if (!m_layers.empty() && global != kNone && GlobalOf(m_current) != global) {
        c = nullptr;
        for (AnimationChannel& l : m_layers) {
            if (GlobalOf(l) == global) {
                c = &l;
                break;
            }
        }
    }
    if (!c || c->animation == kNone) return;
    c->clock.Seek(time);
    // The event key is rederived from key 0 so the key landed on fires on the next walk.
    c->eventKey = 0;
    FindChannelKey(*c);
    AdjustEventKeyAfterSeek(*c);
}

bool SkelAnimState::SetCurrentChannel(std::uint16_t data, std::uint16_t animation, float startTime) {
    return SetChannel(m_current, data, animation, startTime, m_pose.empty() ? nullptr : m_pose.data());
}

std::uint16_t SkelAnimState::CurrentKeyCount() const { return KeyCountOf(m_current); }

std::uint16_t SkelAnimState::KeyCountOf(const AnimationChannel& c) const {
    const SkelAnimation* anim = AnimationOf(c);
    return anim ? anim->GetKeyCount() : 0;
}

// A negative time answers the current key; later times are clamped to the last key time; kNone
// without a clip.
std::uint16_t SkelAnimState::CurrentKeyAt(float time) const {
    const SkelAnimation* anim = AnimationOf(m_current);
    if (!anim || anim->GetKeyCount() == 0) return kNone;
    if (time < 0.0f) return m_current.key;
    const float last = static_cast<float>(anim->keyTimes.Length());
    float fraction = 0.0f;
    return anim->keyTimes.FindForward(std::min(time, last), 0, &fraction);
}

// Holds the current clip on one key, with fraction 0, and rebuilds the matrices; the clock is not
// moved.
bool SkelAnimState::PoseCurrentAtKey(std::uint16_t key) {
    const SkelAnimation* anim = AnimationOf(m_current);
    if (!anim || key >= anim->GetKeyCount() || m_pose.empty()) return false;
    m_current.key = key;
    m_current.fraction = 0.0f;
    SampleChannel(m_current, m_pose.data(), nullptr, 0);
    m_published = m_pose.data();
    RebuildMatrices();
    return true;
}

// Poses a clip at a key into the caller's buffers without touching the state; `matrices` needs one
// entry per bone. Bones the clip does not drive keep default keys, and neither the split bone
// matrix nor the split marks apply.
bool SkelAnimState::PoseAside(std::uint16_t data, std::uint16_t animation, std::uint16_t key,
                              std::vector<TransformKey>& pose, Matrix* matrices) const {
    AnimationChannel c;
    c.dataIndex = data;
    c.animation = animation;
    const SkelAnimation* anim = AnimationOf(c);
    const Binding* binding = BindingOf(c);
    if (!anim || !binding || !matrices || key >= anim->GetKeyCount() || m_walk.size() != m_boneCount) return false;
    c.wholeBody = binding->wholeBody;
    c.partMask = anim->partMask;
    c.key = key;
    c.fraction = 0.0f;
    pose.assign(m_boneCount, TransformKey{});
    // Every bone the clip drives, whatever the split of the figure that loads it.
    const auto [begin, end] = DrivenRange(c.wholeBody, *binding);
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t b = m_walk[i];
        const std::uint16_t channel = binding->table[b];
        if (channel != kNone) anim->channels[channel].Sample(key, 0.0f, pose[b]);
    }
    // Parents first, as the walk composes them; the split-bone turn is one model's, not the file's.
    for (std::uint8_t b : m_walk) {
        Matrix local;
        TransformKey::ToMatrix(pose[b], local);
        const std::uint8_t parent = m_links[b].parent;
        if (parent == kNoBone) matrices[b] = local;
        else MatrixMultiplyFast(local, matrices[parent], matrices[b]);
    }
    return true;
}

float SkelAnimState::GetAnimationTime() const { return static_cast<float>(m_current.clock.time); }

void SkelAnimState::SetAnimationLoop(bool loop) { m_current.clock.loop = loop ? 1 : 0; }

bool SkelAnimState::IsAnimationLoop() const { return m_current.clock.loop != 0; }

// --- bones --------------------------------------------------------------------------------------

bool SkelAnimState::GetBoneTransform(std::uint32_t bone, float* position, float* rotation, float* scale) const {
    // Reads the published pose, which is the override pose while one is marked.
    if (bone >= m_boneCount || !m_published) return false;
    const TransformKey& k = m_published[bone];
    if (position) std::memcpy(position, &k.position, 12);
    // The rotation is copied only when the key's euler order is 0.
    if (rotation && k.eulerOrder == 0) std::memcpy(rotation, &k.rotation, 16);
    if (scale) std::memcpy(scale, &k.scale, 12);
    return true;
}

// Works on a copy of the published pose with the current clip resampled forward at `time` (clamped
// to its length), then composes the chain from the root down to the bone; the state is left
// untouched.
bool SkelAnimState::SampleBoneAt(std::uint32_t bone, float time, Matrix& out) const {
    if (bone >= m_boneCount || !m_published || m_walk.size() != m_boneCount) return false;
    std::vector<TransformKey> pose(m_published, m_published + m_boneCount);
    AnimationChannel c = m_current;
    if (const SkelAnimation* anim = AnimationOf(c)) {
        const double length = std::max(double(anim->GetLength()), 0.0);
        c.clock.time = std::clamp(double(time), 0.0, length);
        c.eventKey = 0;
        c.clock.reverse = 0;
        FindChannelKey(c);
        SampleChannel(c, pose.data(), nullptr, 0);
    }
    // From the root down to the bone, as the matrix walk composes them.
    std::uint8_t chain[256];
    std::size_t depth = 0;
    // Example: bone 5 under 2 under 0 gives the chain 5, 2, 0, composed from 0 down; the depth
    // bound stops a walk longer than the bone count.
    for (std::uint32_t b = bone; b != kNoBone && depth < m_boneCount; b = m_links[b].parent) chain[depth++] = std::uint8_t(b);
    MatrixIdentity(out);
    for (std::size_t i = depth; i-- > 0;) {
        const std::uint8_t b = chain[i];
        Matrix local;
        TransformKey::ToMatrix(pose[b], local);
        if (b == m_splitBone) MatrixMultiplyFast(m_splitBoneMatrix, local, local);
        if (i + 1 == depth) out = local;
        else MatrixMultiplyFast(local, Matrix(out), out);
    }
    return true;
}

void SkelAnimState::SetBoneTransform(std::uint32_t bone, float weight, const float* position, const float* rotation,
                                     const float* scale) {
    // Weights at or below the tolerance, NaN included, change nothing.
    if (bone >= m_boneCount || !(weight > kTimeEpsilon) || !m_published) return;
    if (!m_overrideMarked) {
        // The first override since the last update starts from the published pose; later overrides
        // build on the override pose.
        if (m_published != m_overridePose.data()) std::copy(m_published, m_published + m_boneCount, m_overridePose.begin());
        m_overrideMarked = true;
    }
    TransformKey& k = m_overridePose[bone];
    // Weights from 0.9999 set the value outright; smaller ones move part of the way, so 0.25 moves
    // a position a quarter of the way to the target.
    const bool full = weight >= 0.9999f;
    if (position) {
        const Vec3 p{position[0], position[1], position[2]};
        if (full) k.position = p;
        else Vec3Lerp(k.position, p, weight, k.position);
    }
    if (rotation && k.eulerOrder == 0) {
        const Quaternion q{rotation[0], rotation[1], rotation[2], rotation[3]};
        if (full) k.rotation = q;
        else QuaternionSlerp(k.rotation, k.rotation, q, weight);
    }
    if (scale) {
        const Vec3 s{scale[0], scale[1], scale[2]};
        if (full) k.scale = s;
        else Vec3Lerp(k.scale, s, weight, k.scale);
    }
    m_published = m_overridePose.data();
    m_boundValid = false;
    // Only the bone's subtree is recomposed; its ancestors are unchanged.
    RebuildSubtree(std::uint16_t(bone));
}

// Box of the bone origins, taken from row 3 of each bone matrix, with every half extent grown by a
// tenth of the largest. Example: half extents 1, 2 and 0.5 grow by 0.2 to 1.2, 2.2 and 0.7. Cached
// until the matrices are rebuilt or overridden; with no bones both vectors are zero.
void SkelAnimState::GetSkeletonBound(Vec3& centre, Vec3& halfExtents) {
    if (!m_boundValid) {
        Vec3 lo{0, 0, 0}, hi{0, 0, 0};
        for (std::uint16_t b = 0; b < m_boneCount; ++b) {
            const Vec3 p = m_boneMatrices[b].Row(3);
            if (b == 0) {
                lo = hi = p;
                continue;
            }
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        m_boundCentre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
        Vec3 h{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
        const float grow = 0.1f * std::max(h.x, std::max(h.y, h.z));
        m_boundHalf = {h.x + grow, h.y + grow, h.z + grow};
        m_boundValid = true;
    }
    centre = m_boundCentre;
    halfExtents = m_boundHalf;
}

// The first bone whose 32-byte name slot matches; kNone for null or no match.
std::uint16_t SkelAnimState::FindBone(const char* name) const {
    if (!name) return kNone;
    for (std::uint16_t b = 0; b < m_boneCount; ++b) {
        if (std::strncmp(&m_boneNames[std::size_t(b) * kNameSize], name, kNameSize) == 0) return b;
    }
    return kNone;
}

// Points into the name storage, valid until the skeleton is reset; null past the bone count.
const char* SkelAnimState::GetBoneName(std::uint32_t bone) const {
    return bone < m_boneCount ? &m_boneNames[std::size_t(bone) * kNameSize] : nullptr;
}

}  // namespace quor
