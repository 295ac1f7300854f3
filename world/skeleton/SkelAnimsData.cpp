/*
 * Reads a skeletal animation file image into a list of SkelAnimation records and answers
 * per-animation queries by index. Load opens the file through the resource file system, and
 * LoadImage checks magic, size and version before parsing. ParseHeader and ParseBody form a
 * two-step parse in which the address of the held reader serves as a handle. ParseBody dispatches
 * to the major-4 or major-2/3 parser, and both feed records through AppendRecord. After parsing,
 * each record builds its pivot track from the union of all records' pivot flags. A companion
 * ".ags" XML file then adds animation groups and sequences resolved by name.
 */
#include "world/skeleton/SkelAnimsData.h"

#include <cstring>
#include <string>

#include "platform/host/IResFileSystem.h"
#include "platform/host/IUtils.h"
#include "platform/host/IXmlNode.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/NameHash64.h"
#include "world/core/XmlNodePtr.h"

namespace quor {

namespace {

constexpr std::size_t kNameSize = SkelAnimation::kNameSize;
// Bone names held for the records of majors 2 and 3.
constexpr std::uint32_t kMaxFileBones = 256;
// The smallest record block: name, key count and event count.
constexpr std::size_t kSmallestRecord = 32 + 2 + 2;

// The buffer is zeroed first, so a missing attribute (default "") or a short name still leaves a
// terminated, zero-padded 32-byte name.
void ReadName(common::IXmlNode* node, char (&out)[32]) {
    std::memset(out, 0, sizeof out);
    node->GetStringAttribute(nullptr, "Name", out, sizeof out, "");
}

}  // namespace

SkelAnimsData::~SkelAnimsData() {
    ClearAnimations();
    groups.clear();
    sequences.clear();
}

// Each record is cleared before the list drops it. inverseBindMatrices points into the second half
// of the bindMatrices block, so it is nulled together with that block.
void SkelAnimsData::ClearAnimations() {
    for (auto& record : animations) {
        if (record) record->Clear();
    }
    animations.clear();
    bindMatrices.reset();
    inverseBindMatrices = nullptr;
    bindMatrixCount = 0;
}

// A null pointer, an image shorter than kSkelAnimMinSize or a wrong first 32-bit word all give
// false.
bool SkelAnimsData::IsSkelAnimFile(const std::uint8_t* data, std::size_t size) {
    return data && size >= kSkelAnimMinSize && BinaryReader::LoadU32(data) == kSkelAnimMagic;
}

// A 64-bit hash of the whole image; LoadImage keeps only its low 32 bits as contentHash.
std::uint64_t SkelAnimsData::ComputeContentHash(const std::uint8_t* data, std::size_t size) {
    return NameHash64Bytes(data, size);
}

// Returns 0 for a wrong magic or a version outside the supported range. Otherwise it returns the
// address of image_, positioned just past the 8-byte magic-and-version header, as the handle
// ParseBody expects.
std::uintptr_t SkelAnimsData::ParseHeader(const std::uint8_t* data, std::uint32_t size) {
    if (!IsSkelAnimFile(data, size)) return 0;
    image_ = BinaryReader(data, size);
    version = image_.U32At(4);
    if (version < kSkelAnimOldestVersion || version > kSkelAnimNewestVersion) return 0;
    image_.Seek(8);
    return reinterpret_cast<std::uintptr_t>(&image_);
}

// Only the exact handle ParseHeader returned is accepted. The high 16 bits of the version pick the
// parser: for example 0x30004 masks to 0x30000 and goes to ParseMajor23, while 0x40001 goes to
// ParseMajor4.
int SkelAnimsData::ParseBody(std::uintptr_t header) {
    if (header != reinterpret_cast<std::uintptr_t>(&image_)) return 0;
    // Both values accumulate during parsing, so they start from zero on each body parse.
    memorySize = 0;
    pivotFlagUnion = 0;
    const bool ok = (version & 0xFFFF0000u) == 0x40000u ? ParseMajor4(image_, pivotName_)
                                                        : ParseMajor23(image_, pivotName_);
    // The reader is reset so the image is not referenced after parsing. On failure, records
    // already appended are cleared.
    image_ = BinaryReader();
    if (!ok) ClearAnimations();
    return ok ? 1 : 0;
}

// The record is appended even when reading fails, so ParseBody's ClearAnimations releases it with
// the rest. The raw pointer is taken before the move, and only a fully read record adds its pivot
// flags to the union.
bool SkelAnimsData::AppendRecord(BinaryReader& in, std::unique_ptr<SkelAnimation> record, bool major2) {
    const bool ok = major2 ? record->ReadV2(in, version) : record->ReadV3(in, version);
    SkelAnimation* r = record.get();
    animations.push_back(std::move(record));
    if (!ok || !in.Ok()) return false;
    pivotFlagUnion |= r->pivotFlags;
    return true;
}

// Layout read here: u16 bone count, one parent byte per bone, 32-byte bone names, bind matrices
// (versions below 0x30004), a transitions byte (0x30003 on), a u16 record count, then the records.
bool SkelAnimsData::ParseMajor23(BinaryReader& in, const char* pivotName) {
    const std::uint16_t bones = in.U16();
    // Bone indexes elsewhere are bytes and only 256 names are held for the records.
    if (!in.Ok() || bones == 0 || bones > kMaxFileBones) return false;
    in.Skip(bones);  // parent bytes: the skeleton itself comes from the mesh
    // Each count is checked against the bytes left before anything is allocated or copied, so a
    // count larger than the image is refused.
    if (!in.CheckCount(bones, kNameSize)) return false;
    std::vector<char> names(std::size_t(bones) * kNameSize);
    in.Bytes(names.data(), names.size());
    if (version < 0x30004) {
        if (!in.CheckCount(bones, 64)) return false;
        // One block holds the stored matrices followed by their inverses. For example, 40 bones
        // give 80 matrices, with the inverses starting at index 40.
        bindMatrices.reset(NewArray<Matrix>(std::size_t(bones) * 2));
        if (!bindMatrices) return false;
        bindMatrixCount = bones;
        Matrix* stored = bindMatrices.get();
        Matrix* inverse = stored + bones;
        for (std::uint16_t b = 0; b < bones; ++b) in.F32s(stored[b].m, 16);
        Matrix halfTurn;
        // A half turn (pi radians) about Y, applied only to the files older than 0x20002.
        MatrixRotationY(halfTurn, 3.1415927f);
        for (std::uint16_t b = 0; b < bones; ++b) {
            // The oldest files were exported facing the other way.
            if (version < 0x20002) MatrixMultiplyPlain(stored[b], halfTurn, inverse[b]);
            else inverse[b] = stored[b];
            MatrixInverseFast(inverse[b]);
        }
        inverseBindMatrices = inverse;
    }
    // Files before 0x30003 carry no transitions byte, so their records never get a transition
    // table.
    hasTransitions = version >= 0x30003 ? in.U8() : 0;
    const std::uint16_t count = in.U16();
    if (!in.Ok()) return false;
    // Counts the header bytes consumed so far toward the memory size.
    memorySize += static_cast<std::uint32_t>(in.Offset());
    // Every record needs at least 36 bytes (name, key count, event count), so a record count the
    // remaining bytes cannot hold is refused before reserving.
    if (!in.CheckCount(count, kSmallestRecord)) return false;
    animations.reserve(count);
    const bool major2 = (version & 0xFFFF0000u) == 0x20000u;
    for (std::uint16_t a = 0; a < count; ++a) {
        std::unique_ptr<SkelAnimation> record(NewObject<SkelAnimation>());
        if (!record) return false;
        record->givenPivotName = pivotName;
        record->boneCount = bones;
        record->transitionCount = count;
        // Each record's table holds one entry per animation of the file, because transitions lead
        // into any sibling. Major-2 records never get a table.
        if (!major2 && hasTransitions) record->AllocTransitions(count);
        SkelAnimation* r = record.get();
        if (!AppendRecord(in, std::move(record), major2)) return false;
        // Bone names are copied only into records that read successfully, because a failed append
        // returns first.
        r->SetBoneNames(names.data(), bones, version);
        memorySize += r->memorySize;
    }
    return true;
}

bool SkelAnimsData::ParseMajor4(BinaryReader& in, const char* pivotName) {
    // Major 4 has no bone section: the transitions byte and record count follow the header
    // directly.
    hasTransitions = in.U8();
    const std::uint16_t count = in.U16();
    if (!in.Ok()) return false;
    // 8 header bytes plus the 1-byte transitions flag plus the 2-byte count give 11.
    memorySize += 11;
    if (!in.CheckCount(count, kSmallestRecord)) return false;
    animations.reserve(count);
    for (std::uint16_t a = 0; a < count; ++a) {
        std::unique_ptr<SkelAnimation> record(NewObject<SkelAnimation>());
        if (!record) return false;
        record->givenPivotName = pivotName;
        record->transitionCount = count;
        if (hasTransitions) record->AllocTransitions(count);
        SkelAnimation* r = record.get();
        if (!AppendRecord(in, std::move(record), false)) return false;
        memorySize += r->memorySize;
    }
    return true;
}

// Repeats the header checks so that each failure gets its own message. Sizes above 32 bits are
// refused because LoadFromMemory takes a 32-bit size.
bool SkelAnimsData::LoadImage(const std::uint8_t* data, std::size_t size, const char* fileName,
                              const char* pivotName) {
    const char* shown = fileName ? fileName : "";
    ClearAnimations();
    if (!IsSkelAnimFile(data, size) || size > 0xFFFFFFFFu) {
        LogError("Bad format in skeletal animation file %s!", shown);
        return false;
    }
    version = BinaryReader::LoadU32(data + 4);
    if (version < kSkelAnimOldestVersion) {
        LogError("Skeletal animation file %s version too old!", shown);
        return false;
    }
    if (version > kSkelAnimNewestVersion) {
        LogError("Skeletal animation file %s version too new!", shown);
        return false;
    }
    // The parsers hand this name to every record; it is dropped from each record again below.
    pivotName_ = pivotName;
    if (!LoadFromMemory(data, static_cast<std::uint32_t>(size))) {
        LogError("Bad format in skeletal animation file %s!", shown);
        ClearAnimations();
        return false;
    }
    // Each record gets the flag union of all records, not just its own. hasPivotTracks becomes 1
    // as soon as any record builds a track.
    hasPivotTracks = 0;
    for (auto& record : animations) {
        record->BuildPivotTrack(pivotFlagUnion, version);
        if (record->pivotTrackBuilt) hasPivotTracks = 1;
        // The caller's pivot name is needed only while loading; it does not outlive the call.
        record->givenPivotName = nullptr;
    }
    SetVersion(static_cast<std::int32_t>(version));
    SetMemSize(static_cast<std::int32_t>(memorySize));
    contentHash = static_cast<std::uint32_t>(ComputeContentHash(data, size));
    return true;
}

// The file is closed whether or not loading succeeded. The name and the companion groups and
// sequences are set only after a successful load.
bool SkelAnimsData::Load(const char* fileName, const char* pivotName) {
    common::IResFileSystem* fs = Interfaces().resFileSystem;
    common::IResFile* file = fs && fileName ? fs->OpenFile(fileName, 0) : nullptr;
    if (!file) {
        LogWarning("Skeletal animation file %s is not found!", fileName ? fileName : "");
        return false;
    }
    const bool ok = LoadImage(file->GetData(), file->GetSize(), fileName, pivotName);
    file->Close();
    if (!ok) return false;
    SetName(fileName);
    LoadCompanion(fileName);
    return true;
}

// Groups and sequences are emptied and their versions reset to 1 even when no companion exists.
// The companion name replaces the last extension: "walk.anm" becomes "walk.ags", and a name with
// no dot just gets ".ags" appended.
void SkelAnimsData::LoadCompanion(const char* fileName) {
    groups.clear();
    sequences.clear();
    groupsVersion = sequencesVersion = 1;
    if (!fileName) return;
    std::string name(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += ".ags";
    common::IResFileSystem* fs = Interfaces().resFileSystem;
    common::IUtils* utils = Interfaces().utils;
    common::IResFile* file = fs ? fs->OpenFile(name.c_str(), 0) : nullptr;
    if (!file) return;
    XmlNodePtr doc(utils ? utils->CreateXmlDocument() : nullptr);
    const bool parsed = doc && doc->Parse(file->GetData(), file->GetSize());
    file->Close();
    // Logs only when the XML parsed and both sections were read.
    if (parsed && LoadAnimationExtra(doc.Get())) LogInfo("Skeletal extra file %s loaded.", name.c_str());
}

// Returns false when either section is missing. Groups are read first, so a missing sequences node
// leaves the groups filled but still returns false. The group list is sized by the child count,
// and a child that cannot be fetched keeps an empty default group.
bool SkelAnimsData::LoadAnimationExtra(common::IXmlNode* document) {
    if (!document) return false;
    XmlNodePtr groupsNode(document->FirstChildElement("AnimationGroups"), true);
    if (!groupsNode) return false;
    groupsVersion = groupsNode->GetIntAttribute(nullptr, "Version", 1);
    const int groupCount = groupsNode->CountChildElements(nullptr);
    groups.assign(groupCount > 0 ? std::size_t(groupCount) : 0, AnimationGroup{});
    for (std::size_t g = 0; g < groups.size(); ++g) {
        XmlNodePtr groupNode = groupsNode.ChildAt(nullptr, int(g));
        if (!groupNode) continue;
        AnimationGroup& group = groups[g];
        ReadName(groupNode.Get(), group.name);
        const int memberCount = groupNode->CountChildElements(nullptr);
        for (int m = 0; m < memberCount; ++m) {
            XmlNodePtr memberNode = groupNode.ChildAt(nullptr, m);
            if (!memberNode) continue;
            char memberName[32];
            ReadName(memberNode.Get(), memberName);
            const std::int16_t index = FindAnimation(memberName);
            if (index < 0) {
                LogWarning("Invalid animation %s in animation group %s! It's not in skeletal animation list!",
                           memberName, group.name);
                continue;
            }
            AnimationGroupMember member;
            member.animation = static_cast<std::uint16_t>(index);
            member.priority = static_cast<std::uint16_t>(memberNode->GetUIntAttribute(nullptr, "Priority", 0));
            member.weight = memberNode->GetFloatAttribute(nullptr, "Weight", 1.0f);
            // Without a Loop attribute, the member takes the animation's own loop flag.
            member.loop = memberNode->GetBoolAttribute(nullptr, "Loop", IsLooping(member.animation) != 0) ? 1 : 0;
            member.startTime = memberNode->GetFloatAttribute(nullptr, "StartTime", -1.0f);
            // The default 0xFFFFFFFF turns into -1 as an int32, meaning no sync. Only unsynced
            // members read SpeedRate; synced ones keep the default.
            member.syncTo = static_cast<std::int32_t>(memberNode->GetUIntAttribute(nullptr, "SyncTo", 0xFFFFFFFFu));
            if (member.syncTo < 0) member.speedRate = memberNode->GetFloatAttribute(nullptr, "SpeedRate", 1.0f);
            group.members.push_back(member);
        }
    }
    XmlNodePtr sequencesNode(document->FirstChildElement("AnimationSequences"), true);
    if (!sequencesNode) return false;
    sequencesVersion = sequencesNode->GetIntAttribute(nullptr, "Version", 1);
    const int sequenceCount = sequencesNode->CountChildElements(nullptr);
    sequences.assign(sequenceCount > 0 ? std::size_t(sequenceCount) : 0, AnimationSequence{});
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        XmlNodePtr sequenceNode = sequencesNode.ChildAt(nullptr, int(s));
        if (!sequenceNode) continue;
        AnimationSequence& sequence = sequences[s];
        ReadName(sequenceNode.Get(), sequence.name);
        const int itemCount = sequenceNode->CountChildElements(nullptr);
        for (int j = 0; j < itemCount; ++j) {
            XmlNodePtr itemNode = sequenceNode.ChildAt(nullptr, j);
            if (!itemNode) continue;
            char itemName[32];
            ReadName(itemNode.Get(), itemName);
            AnimationSequenceItem item;
            item.isGroup = itemNode->GetBoolAttribute(nullptr, "IsGroup", false) ? 1 : 0;
            // Group items are resolved against the groups read above, which is why the groups
            // section has to come first.
            const std::int16_t index = item.isGroup ? FindGroup(itemName) : FindAnimation(itemName);
            if (index < 0) {
                if (item.isGroup) {
                    LogWarning("Invalid animation group %s in animation sequence %s! It's not in skeletal animation "
                               "group list!",
                               itemName, sequence.name);
                } else {
                    LogWarning("Invalid animation %s in animation sequence %s! It's not in skeletal animation list!",
                               itemName, sequence.name);
                }
                continue;
            }
            item.index = static_cast<std::uint16_t>(index);
            item.speedRate = itemNode->GetFloatAttribute(nullptr, "SpeedRate", 1.0f);
            item.duration = itemNode->GetFloatAttribute(nullptr, "Duration", 0.0f);
            // Type 16 leaves the transition type open, and then no transit time is read; the item
            // keeps its default.
            item.transitType = itemNode->GetUIntAttribute(nullptr, "TransitType", 16);
            if (item.transitType != 16) {
                item.transitTimeLength = itemNode->GetFloatAttribute(nullptr, "TransitTimeLength", -1.0f);
            }
            sequence.items.push_back(item);
        }
    }
    return true;
}

// Compares the low 32 bits of the 64-bit name hash with each record's nameId, and the first match
// wins. The scan stops at 0x8000 so the index fits an int16. Returns -1 for a null name or no
// match.
std::int16_t SkelAnimsData::FindAnimation(const char* name) const {
    if (!name) return -1;
    const std::uint32_t id = static_cast<std::uint32_t>(NameHash64(name));
    for (std::size_t i = 0; i < animations.size() && i < 0x8000; ++i) {
        if (animations[i]->nameId == id) return static_cast<std::int16_t>(i);
    }
    return -1;
}

// strncmp is bounded by the 32-byte field, so a group name filling all 32 bytes with no terminator
// is still compared safely. Returns -1 when nothing matches.
std::int16_t SkelAnimsData::FindGroup(const char* name) const {
    if (!name) return -1;
    for (std::size_t i = 0; i < groups.size() && i < 0x8000; ++i) {
        if (std::strncmp(groups[i].name, name, sizeof groups[i].name) == 0) return static_cast<std::int16_t>(i);
    }
    return -1;
}

std::int16_t SkelAnimsData::FindSequence(const char* name) const {
    if (!name) return -1;
    for (std::size_t i = 0; i < sequences.size() && i < 0x8000; ++i) {
        if (std::strncmp(sequences[i].name, name, sizeof sequences[i].name) == 0) {
            return static_cast<std::int16_t>(i);
        }
    }
    return -1;
}

// This and the accessors below return 0, null or kNoSegment when At does not yield an animation
// for the index.
const SkelAnimation* SkelAnimsData::GetAnimation(std::uint16_t i) const { return At(i); }

const TrackData* SkelAnimsData::GetPivotTrack(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->pivotTrack.get() : nullptr;
}

std::uint8_t SkelAnimsData::IsLooping(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->loop : 0;
}

std::uint8_t SkelAnimsData::ScalesBones(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->scalesBones : 0;
}

std::uint16_t SkelAnimsData::GetPartMask(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->partMask : 0;
}

std::uint16_t SkelAnimsData::GetBoneCount(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->boneCount : 0;
}

const char* SkelAnimsData::GetBoneName(std::uint16_t i, std::uint16_t b) const {
    const SkelAnimation* a = At(i);
    return a ? a->GetBoneName(b) : nullptr;
}

const char* SkelAnimsData::GetPivotBoneName(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->pivotBoneName : nullptr;
}

// Null for an unknown animation or a bone past the record's channels; IsChannelEuler then answers
// false.
const TrackChannel* SkelAnimsData::GetChannel(std::uint16_t i, std::uint16_t b) const {
    const SkelAnimation* a = At(i);
    return a && b < a->channels.size() ? &a->channels[b] : nullptr;
}

bool SkelAnimsData::IsChannelEuler(std::uint16_t i, std::uint16_t b) const {
    const TrackChannel* c = GetChannel(i, b);
    return c && c->eulerRotation != 0;
}

std::uint16_t SkelAnimsData::GetKeyCount(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->GetKeyCount() : 0;
}

double SkelAnimsData::GetLength(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->GetLength() : 0.0;
}

std::uint16_t SkelAnimsData::FindKeyForward(std::uint16_t i, float t, std::uint16_t start, float* fraction) const {
    const SkelAnimation* a = At(i);
    return a ? a->keyTimes.FindForward(t, start, fraction) : 0;
}

std::uint16_t SkelAnimsData::FindKeyBackward(std::uint16_t i, float t, std::uint16_t start, float* fraction) const {
    const SkelAnimation* a = At(i);
    return a ? a->keyTimes.FindBackward(t, start, fraction) : 0;
}

// Snaps a time to the time of the key found by searching forward from key 0. Gives 0 when the
// record has no key time table.
float SkelAnimsData::GetKeyTimeAt(std::uint16_t i, float t) const {
    const SkelAnimation* a = At(i);
    if (!a || !a->keyTimes.Times()) return 0.0f;
    return a->keyTimes.Times()[a->keyTimes.FindForward(t, 0, nullptr)];
}

const char* SkelAnimsData::GetEvent(std::uint16_t i, std::uint16_t k) const {
    const SkelAnimation* a = At(i);
    return a ? a->GetEvent(k) : nullptr;
}

std::uint16_t SkelAnimsData::GetMorphMarkerCount(std::uint16_t i) const {
    const SkelAnimation* a = At(i);
    return a ? a->morphMarkerCount : 0;
}

std::uint16_t SkelAnimsData::FindMorphSegment(std::uint16_t i, std::uint16_t key, bool forward) const {
    const SkelAnimation* a = At(i);
    return a ? a->FindMorphSegment(key, forward) : SkelAnimation::kNoSegment;
}

std::uint16_t SkelAnimsData::GetMorphMarkerKey(std::uint16_t i, std::uint32_t p) const {
    const SkelAnimation* a = At(i);
    return a ? a->GetMorphMarkerKey(p) : 0;
}

float SkelAnimsData::GetMorphMarkerTime(std::uint16_t i, std::uint32_t p) const {
    const SkelAnimation* a = At(i);
    return a ? a->GetMorphMarkerTime(p) : 0.0f;
}

const char* SkelAnimsData::GetMorphMarkerLabel(std::uint16_t i, std::uint32_t p) const {
    const SkelAnimation* a = At(i);
    return a ? a->GetMorphMarkerLabel(p) : nullptr;
}

bool SkelAnimsData::GetTransition(std::uint16_t i, std::uint16_t j, std::uint16_t* type, float* time,
                                  std::uint8_t* enabled) const {
    const SkelAnimation* a = At(i);
    return a && a->GetTransition(j, type, time, enabled);
}

void SkelAnimsData::SampleChannel(std::uint16_t i, std::uint16_t b, std::uint16_t key, float fraction,
                                  TransformKey& out) const {
    if (const SkelAnimation* a = At(i)) a->SampleChannel(b, key, fraction, out);
}

// The sequence accessors bounds-check both the sequence and the item index, answering null or 0
// past the end.
const AnimationSequence* SkelAnimsData::GetSequence(std::uint16_t s) const {
    return s < sequences.size() ? &sequences[s] : nullptr;
}

std::uint16_t SkelAnimsData::GetSequenceItemCount(std::uint16_t s) const {
    return s < sequences.size() ? static_cast<std::uint16_t>(sequences[s].items.size()) : 0;
}

const AnimationSequenceItem* SkelAnimsData::GetSequenceItem(std::uint16_t s, std::uint16_t j) const {
    return s < sequences.size() && j < sequences[s].items.size() ? &sequences[s].items[j] : nullptr;
}

}  // namespace quor
