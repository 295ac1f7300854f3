/*
 * Reads and holds the skeleton of a skeletal mesh file: bone parents, names, optional per-bone
 * bounds, bind matrices with their inverses, and per-animation frame bounds grouped into named
 * animation sets. ReadCommonDataV2 and ReadCommonDataV3 read the base mesh data first and then
 * ReadSkeletonBlock, which rejects parent arrays that loop before setting boneCount and stamps
 * that count into each vertex LOD. Frame bounds come either from the file or from the setters,
 * called in the order SetAnimationCount, SetFrameCount, SetFrameBound for each frame, then
 * FinishFrameBounds, and skeletalMemorySize is adjusted by each of them. SkinReaches builds, once,
 * a box per sub-mesh and per bone of the vertices that bone moves, plus one entry for the whole
 * mesh. SkinReach::Bound carries those boxes through a bone palette to bound a pose.
 */
#include "world/skeleton/MeshSkeletalData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/IXmlNode.h"
#include "world/core/Log.h"
#include "world/core/XmlNodePtr.h"
#include "world/core/Memory.h"
#include "world/mesh/MeshVertexData.h"
#include "world/mesh/SkeletalMakers.h"
#include "world/skeleton/MeshSkelSegment.h"

namespace quor {

namespace {
// File versions at or above each value carry the matching block: bind matrices, a list of
// animation sets, bone bounds, and sockets that name their bone instead of indexing it.
constexpr std::uint32_t kBindPoseVersion = 0x20010;
constexpr std::uint32_t kSetListVersion = 0x20015;
constexpr std::uint32_t kBoneBoundsVersion = 0x20016;
constexpr std::uint32_t kBonesLinkedByNameVersion = 0x30001;

// Text is a 16-bit length followed by that many bytes with no terminator; on a failed read the
// output is left untouched.
bool ReadText(BinaryReader& in, std::string& out) {
    const std::uint16_t length = in.U16();
    const std::uint8_t* text = in.Span(length);
    if (!in.Ok()) return false;
    out.assign(reinterpret_cast<const char*>(text), length);
    return true;
}

// The mesh cache makes the data of skeletal mesh files through the mesh floor's maker.
[[maybe_unused]] const bool g_makerRegistered = [] {
    // Runs during static initialisation, so the skeletal maker is in place before any mesh file is
    // loaded.
    SkeletalMeshMakers().data = []() -> MeshData* { return NewObject<MeshSkeletalData>(); };
    return true;
}();
}  // namespace

// Worked example: parents {255,0,1} pass, because bone 1 walks to 0, which is already known to
// reach the root. Parents {1,0} fail: bone 0 is marked as on the walk, then bone 1, and the walk
// returns to 0 while it is still marked. A bone that is its own parent fails the same way.
bool MeshSkeletalData::ParentsReachRoots(const std::uint8_t* parents, std::uint16_t count) {
    // Every walk from a bone to its root ends unless the parents loop; the playback walks up
    // the parents and would never end on such a skeleton. A walk stops at a bone an earlier
    // walk has already led to a root, so each bone is visited once.
    enum : std::uint8_t { kUnknown, kOnWalk, kReachesRoot };
    std::vector<std::uint8_t> state(count, kUnknown);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint16_t bone = i;
        while (state[bone] == kUnknown && parents[bone] != kNoBone) {
            // A parent index past the skeleton would index beyond state and parents, so it fails
            // the whole check.
            if (parents[bone] >= count) return false;
            state[bone] = kOnWalk;
            bone = parents[bone];
        }
        if (state[bone] == kOnWalk) return false;  // the walk came back on itself
        // Marks every bone of this walk, stopping at the first bone an earlier walk has already
        // marked, so the total work stays linear.
        for (bone = i; state[bone] != kReachesRoot; bone = parents[bone]) {
            state[bone] = kReachesRoot;
            if (parents[bone] == kNoBone) break;
        }
    }
    return true;
}

// Bones that are never read stay parentless, and ReadSkeletonBlock depends on that when it
// searches for the root.
MeshSkeletalData::MeshSkeletalData() { std::memset(parents, kNoBone, sizeof parents); }

// The call is qualified so it always runs this class's Clear, which resets the skeleton and then
// the base data.
MeshSkeletalData::~MeshSkeletalData() { MeshSkeletalData::Clear(); }

void MeshSkeletalData::Clear() {
    boneCount = 0;
    std::memset(parents, kNoBone, sizeof parents);
    rootBone = kNoBone;
    boneNames.clear();
    boneBounds.clear();
    bindMatrices.reset();
    animationSets.clear();
    boundsEntryCounts.clear();
    skeletalMemorySize = 0;
    MeshData::Clear();
}

// Built on the first call only, under std::call_once, so concurrent first callers wait for one
// build; later calls return the same vector.
const std::vector<MeshSkeletalData::SkinReach>& MeshSkeletalData::SkinReaches() const {
    std::call_once(m_skinReachesBuilt, [this] { BuildSkinReaches(); });
    return m_skinReaches;
}

// Entry i of the result covers range index i merged over every LOD, and the extra last entry
// covers every vertex of every LOD.
void MeshSkeletalData::BuildSkinReaches() const {
    std::uint32_t subs = 0;
    for (int l = 0; l < lodCount; ++l) {
        if (const MeshVertexData* lod = GetLod(l)) subs = std::max(subs, std::uint32_t(lod->ranges.size()));
    }
    // Per sub-mesh and bone while building; the boxes are kept for the bones that move a vertex.
    struct Box {
        bool any = false;
        Vec3 lo, hi;
        void Add(const Vec3& p) {
            if (!any) {
                lo = hi = p;
                any = true;
                return;
            }
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    };
    struct Building {
        std::vector<Box> bones;
        Box still;
        bool anySum = false;
        float sumMin = 1.0f, sumMax = 1.0f, negativeMax = 0.0f;
    };
    std::vector<Building> building(std::size_t(subs) + 1);
    for (Building& b : building) b.bones.resize(boneCount);
    Building& whole = building.back();
    for (int l = 0; l < lodCount; ++l) {
        const auto* lod = dynamic_cast<const MeshSkelVertexData*>(GetLod(l));
        // A LOD whose arrays are shorter than vertexCount (positions) or four per vertex (indices,
        // weights) is skipped, so the loops below never read past them.
        if (!lod || lod->positions.size() < lod->vertexCount || lod->boneIndices.size() < std::size_t(lod->vertexCount) * 4 ||
            lod->weights.size() < std::size_t(lod->vertexCount) * 4)
            continue;
        for (std::size_t i = 0; i < lod->ranges.size(); ++i) {
            const SubMeshRange& r = lod->ranges[i];
            // The range is checked as firstVertex plus count within vertexCount, written without
            // an addition so unsigned values cannot overflow.
            if (r.firstVertex > lod->vertexCount || r.vertexCount > lod->vertexCount - r.firstVertex) continue;
            for (std::uint32_t v = r.firstVertex; v < r.firstVertex + r.vertexCount; ++v) {
                const Vec3& p = lod->positions[v];
                const std::uint8_t* idx = &lod->boneIndices[std::size_t(v) * 4];
                const float* w = &lod->weights[std::size_t(v) * 4];
                const int n = SkinInfluences(idx, boneCount);
                float positive = 1.0f, negative = 0.0f;
                // The same vertex is added to its sub-mesh entry and to the whole-mesh entry;
                // positive and negative are recomputed identically on the second pass.
                for (Building* b : {&building[i], &whole}) {
                    if (n == 0) {
                        // Skinning leaves it where it is.
                        b->still.Add(p);
                        continue;
                    }
                    // A lone influence keeps the weight sum at 1 and the negative sum at 0,
                    // whatever its stored weight is.
                    if (n == 1) {
                        b->bones[idx[0]].Add(p);
                    } else {
                        positive = negative = 0.0f;
                        for (int k = 0; k < n; ++k) {
                            // A zero weight leaves the bone's box unchanged but still counts in
                            // the sums, with no effect.
                            if (w[k] != 0.0f) b->bones[idx[k]].Add(p);
                            (w[k] > 0.0f ? positive : negative) += std::fabs(w[k]);
                        }
                    }
                    // The first vertex sets the range; afterwards it only widens. With no skinned
                    // vertex, sumMin and sumMax stay at 1 and negativeMax stays at 0.
                    b->sumMin = b->anySum ? std::min(b->sumMin, positive) : positive;
                    b->sumMax = b->anySum ? std::max(b->sumMax, positive) : positive;
                    b->negativeMax = std::max(b->negativeMax, negative);
                    b->anySum = true;
                }
            }
        }
    }
    m_skinReaches.assign(building.size(), SkinReach{});
    for (std::size_t i = 0; i < building.size(); ++i) {
        const Building& b = building[i];
        SkinReach& reach = m_skinReaches[i];
        for (std::uint16_t bone = 0; bone < boneCount; ++bone) {
            // Only bones that move at least one vertex get a box, so Bound loops over fewer
            // entries than the bone count.
            if (b.bones[bone].any) reach.boxes.push_back({std::uint8_t(bone), b.bones[bone].lo, b.bones[bone].hi});
        }
        reach.anyStill = b.still.any;
        reach.stillLo = b.still.lo;
        reach.stillHi = b.still.hi;
        reach.sumMin = b.sumMin;
        reach.sumMax = b.sumMax;
        reach.negativeMax = b.negativeMax;
    }
}

// Returns false when no bone box could be carried, for example with a null palette or bone indexes
// at or past count; in that case out is untouched, even when unmoved vertices exist.
bool MeshSkeletalData::SkinReach::Bound(const Matrix* palette, std::uint32_t count, Bounds& out) const {
    bool any = false;
    Vec3 lo, hi;
    auto merge = [&](const Vec3& l, const Vec3& h) {
        if (!any) {
            lo = l, hi = h, any = true;
            return;
        }
        lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
        hi = {std::max(hi.x, h.x), std::max(hi.y, h.y), std::max(hi.z, h.z)};
    };
    for (const BoneBox& box : boxes) {
        if (!palette || box.bone >= count) continue;
        // The box through the bone's matrix (row vectors): the centre moved, the half extents
        // through the absolute values of the matrix's rows.
        const float* m = palette[box.bone].m;
        const Vec3 c{(box.lo.x + box.hi.x) * 0.5f, (box.lo.y + box.hi.y) * 0.5f, (box.lo.z + box.hi.z) * 0.5f};
        const Vec3 h{(box.hi.x - box.lo.x) * 0.5f, (box.hi.y - box.lo.y) * 0.5f, (box.hi.z - box.lo.z) * 0.5f};
        Vec3 centre, half;
        // Worked example: a box from (0,0,0) to (2,0,0) through a matrix with no rotation and a
        // translation of (5,0,0) has centre (6,0,0) and half size (1,0,0), so it lands at 5..7 on
        // x.
        centre.x = c.x * m[0] + c.y * m[4] + c.z * m[8] + m[12];
        centre.y = c.x * m[1] + c.y * m[5] + c.z * m[9] + m[13];
        centre.z = c.x * m[2] + c.y * m[6] + c.z * m[10] + m[14];
        half.x = h.x * std::fabs(m[0]) + h.y * std::fabs(m[4]) + h.z * std::fabs(m[8]);
        half.y = h.x * std::fabs(m[1]) + h.y * std::fabs(m[5]) + h.z * std::fabs(m[9]);
        half.z = h.x * std::fabs(m[2]) + h.y * std::fabs(m[6]) + h.z * std::fabs(m[10]);
        merge(centre - half, centre + half);
    }
    if (any) {
        // A vertex is the weighted sum of its bones' carries, each inside the box: with weights
        // summing to 1 it is inside too; other sums scale it, negative weights mirror it.
        auto scaled = [&](float l, float h, float& outLo, float& outHi) {
            // Worked example: with sumMin 1, sumMax 1.2 and negativeMax 0, the span -1..2 becomes
            // -1.2..2.4. With weights summing to exactly 1 and no negative weights, the box is
            // unchanged.
            outLo = std::min(sumMin * l, sumMax * l) - negativeMax * std::max(h, 0.0f);
            outHi = std::max(sumMin * h, sumMax * h) + negativeMax * std::max(-l, 0.0f);
        };
        Vec3 l = lo, h = hi;
        scaled(l.x, h.x, lo.x, hi.x);
        scaled(l.y, h.y, lo.y, hi.y);
        scaled(l.z, h.z, lo.z, hi.z);
    }
    // Unmoved vertices are merged after the scaling, since skinning does not move them.
    if (anyStill) merge(stillLo, stillHi);
    if (!any) return false;
    out.SetBoxFromMinMax(lo, hi);
    out.radius = Vec3Length(out.half);
    return true;
}

// Each LOD slot gets skeletal vertex data, which the dynamic_cast in BuildSkinReaches expects; a
// LOD made any other way is skipped there.
MeshVertexData* MeshSkeletalData::CreateVertexData(int lod) {
    lods[lod] = std::make_unique<MeshSkelVertexData>();
    return lods[lod].get();
}

bool MeshSkeletalData::CheckFileType(BinaryReader& in) { return ReadFileHeader(in, true); }

bool MeshSkeletalData::ReadCommonDataV2(BinaryReader& in) {
    return MeshData::ReadCommonDataV2(in) && ReadSkeletonBlock(in);
}

bool MeshSkeletalData::ReadCommonDataV3(BinaryReader& in) {
    return MeshData::ReadCommonDataV3(in) && ReadSkeletonBlock(in);
}

// Reads nothing and only reports the reader's state.
bool MeshSkeletalData::ReadFrameBounds(BinaryReader& in) { return in.Ok(); }

bool MeshSkeletalData::ReadSkeletonBlock(BinaryReader& in) {
    const std::uint16_t count = in.U16();
    if (!in.Ok()) return false;
    // A file with no bones loads as unskinned data: the skeleton is left cleared and the read
    // succeeds.
    if (count == 0) return true;
    // Parents and skinned vertices name bones by a byte with 255 as "none".
    if (count > kMaxBones || !in.CheckCount(count, 1 + kBoneNameSize)) {
        LogError("Bad format in mesh file %s!", loadingName_);
        in.Fail();
        return false;
    }
    in.Bytes(parents, count);
    if (!ParentsReachRoots(parents, count)) {
        LogError("Bad format in mesh file %s!", loadingName_);
        // The parents are reset so a rejected skeleton leaves no partly read bones behind;
        // boneCount has not been set yet.
        std::memset(parents, kNoBone, sizeof parents);
        in.Fail();
        return false;
    }
    boneCount = count;
    rootBone = kNoBone;
    bool rootSeen = false;
    // rootBone names the only parentless bone. With two or more parentless bones it is kNoBone, as
    // in {255,0,255}.
    for (std::uint16_t i = 0; i < count; ++i) {
        if (parents[i] != kNoBone) continue;
        if (rootSeen) {
            rootBone = kNoBone;  // several roots
            break;
        }
        rootSeen = true;
        rootBone = i;
    }
    boneNames.resize(std::size_t(count) * kBoneNameSize);
    in.Bytes(boneNames.data(), boneNames.size());
    if (version >= kBoneBoundsVersion && in.U8() != 0) {
        if (!in.CheckCount(count, 28)) return false;
        boneBounds.resize(count);
        for (Bounds& b : boneBounds) ReadBounds(in, b);
        // A NaN radius on the first record marks the whole block as unset, so all the bone bounds
        // are dropped.
        if (std::isnan(boneBounds[0].radius)) boneBounds.clear();
    }
    if (version >= kBindPoseVersion) {
        if (!in.CheckCount(count, 64)) return false;
        // The array holds count bind matrices followed by their count inverses;
        // GetInverseBindMatrix reads from the second half.
        bindMatrices.reset(NewArray<Matrix>(std::size_t(count) * 2));
        if (!bindMatrices) return false;
        for (std::uint16_t i = 0; i < count; ++i) in.F32s(bindMatrices[i].m, 16);
        for (std::uint16_t i = 0; i < count; ++i) {
            bindMatrices[count + i] = bindMatrices[i];
            // A singular pose has no inverse: skinning through the stored pose itself would
            // throw its vertices away, the identity leaves them where the file put them.
            if (!MatrixInverse(bindMatrices[count + i])) {
                LogWarning("Bone %.32s of mesh %s has a singular bind matrix: its inverse is the identity",
                           boneNames.empty() ? "" : &boneNames[std::size_t(i) * kBoneNameSize], loadingName_);
                MatrixIdentity(bindMatrices[count + i]);
            }
        }
    }
    // Older files hold a single set name, and an empty name means no set at all.
    if (version < kSetListVersion) {
        std::string name;
        if (!ReadText(in, name)) return false;
        if (!name.empty()) animationSets.push_back(AnimationSet{name, 0, {}});
    } else {
        const std::uint16_t sets = in.U16();
        if (!in.CheckCount(sets, 2)) return false;
        animationSets.resize(sets);
        for (AnimationSet& set : animationSets) {
            if (!ReadText(in, set.name)) return false;
        }
        if (in.U8() != 0) {
            for (AnimationSet& set : animationSets) {
                set.contentHash = in.U32();
                const std::uint16_t animations = in.U16();
                if (!in.CheckCount(animations, 2)) return false;
                set.animations.resize(animations);
                // Sizes the per-animation entry counts from the animation count of the set being
                // read.
                boundsEntryCounts.assign(animations, 0);
                for (std::uint16_t a = 0; a < animations; ++a) {
                    AnimationBounds& anim = set.animations[a];
                    anim.frameCount = in.U16();
                    if (!in.CheckCount(anim.frameCount, 28)) return false;
                    // The array is twice the frame count: the first half holds the bounds read
                    // from the file, and the second half is left for BuildPairUnions to fill.
                    anim.bounds.resize(std::size_t(anim.frameCount) * 2);
                    for (std::uint16_t f = 0; f < anim.frameCount; ++f) ReadBounds(in, anim.bounds[f]);
                    BuildPairUnions(anim.bounds.data(), nullptr, anim.frameCount, 0);
                    boundsEntryCounts[a] = 2u * anim.frameCount;
                    // Each frame is counted as 56 bytes, twice a 28-byte bounds record; every
                    // setter below adds and subtracts the same figure.
                    skeletalMemorySize += 56u * anim.frameCount;
                }
            }
        }
    }
    if (!in.Ok()) return false;
    // The bone count is copied into each LOD already created, so skinning of that LOD sees the
    // skeleton just read.
    for (auto& lod : lods) {
        if (lod) static_cast<MeshSkelVertexData*>(lod.get())->boneCount = boneCount;
    }
    return true;
}

// Writes a single XML child with this data's size, reference count and per-LOD vertex figures;
// nothing is written when the child cannot be made.
void MeshSkeletalData::WriteStats(common::IXmlNode* parent) const {
    XmlNodePtr node = XmlNodePtr(parent, false).AddChild("MeshSkeletalData");
    if (!node) return;
    node->SetStringAttribute(nullptr, "name", NameText());
    WriteXmlInt(node.Get(), nullptr, "mem_size", std::int32_t(fileSize));
    WriteXmlInt(node.Get(), nullptr, "sk_mem_size", std::int32_t(skeletalMemorySize));
    WriteXmlInt(node.Get(), nullptr, "ref_count", RefCount());
    WriteXmlInt(node.Get(), nullptr, "mesh_lod_count", lodCount);
    WriteXmlInt(node.Get(), nullptr, "sub_count", std::int32_t(subMeshCount));
    for (int i = 0; i < lodCount; ++i) {
        XmlNodePtr info = node.AddChild("VertexInfo");
        if (!info) continue;
        WriteXmlInt(info.Get(), nullptr, "lod", i);
        WriteXmlInt(info.Get(), nullptr, "vertex_count", std::int32_t(lods[i]->vertexCount));
        WriteXmlInt(info.Get(), nullptr, "tri_count", std::int32_t(lods[i]->triangleCount));
        WriteXmlInt(info.Get(), nullptr, "uv_channel_count", lods[i]->uvChannelCount);
        WriteXmlInt(info.Get(), nullptr, "has_color", lods[i]->hasColour);
    }
}

const Bounds& MeshSkeletalData::GetAnimationBounds(std::uint32_t frame, std::uint32_t animation,
                                                   std::uint32_t set) const {
    // The warning fires whenever no animation has frame entries, even when the lookup goes on to
    // succeed.
    if (boundsEntryCounts.empty()) LogWarning("骨骼动画没有帧数！\n");
    // Out-of-range sets and animations, and animations with no bounds, fall back to the static
    // mesh bounds.
    if (set >= animationSets.size()) return bounds;
    const AnimationSet& s = animationSets[set];
    if (animation >= s.animations.size()) return bounds;
    const AnimationBounds& a = s.animations[animation];
    if (a.bounds.empty()) return bounds;
    if (a.frameCount == 1) return a.bounds[0];
    // Reads from the second half of the array. With 4 frames, frame 2 gives entry 6 of 8, while
    // frame 5 gives entry 9, which is past the end, so it falls back to entry 0.
    const std::size_t entry = std::size_t(a.frameCount) + frame;
    if (entry >= a.bounds.size()) return a.bounds[0];
    return a.bounds[entry];
}

const Bounds& MeshSkeletalData::GetSubMeshBounds(std::uint32_t subMesh) const {
    // A static empty box keeps the returned reference valid when the index is out of range.
    static const Bounds kNone{};
    return subMesh < subMeshes.size() ? subMeshes[subMesh].bounds : kNone;
}

const char* MeshSkeletalData::GetBoneName(std::uint32_t bone) const {
    // A bone's name takes kBoneNameSize bytes with no promised terminator, so callers read it with
    // a bounded length, as strncmp and memcpy do below.
    return bone < boneCount ? boneNames.data() + std::size_t(bone) * kBoneNameSize : nullptr;
}

const Matrix* MeshSkeletalData::GetBindMatrix(std::uint32_t bone) const {
    return bindMatrices && bone < boneCount ? &bindMatrices[bone] : nullptr;
}

const Matrix* MeshSkeletalData::GetInverseBindMatrix(std::uint32_t bone) const {
    return bindMatrices && bone < boneCount ? &bindMatrices[boneCount + bone] : nullptr;
}

void MeshSkeletalData::SetAnimationSetCount(std::uint32_t count) {
    // Only grows, so existing sets and their bounds survive.
    if (animationSets.size() < count) animationSets.resize(count);
}

void MeshSkeletalData::SetAnimationCount(std::uint32_t count, std::uint32_t set) {
    SetAnimationSetCount(set + 1);
    AnimationSet& s = animationSets[set];
    // Memory for the animations about to be dropped is subtracted before the resize discards their
    // frame counts.
    for (std::size_t a = count; a < s.animations.size(); ++a)
        skeletalMemorySize -= 56u * s.animations[a].frameCount;
    s.animations.resize(count);
    if (boundsEntryCounts.size() < count) boundsEntryCounts.resize(count, 0);
}

bool MeshSkeletalData::SetFrameCount(std::uint16_t frames, std::uint32_t animation, std::uint32_t set) {
    if (set >= animationSets.size() || animation >= animationSets[set].animations.size()) return false;
    AnimationBounds& a = animationSets[set].animations[animation];
    skeletalMemorySize -= 56u * a.frameCount;
    a.frameCount = frames;
    // Replaces every bound with a default value; SetFrameBound then fills the first half and
    // FinishFrameBounds fills the rest.
    a.bounds.assign(std::size_t(frames) * 2, Bounds{});
    skeletalMemorySize += 56u * frames;
    if (boundsEntryCounts.size() <= animation) boundsEntryCounts.resize(animation + 1, 0);
    boundsEntryCounts[animation] = 2u * frames;
    return true;
}

bool MeshSkeletalData::SetFrameBound(std::uint32_t frame, std::uint32_t animation, std::uint32_t set,
                                     const Bounds& b) {
    if (set >= animationSets.size() || animation >= animationSets[set].animations.size()) return false;
    AnimationBounds& a = animationSets[set].animations[animation];
    // Writes only the first half: frames at or past frameCount are refused, and the second half
    // belongs to FinishFrameBounds.
    if (frame >= a.frameCount) return false;
    a.bounds[frame] = b;
    return true;
}

void MeshSkeletalData::FinishFrameBounds(std::uint32_t animation, std::uint32_t set) {
    if (set >= animationSets.size() || animation >= animationSets[set].animations.size()) return;
    AnimationBounds& a = animationSets[set].animations[animation];
    if (a.frameCount > 0) BuildPairUnions(a.bounds.data(), nullptr, a.frameCount, 0);
}

void MeshSkeletalData::CopyAnimationBounds(const MeshSkeletalData& other) {
    // Assigning a container to itself would be harmless here, but the early return also skips
    // re-copying the memory total.
    if (&other == this) return;
    animationSets = other.animationSets;
    boundsEntryCounts = other.boundsEntryCounts;
    skeletalMemorySize = other.skeletalMemorySize;
}

void MeshSkeletalData::ClearAnimationBounds(std::uint32_t set) {
    if (set >= animationSets.size()) return;
    for (const AnimationBounds& a : animationSets[set].animations) skeletalMemorySize -= 56u * a.frameCount;
    animationSets[set].animations.clear();
    // The set keeps its name and content hash; only its bounds are released, and shrink_to_fit
    // returns their storage.
    animationSets[set].animations.shrink_to_fit();
}

std::uint32_t MeshSkeletalData::GetContentHash(std::uint32_t set) const {
    // A set that does not exist reads as hash 0.
    return set < animationSets.size() ? animationSets[set].contentHash : 0;
}

void MeshSkeletalData::SetContentHash(std::uint32_t set, std::uint32_t hash) {
    SetAnimationSetCount(set + 1);
    animationSets[set].contentHash = hash;
}

std::unique_ptr<Matrix[]> MeshSkeletalData::MakeBindPose(std::uint16_t bones, const Matrix* matrices) {
    if (bones == 0) return nullptr;
    std::unique_ptr<Matrix[]> table(NewArray<Matrix>(std::size_t(bones) * 2));
    if (!table) return nullptr;
    // With matrices given, the caller's array must hold bones times two entries, bind matrices and
    // then inverses, in the same layout as the file's table. With null matrices, every entry is
    // the identity.
    for (std::size_t i = 0; i < std::size_t(bones) * 2; ++i) {
        if (matrices) table[i] = matrices[i];
        else MatrixIdentity(table[i]);
    }
    return table;
}

// With no bones this leaves bindMatrices null.
void MeshSkeletalData::EnsureBindPose(const Matrix* matrices) { bindMatrices = MakeBindPose(boneCount, matrices); }

int MeshSkeletalData::LinkSocketsToBones() {
    // Old sockets from a binary file store an index, so each one's name is rebuilt from the
    // skeleton, and sockets with no valid bone are left with an empty name.
    if (socketVersion < kBonesLinkedByNameVersion && !socketsFromXml) {
        for (auto& socket : sockets) {
            std::memset(socket->boneName, 0, sizeof socket->boneName);
            // An index past the skeleton names no bone, like a negative one.
            if (socket->boneIndex >= 0 && std::uint32_t(socket->boneIndex) < boneCount) {
                std::memcpy(socket->boneName, GetBoneName(socket->boneIndex), kBoneNameSize);
            }
        }
        return 1;
    }
    int result = 1;
    for (auto& socket : sockets) {
        if (socket->boneName[0] == 0) continue;
        int found = -1;
        // There is no break, so when two bones share a name the later one is taken.
        for (std::uint16_t b = 0; b < boneCount; ++b) {
            if (std::strncmp(socket->boneName, GetBoneName(b), kBoneNameSize) == 0) found = b;
        }
        if (found < 0) {
            LogError("Socket %.32s: bone %.32s is not in the skeleton!", socket->name, socket->boneName);
            std::memset(socket->boneName, 0, sizeof socket->boneName);
            // A missing bone clears the socket's name, and the pass still finishes the remaining
            // sockets; 5 is returned if any bone was missing, 1 otherwise.
            result = 5;
        } else {
            socket->boneIndex = std::int16_t(found);
        }
    }
    return result;
}

}  // namespace quor
