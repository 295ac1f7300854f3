/*
 * Records what a renderer is asked to do with materials, material groups, textures and effects,
 * and keeps these objects alive through reference counts held in one RecordingStore. Parameter and
 * stage-state setters append one text line per call before storing the value, so the order of
 * calls can be read back later. References pass down a chain: a group slot holds a material, a
 * material stage holds a texture, and a material's technique may hold a shared effect. When one of
 * these reaches zero, it releases what it holds. The store's recursive mutex lets a locked method
 * call another locked method, and releasing an object that was held but is no longer live adds to
 * badReleases.
 */
#include "platform/host/RecordingResources.h"

#include <stb_image.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/d3d9/Device.h"
#include "platform/d3d9/PictureDecode.h"

#include "platform/host/ILog.h"
#include "platform/host/IResFileSystem.h"

namespace quor::host {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The renderer's own log channel.
constexpr int kRenderChannel = 100;

// %g keeps at most six significant digits, so 0.1f prints as 0.1 and 1234567.0f as 1.23457e+06.
// The recorded call lines carry this rounded text, not the exact bits.
std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// Pictures decoded once per process: hosts that load the same files again and again (the random
// hosts make thousands of worlds) find the pixels of the same bytes ready. Few and small, and
// looked up by the whole of their bytes, so what a load sees never depends on the cache.
struct DecodedEntry {
    // Filled only for cached entries. Lookups compare it byte for byte, so two files with equal
    // pixels but different bytes get separate entries.
    std::vector<std::uint8_t> bytes;
    d3d9::DecodedPicture picture;
};

// Returns a shared decode of bytes, reusing an earlier entry whose bytes are identical. On
// failure, why holds the decoder's reason and nullptr is returned. Entries are never evicted, so
// once 32 are stored the cache stops growing and later pictures are decoded on every call. The
// caller's bytes are moved from only when the entry is cached.
std::shared_ptr<const DecodedEntry> DecodeShared(std::vector<std::uint8_t>&& bytes, std::string& why) {
    constexpr std::size_t kEntries = 32, kLargest = 1u << 20;
    static std::mutex lock;
    static std::vector<std::shared_ptr<const DecodedEntry>> entries;
    // Inputs over 1 MiB are never cached, so they are not searched for.
    if (bytes.size() <= kLargest) {
        std::lock_guard<std::mutex> held(lock);
        for (const auto& e : entries)
            if (e->bytes == bytes) return e;
    }
    auto entry = std::make_shared<DecodedEntry>();
    if (!d3d9::DecodePicture(bytes.data(), bytes.size(), entry->picture, &why)) return nullptr;
    // A 512x512 picture decodes to 512*512*4 = 1 MiB of BGRA. A 1024x1024 picture gives exactly 4
    // MiB, which equals 4 * kLargest and is still kept.
    if (bytes.size() <= kLargest && entry->picture.bgra.size() <= 4 * kLargest) {
        entry->bytes = std::move(bytes);
        std::lock_guard<std::mutex> held(lock);
        // When the cache is full the fresh entry is still returned; it is just not remembered.
        if (entries.size() < kEntries) entries.push_back(entry);
    }
    return entry;
}

}  // namespace

// --- parameters -----------------------------------------------------------------------------

bool RecordingMaterialParams::Set(const char* call, const char* name, const float* v, std::size_t count) {
    // Records every call, refused or nameless ones included, as call(name,v0,..,v3,...[n]). Only
    // the first four values are printed, so SetMatrix gives SetMatrix(world,1,0,0,0,...[16]). The
    // values are stored under the name unless the name is null or listed in refused, in which case
    // false is returned.
    const std::string key = name ? name : "";
    // Appended piece by piece: GCC 12 at -O3 misreads `"," + std::string` as an overlapping copy.
    std::string line = std::string(call);
    line.append("(").append(key);
    for (std::size_t i = 0; i < count && i < 4; ++i) line.append(",").append(Number(v[i]));
    if (count > 4) line.append(",...[").append(std::to_string(count)).append("]");
    line.append(")");
    calls.push_back(std::move(line));
    if (!name || refused.count(key)) return false;
    // A later call with the same name replaces the earlier values whole, count included.
    values[key].assign(v, v + count);
    return true;
}

// Kept in ints, a map separate from the float values, so one name may hold both an int and floats.
bool RecordingMaterialParams::SetInt(const char* name, std::int32_t value) {
    calls.push_back("SetInt(" + std::string(name ? name : "") + "," + std::to_string(value) + ")");
    if (!name || refused.count(name)) return false;
    ints[name] = value;
    return true;
}

// Recorded as SetFloat(name,v) and stored as a one-value vector.
bool RecordingMaterialParams::SetFloat(const char* name, float value) { return Set("SetFloat", name, &value, 1); }

// A null pointer, or a count of zero or more than four, is recorded by name only, with no values,
// and refused.
bool RecordingMaterialParams::SetVector(const char* name, const float* v, std::uint32_t count) {
    if (!v || count == 0 || count > 4) {
        calls.push_back("SetVector(" + std::string(name ? name : "") + ")");
        return false;
    }
    return Set("SetVector", name, v, count);
}

// A null matrix returns false without recording anything, unlike SetVector, which still logs the
// call.
bool RecordingMaterialParams::SetMatrix(const char* name, const float* m) {
    if (!m) return false;
    return Set("SetMatrix", name, m, 16);
}

// Each matrix is 16 floats, so 3 matrices store 48 values. A null pointer with count 0 passes and
// records an empty list.
bool RecordingMaterialParams::SetMatrixArray(const char* name, const float* m, std::uint32_t count) {
    if (!m && count) return false;
    return Set("SetMatrixArray", name, m, std::size_t(count) * 16);
}

bool RecordingMaterialParams::SetFloatArray(const char* name, const float* v, std::uint32_t count) {
    if (!v && count) return false;
    return Set("SetFloatArray", name, v, count);
}

// --- materials ------------------------------------------------------------------------------

void RecordingMaterial::AddRef() { m_store.AddRefMaterial(this); }

// Only effects the store shares are counted; any other effect is stored without a count. The stage
// layout is not rebuilt from the new effect, unlike in MakeMaterial.
bool RecordingMaterial::SetTechnique(render::IEffect* effect) {
    if (!effect) return false;
    Lock lock(m_store.mutex);
    if (effect == technique) return true;
    m_store.HoldEffect(effect);
    m_store.DropEffect(technique);
    technique = effect;
    const char* full = effect->GetName();
    techniqueName = full ? full : "";
    return true;
}

// Finds the used stage with this name; returns false when none matches or the name is null. The
// new texture is counted before the old one is released. A texture from another store is stored
// without a count, since AddTextureRef refuses it.
bool RecordingMaterial::SetTexture(const char* stageName, render::ITexture* texture) {
    if (!stageName) return false;
    Lock lock(m_store.mutex);
    for (Stage& s : stages) {
        if (!s.used || s.name != stageName) continue;
        if (texture == s.texture) return true;
        if (texture) {
            auto* t = static_cast<RecordingTexture*>(texture);
            // Only textures of this store carry a count to take.
            m_store.AddTextureRef(t);
        }
        if (s.texture) m_store.ReleaseTextureRef(s.texture);
        s.texture = texture;
        return true;
    }
    return false;
}

// A material has eight stages. An out-of-range or unused stage gives nullptr, and the pointer
// stays valid only while that stage's name is unchanged.
const char* RecordingMaterial::GetTextureName(std::uint32_t stage) {
    return stage < 8 && stages[stage].used ? stages[stage].name.c_str() : nullptr;
}

// The state pointer is stored without taking a reference.
void RecordingMaterial::SetStageState(std::uint32_t stage, render::IRenderState* state) {
    if (stage < 8) stages[stage].state = state;
}

void RecordingMaterial::SetTextureAnimation(std::uint32_t stage, const render::TextureAnimation& animation) {
    if (stage >= 8) return;
    stages[stage].animated = true;
    stages[stage].animation = animation;
}

// copies is counted before the other material's ownership is checked. Textures come over by stage
// name through SetTexture, while state and animation are copied by stage index into the stages
// this material uses. Colours, flags, the alpha test, the record and transparent are copied whole.
// The technique, the name and the stage names stay this material's own.
void RecordingMaterial::CopyStateFrom(render::IMaterial* other) {
    if (!other || other == this) return;
    ++copies;
    Lock lock(m_store.mutex);
    bool own = false;
    // Ownership is confirmed by scanning the store's materials before the static_cast below relies
    // on it.
    for (const auto& m : m_store.materials) own = own || m.get() == other;
    if (!own) return;  // another renderer's material: its state is not ours to read
    auto* o = static_cast<RecordingMaterial*>(other);
    for (const Stage& s : o->stages) {
        // SetTexture takes the same mutex again, which the recursive mutex allows.
        if (s.used && s.texture) SetTexture(s.name.c_str(), s.texture);
    }
    for (int i = 0; i < 8; ++i) {
        if (!stages[i].used) continue;
        stages[i].state = o->stages[i].state;
        stages[i].animated = o->stages[i].animated;
        stages[i].animation = o->stages[i].animation;
    }
    std::memcpy(colours, o->colours, sizeof colours);
    power = o->power;
    alphaTest = o->alphaTest;
    std::memcpy(alphaTestValues, o->alphaTestValues, sizeof alphaTestValues);
    std::memcpy(flags, o->flags, sizeof flags);
    record = o->record;
    transparent = o->transparent;
}

// A null data pointer clears the record whatever size says.
void RecordingMaterial::SetRecord(const void* data, std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes) record.assign(bytes, bytes + size);
    else record.clear();
}

void RecordingMaterial::SetFlag(std::uint32_t index, std::uint32_t value) {
    if (index < 8) flags[index] = value;
}

// A null colour pointer leaves that colour unchanged, but power is always replaced.
void RecordingMaterial::SetColours(const float* diffuse, const float* ambient, const float* specular,
                                   const float* emissive, float value) {
    const float* in[4] = {diffuse, ambient, specular, emissive};
    for (int c = 0; c < 4; ++c) {
        if (in[c]) std::memcpy(colours[c], in[c], sizeof colours[c]);
    }
    power = value;
}

// --- groups ---------------------------------------------------------------------------------

std::uint32_t RecordingMaterialGroup::GetSlotCount() {
    Lock lock(m_store.mutex);
    return std::uint32_t(slots.size());
}

const char* RecordingMaterialGroup::GetSlotName(std::uint32_t slot) {
    Lock lock(m_store.mutex);
    return slot < slots.size() ? slots[slot].name.c_str() : nullptr;
}

// Returns the slot's material without adding a reference.
render::IMaterial* RecordingMaterialGroup::GetSlotMaterial(std::uint32_t slot) {
    Lock lock(m_store.mutex);
    return slot < slots.size() ? slots[slot].material : nullptr;
}

// Matches by pointer and returns the first match. One material may fill several slots, since
// SetSlotMaterial does not check for duplicates.
int RecordingMaterialGroup::FindSlot(render::IMaterial* material) {
    Lock lock(m_store.mutex);
    if (!material) return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].material == material) return int(i);
    }
    return -1;
}

// Names may repeat after SetSlotName, in which case the lowest slot wins.
int RecordingMaterialGroup::FindSlotByName(const char* name) {
    Lock lock(m_store.mutex);
    if (!name) return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].name == name) return int(i);
    }
    return -1;
}

// defaultSlot is copied unchecked by BuildGroup, so it is range-checked here; -1 means no default.
render::IMaterial* RecordingMaterialGroup::GetDefaultMaterial() {
    Lock lock(m_store.mutex);
    if (defaultSlot < 0 || std::size_t(defaultSlot) >= slots.size()) return nullptr;
    return slots[std::size_t(defaultSlot)].material;
}

bool RecordingMaterialGroup::GetSlotValues(std::uint32_t slot, std::uint32_t* values) {
    Lock lock(m_store.mutex);
    if (slot >= slots.size() || !values) return false;
    std::memcpy(values, slots[slot].values, sizeof slots[slot].values);
    return true;
}

void RecordingMaterialGroup::SetLoadFlag(std::int32_t flag) {
    Lock lock(m_store.mutex);
    loadFlag = flag;
}

std::int32_t RecordingMaterialGroup::GetLoadFlag() {
    Lock lock(m_store.mutex);
    return loadFlag;
}

// Only counts the calls; no slot or material changes.
void RecordingMaterialGroup::ApplyDefaultState() {
    Lock lock(m_store.mutex);
    ++defaultStates;
}

// A slot whose name equals the material's name is reused, and its old material is released.
// Otherwise a slot is appended while fewer than kMaxMaterialSlots exist, and slot 0 becomes the
// default if there was none. A material with a null name matches a slot named with the empty
// string.
bool RecordingMaterialGroup::AddMaterial(render::IMaterial* material) {
    if (!material) return false;
    Lock lock(m_store.mutex);
    const char* name = material->GetName();
    const std::string key = name ? name : "";
    for (Slot& s : slots) {
        if (s.name != key) continue;
        if (s.material == material) return true;
        m_store.AddRefMaterial(material);
        if (s.material) m_store.ReleaseMaterialRef(s.material);
        s.material = material;
        return true;
    }
    if (slots.size() >= kMaxMaterialSlots) return false;
    m_store.AddRefMaterial(material);
    slots.push_back(Slot{key, material, {}});
    if (defaultSlot < 0) defaultSlot = 0;
    return true;
}

// A null material empties the slot; the slot and its name stay.
bool RecordingMaterialGroup::SetSlotMaterial(std::uint32_t slot, render::IMaterial* material) {
    Lock lock(m_store.mutex);
    if (slot >= slots.size()) return false;
    Slot& s = slots[slot];
    if (s.material == material) return true;
    if (material) m_store.AddRefMaterial(material);
    if (s.material) m_store.ReleaseMaterialRef(s.material);
    s.material = material;
    return true;
}

// Shrinking releases the materials of dropped slots before resize destroys them, and growing adds
// unnamed empty slots. With 5 slots and default 4, SetSlotCount(3) releases slots 3 and 4 and
// resets the default to 0; SetSlotCount(0) then sets it to -1. Counts above kMaxMaterialSlots are
// clamped.
void RecordingMaterialGroup::SetSlotCount(std::uint32_t count) {
    Lock lock(m_store.mutex);
    if (count > kMaxMaterialSlots) count = kMaxMaterialSlots;
    for (std::size_t i = count; i < slots.size(); ++i) {
        if (slots[i].material) m_store.ReleaseMaterialRef(slots[i].material);
    }
    slots.resize(count);
    if (defaultSlot >= std::int32_t(count)) defaultSlot = count ? 0 : -1;
    // A group that had no default gets slot 0 as soon as it has any slot.
    if (defaultSlot < 0 && count) defaultSlot = 0;
}

bool RecordingMaterialGroup::SetSlotName(std::uint32_t slot, const char* name) {
    Lock lock(m_store.mutex);
    if (slot >= slots.size()) return false;
    slots[slot].name = name ? name : "";
    return true;
}

void RecordingMaterialGroup::RegisterCallback(render::IMaterialGroupCallback* callback) {
    Lock lock(m_store.mutex);
    // Each callback is kept once; a repeat or a null is ignored.
    if (callback && std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end()) {
        callbacks.push_back(callback);
    }
}

void RecordingMaterialGroup::UnregisterCallback(render::IMaterialGroupCallback* callback) {
    Lock lock(m_store.mutex);
    callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end());
}

// Listeners are copied under the lock and called outside it. A callback may therefore register or
// unregister without changing the list being walked, and one unregistered during this loop is
// still called this time.
void RecordingMaterialGroup::NotifyLoaded() {
    std::vector<render::IMaterialGroupCallback*> listeners;
    {
        Lock lock(m_store.mutex);
        listeners = callbacks;
    }
    for (render::IMaterialGroupCallback* c : listeners) c->OnMaterialGroup(this);
}

// --- the store ------------------------------------------------------------------------------

template <class T>
bool RecordingStore::Take(Pool<T>& pool, const void* object) {
    // A null or absent object is a bad release and leaves the pool unchanged. Only the live list
    // shrinks; the object itself is not destroyed here.
    auto it = FindFromEnds(pool.live.begin(), pool.live.end(), [object](const void* p) { return p == object; });
    if (!object || it == pool.live.end()) {
        ++badReleases;
        return false;
    }
    pool.live.erase(it);
    return true;
}

// Explicit instantiations for each pool type, since the template body is defined only in this
// file.
template bool RecordingStore::Take(Pool<RecordingPrimitive>&, const void*);
template bool RecordingStore::Take(Pool<RecordingEffect>&, const void*);
template bool RecordingStore::Take(Pool<RenderCamera>&, const void*);
template bool RecordingStore::Take(Pool<RecordingVertexBuffer>&, const void*);
template bool RecordingStore::Take(Pool<RecordingStageStates>&, const void*);
template bool RecordingStore::Take(Pool<RecordingRenderable>&, const void*);
template bool RecordingStore::Take(Pool<RecordingRenderState>&, const void*);
template bool RecordingStore::Take(Pool<RecordingSceneLightState>&, const void*);
template bool RecordingStore::Take(Pool<RecordingSkinBuffer>&, const void*);

// Replaces any earlier definition of the same name. Effects already acquired keep the kind and
// stage names they were made with.
void RecordingStore::DefineEffect(const std::string& name, int kind, bool transparent,
                                  std::vector<std::string> stageNames) {
    Lock lock(mutex);
    definedEffects[name] = EffectInfo{kind, transparent, std::move(stageNames)};
}

// Other fields keep TextureDesc's defaults.
void RecordingStore::DefineTexture(const std::string& name, std::uint32_t frames, float durationSeconds) {
    TextureDesc desc;
    desc.frames = frames;
    desc.duration = durationSeconds;
    DefineTexture(name, desc);
}

void RecordingStore::DefineTexture(const std::string& name, const TextureDesc& desc) {
    Lock lock(mutex);
    TextureDesc& d = definedTextures[name] = desc;
    // A frame count of zero is stored as one, so every defined texture has at least one frame.
    if (!d.frames) d.frames = 1;
}

int RecordingStore::LiveStageStates() const {
    Lock lock(mutex);
    return int(stageStates.live.size());
}

namespace {

// The 64-byte buffer holds the name and three ints; snprintf cuts longer text.
std::string StageCall(const char* name, int stage, int entry, int value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s(%d,%d,%d)", name, stage, entry, value);
    return text;
}

}  // namespace

// Every call is recorded, but only entries 0 and 1 of stage 0 are kept. SetColor(0,1,5) sets
// colour[1] to 5, while SetColor(1,0,5) is only recorded.
void RecordingStageStates::SetColor(int stage, int entry, int value) {
    calls.push_back(StageCall("SetColor", stage, entry, value));
    if (stage == 0 && entry >= 0 && entry < 2) colour[entry] = value;
}

void RecordingStageStates::SetAlpha(int stage, int entry, int value) {
    calls.push_back(StageCall("SetAlpha", stage, entry, value));
    if (stage == 0 && entry >= 0 && entry < 2) alpha[entry] = value;
}

// The error is kept in errors even with no log, and the channel is registered again before each
// write.
void RecordingStore::Error(const std::string& text) {
    errors.push_back(text);
    if (log) {
        log->RegisterChannel(kRenderChannel, "Render");
        log->Write(kRenderChannel, (text + "\n").c_str());
    }
}

// Shared means handed out by AcquireEffect at some point. Entries stay in effectRefs at zero, so a
// fully released shared effect still counts here.
bool RecordingStore::IsShared(const render::IEffect* effect) const {
    return effect && effectRefs.count(static_cast<const RecordingEffect*>(effect)) != 0;
}

// Unknown names give nullptr. A name with a live shared effect gets that same object with one more
// count. Otherwise a new effect is made, and any earlier one of that name stays owned in
// sharedEffects at zero.
render::IEffect* RecordingStore::AcquireEffect(const std::string& name) {
    auto defined = definedEffects.find(name);
    if (defined == definedEffects.end()) return nullptr;
    auto live = liveSharedEffects.find(name);
    if (live != liveSharedEffects.end()) {
        ++effectRefs[live->second];
        return live->second;
    }
    sharedEffects.push_back(std::make_unique<RecordingEffect>());
    RecordingEffect* e = sharedEffects.back().get();
    e->techniqueName = name;
    e->kind = defined->second.kind;
    e->transparent = defined->second.transparent;
    effectRefs[e] = 1;
    liveSharedEffects[name] = e;
    techniqueStages[e] = defined->second.stageNames;
    return e;
}

// Returns false only for effects the store never shared. At zero the name is unlinked so the next
// AcquireEffect makes a fresh effect, though the object stays in sharedEffects. The pointer check
// stops an old effect from unlinking a newer effect that has since taken its name.
bool RecordingStore::ReleaseSharedEffect(render::IEffect* effect) {
    auto* e = static_cast<RecordingEffect*>(effect);
    auto it = effectRefs.find(e);
    if (it == effectRefs.end()) return false;
    if (it->second <= 0) {
        ++badReleases;
        return true;
    }
    if (--it->second == 0) {
        auto live = liveSharedEffects.find(e->techniqueName);
        if (live != liveSharedEffects.end() && live->second == e) liveSharedEffects.erase(live);
    }
    return true;
}

void RecordingStore::HoldEffect(render::IEffect* effect) {
    // Holding a shared effect that is at zero raises it to one without linking it back to its
    // name.
    if (IsShared(effect)) ++effectRefs[static_cast<RecordingEffect*>(effect)];
}

void RecordingStore::DropEffect(render::IEffect* effect) {
    if (IsShared(effect)) ReleaseSharedEffect(effect);
}

// An entry in techniqueEffects is returned with no count taken; otherwise the shared effect is
// acquired and counted.
render::IEffect* RecordingStore::HoldTechnique(const std::string& name) {
    auto it = techniqueEffects.find(name);
    if (it != techniqueEffects.end()) return it->second;
    return AcquireEffect(name);
}

// Returns a copy of the stage names stored at acquire, or an empty list for any effect the store
// did not share.
std::vector<std::string> RecordingStore::StageNames(render::IEffect* effect) const {
    auto it = techniqueStages.find(effect);
    return it != techniqueStages.end() ? it->second : std::vector<std::string>{};
}

// Copies the whole file into bytes. Returns false for a null path, no file system, a file that
// will not open, or null data, and bytes is untouched in the last case. Once opened, the file is
// always closed.
bool RecordingStore::ReadFile(const char* path, std::vector<std::uint8_t>& bytes) {
    if (!path || !files) return false;
    common::IResFile* file = files->OpenFile(path, 0);
    if (!file) return false;
    const std::uint8_t* data = file->GetData();
    const std::uint32_t size = file->GetSize();
    if (data) bytes.assign(data, data + size);
    file->Close();
    return data != nullptr;
}

// made is a running serial. liveTextures stays ordered by it because new textures go on the end
// and revived ones are inserted in place.
RecordingTexture* RecordingStore::NewTexture() {
    textures.push_back(std::make_unique<RecordingTexture>());
    RecordingTexture* t = textures.back().get();
    t->refs = 1;
    t->made = texturesMade++;
    liveTextures.push_back(t);
    ownTextures.insert(t);
    return t;
}

// Foreign textures return false and are not counted. A texture at zero refs is still owned only
// when keepReleased kept it, and counting it again puts it back among the live ones.
bool RecordingStore::AddTextureRef(RecordingTexture* texture) {
    if (!ownTextures.count(texture)) return false;
    if (texture->refs++ == 0) {
        // Revived: back among the live ones, in the order of making.
        auto at = std::upper_bound(liveTextures.begin(), liveTextures.end(), texture,
                                   [](const RecordingTexture* a, const RecordingTexture* b) { return a->made < b->made; });
        liveTextures.insert(at, texture);
    }
    return true;
}

// Checks a slot table, indexed by SurfaceSlotOf, before scanning liveTextures. The table is
// rebuilt empty whenever it has fewer than four slots per live texture, sized to the next power of
// two of at least 64. For example, 20 live textures give 80, rounded up to 128 slots and 7 bits.
RecordingTexture* RecordingStore::LiveBySurface(const void* surface) {
    if (!surface) return nullptr;
    // A remembered answer stands while that texture is live and still answers the handle (no
    // two live textures share one: each owns its device texture or token).
    if (!surfaceSlots.empty()) {
        const SurfaceSlot& slot = surfaceSlots[SurfaceSlotOf(surface)];
        if (slot.surface == surface && slot.texture->refs > 0 && slot.texture->GetSurface() == surface)
            return slot.texture;
    }
    for (RecordingTexture* t : liveTextures) {
        if (t->GetSurface() == surface) {
            if (surfaceSlots.size() < 4 * liveTextures.size()) {
                // Grown slots start empty; they fill again as handles are asked for.
                surfaceSlots.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * liveTextures.size())), SurfaceSlot{});
                surfaceSlotBits = std::countr_zero(surfaceSlots.size());
            }
            surfaceSlots[SurfaceSlotOf(surface)] = SurfaceSlot{surface, t};
            return t;
        }
    }
    return nullptr;
}

// A live, non-blank texture with the same name is shared with one more count. Otherwise an
// undefined name with mustExist must open as a file or nullptr is returned. A defined name, or
// mustExist false, never touches the file system.
render::ITexture* RecordingStore::AcquireTexture(const std::string& name, std::int32_t mipLevels, bool mustExist) {
    for (RecordingTexture* t : liveTextures) {
        if (t->refs > 0 && !t->blank && t->name == name) {
            ++t->refs;
            return t;
        }
    }
    auto defined = definedTextures.find(name);
    // A file that is a picture gives its size; other bytes keep the default. Read where the
    // file holds them, not copied out.
    int imageWidth = 0, imageHeight = 0, channels = 0;
    bool sized = false;
    if (defined == definedTextures.end() && mustExist) {
        common::IResFile* file = files ? files->OpenFile(name.c_str(), 0) : nullptr;
        if (!file) return nullptr;
        const std::uint8_t* data = file->GetData();
        const std::uint32_t size = file->GetSize();
        // stb_image takes an int length, hence the 0x7FFFFFFF limit. It reads only the header to
        // find the size, without decoding pixels.
        sized = data && size > 0 && size <= 0x7FFFFFFFu &&
                stbi_info_from_memory(data, static_cast<int>(size), &imageWidth, &imageHeight, &channels) &&
                imageWidth > 0 && imageHeight > 0;
        file->Close();
        // A file that opens but yields null data is treated as missing.
        if (!data) return nullptr;
    }
    RecordingTexture* t = NewTexture();
    t->name = name;
    t->mipLevels = mipLevels;
    if (defined != definedTextures.end()) {
        const TextureDesc& d = defined->second;
        t->frames = d.frames;
        t->duration = d.duration;
        t->width = d.width;
        t->height = d.height;
        t->state = d.state;
        t->surface = d.surface;
    }
    if (sized) {
        t->width = static_cast<std::uint32_t>(imageWidth);
        t->height = static_cast<std::uint32_t>(imageHeight);
    }
    t->refs = 1;
    return t;
}

// Only a live texture that already has a device texture is reused, so a name acquired earlier
// through AcquireTexture gets a second, pixel-backed texture here. A decode failure is logged
// through Error with the decoder's reason, but a failing CreateTexture returns nullptr silently.
render::ITexture* RecordingStore::AcquirePixelTexture(const std::string& name, std::int32_t mipLevels,
                                                     d3d9::IDirect3DDevice9* device) {
    for (RecordingTexture* t : liveTextures) {
        if (t->refs > 0 && !t->blank && t->device && t->name == name) {
            ++t->refs;
            return t;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(name.c_str(), bytes)) return nullptr;
    std::string why;
    const std::shared_ptr<const DecodedEntry> decoded = DecodeShared(std::move(bytes), why);
    if (!decoded) {
        Error("texture " + name + ": " + why);
        return nullptr;
    }
    const d3d9::DecodedPicture& picture = decoded->picture;
    d3d9::IDirect3DTexture9* pixels = nullptr;
    if (device->CreateTexture(picture.width, picture.height, 1, 0, d3d9::D3DFMT_A8R8G8B8, d3d9::D3DPOOL_MANAGED,
                              &pixels, nullptr) != d3d9::D3D_OK)
        return nullptr;
    // The decoded bytes go whole into level 0, each pixel stored B, G, R, A, the memory order
    // A8R8G8B8 uses.
    std::memcpy(pixels->Level(0)->Bits(), picture.bgra.data(), picture.bgra.size());
    RecordingTexture* t = NewTexture();
    t->name = name;
    t->mipLevels = mipLevels;
    t->device = pixels;
    t->width = picture.width;
    t->height = picture.height;
    t->refs = 1;
    return t;
}

// The requested rectangle and colour are recorded even when nothing can be painted, and a null
// rect records the whole texture. Painting needs an A8R8G8B8 device level. The rectangle is left,
// top, right, bottom, with right and bottom exclusive, clipped to the level. On an 8x8 level,
// {-5,2,10,4} fills x 0 to 7 of rows 2 and 3.
bool RecordingTexture::FillRect(const std::int32_t* rect, std::uint32_t argb) {
    const std::int32_t whole[4] = {0, 0, std::int32_t(width), std::int32_t(height)};
    for (int i = 0; i < 4; ++i) fillRect[i] = rect ? rect[i] : whole[i];
    fillColour = argb;
    ++fills;
    d3d9::IDirect3DSurface9* level = device ? device->Level(0) : nullptr;
    if (!level || level->Format() != d3d9::D3DFMT_A8R8G8B8) return false;
    // 64-bit values keep (y*w+x)*4 from overflowing int on large levels.
    const std::int64_t w = level->Width(), h = level->Height();
    const std::int64_t left = rect ? std::max<std::int64_t>(rect[0], 0) : 0;
    const std::int64_t top = rect ? std::max<std::int64_t>(rect[1], 0) : 0;
    const std::int64_t right = rect ? std::min<std::int64_t>(rect[2], w) : w;
    const std::int64_t bottom = rect ? std::min<std::int64_t>(rect[3], h) : h;
    for (std::int64_t y = top; y < bottom; ++y)
        for (std::int64_t x = left; x < right; ++x)
            std::memcpy(level->Bits() + (y * w + x) * 4, &argb, 4);
    return true;
}

// At zero the texture leaves liveTextures and gives back its device texture. With keepReleased set
// it stays owned and AddTextureRef can revive it; otherwise its surface slots are cleared and it
// is destroyed. Releasing a texture that is not live, or one from another store, is a bad release.
bool RecordingStore::ReleaseTextureRef(render::ITexture* texture) {
    auto live = std::find(liveTextures.begin(), liveTextures.end(), texture);
    if (live != liveTextures.end()) {
        RecordingTexture* t = *live;
        if (--t->refs == 0) {
            // The last reference gives the device texture back too.
            if (t->device) std::exchange(t->device, nullptr)->Release();
            liveTextures.erase(live);
            if (!keepReleased) {
                // Clearing first keeps LiveBySurface from following a slot to the destroyed
                // texture.
                for (SurfaceSlot& slot : surfaceSlots)
                    if (slot.texture == t) slot = SurfaceSlot{};
                ownTextures.erase(t);
                textures.erase(std::find_if(textures.begin(), textures.end(),
                                            [t](const std::unique_ptr<RecordingTexture>& p) { return p.get() == t; }));
            }
        }
        return true;
    }
    ++badReleases;
    return false;
}

// Stage names come from the technique's definition in order, at most eight, and an empty name
// leaves that stage unused. A technique the store does not share is stored with no count.
RecordingMaterial* RecordingStore::MakeMaterial(render::IEffect* technique) {
    materials.push_back(std::make_unique<RecordingMaterial>(*this));
    RecordingMaterial* m = materials.back().get();
    m->refs = 1;
    if (technique) {
        HoldEffect(technique);
        m->technique = technique;
        const char* full = technique->GetName();
        m->techniqueName = full ? full : "";
        const std::vector<std::string> names = StageNames(technique);
        for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
            m->stages[i].used = !names[i].empty();
            m->stages[i].name = names[i];
        }
    }
    return m;
}

// Starts without a technique so the effect comes from HoldTechnique, which may return a
// techniqueEffects entry instead of a shared one. The stage layout comes from the description, not
// the technique. techniqueName keeps the description's text even when no effect is found.
RecordingMaterial* RecordingStore::BuildMaterial(const MaterialDesc& desc, std::int32_t mip) {
    RecordingMaterial* m = MakeMaterial(nullptr);
    m->name = desc.name;
    m->techniqueName = desc.technique;
    m->technique = desc.technique.empty() ? nullptr : HoldTechnique(desc.technique);
    std::memcpy(m->colours[0], desc.diffuse, sizeof desc.diffuse);
    std::memcpy(m->colours[1], desc.ambient, sizeof desc.ambient);
    std::memcpy(m->colours[2], desc.specular, sizeof desc.specular);
    std::memcpy(m->colours[3], desc.emissive, sizeof desc.emissive);
    m->power = desc.power;
    m->alpha = desc.alpha;
    m->blendSource = desc.blendSource;
    m->blendDestination = desc.blendDestination;
    m->lit = desc.lit;
    m->transparent = desc.transparent;
    for (const MaterialStageDesc& s : desc.stages) {
        RecordingMaterial::Stage& stage = m->stages[s.index];
        stage.used = true;
        stage.name = s.name;
        stage.file = s.file;
        // A missing texture file leaves the stage blank, as drawing does.
        if (!s.file.empty()) stage.texture = AcquireTexture(s.file, mip, true);
    }
    return m;
}

// Each material built here starts with one reference, which the slot owns and ReleaseGroup gives
// back. Slots are pushed as described, without AddMaterial's slot limit or name matching.
RecordingMaterialGroup* RecordingStore::BuildGroup(const MaterialGroupDesc& desc, std::int32_t mip) {
    groups.push_back(std::make_unique<RecordingMaterialGroup>(*this));
    RecordingMaterialGroup* g = groups.back().get();
    g->refs = 1;
    g->mip = mip;
    g->defaultSlot = desc.defaultSlot;
    for (const MaterialSlotDesc& s : desc.slots) {
        RecordingMaterialGroup::Slot slot;
        slot.name = s.name;
        std::memcpy(slot.values, s.values, sizeof s.values);
        if (s.hasMaterial) slot.material = BuildMaterial(s.material, mip);
        g->slots.push_back(slot);
    }
    return g;
}

// Searches the store's materials and adds one to a match.
void RecordingStore::AddRefMaterial(render::IMaterial* material) {
    Lock lock(mutex);
    for (const auto& m : materials) {
        if (m.get() == material) {
            ++m->refs;
            return;
        }
    }
    // A material of another renderer: it keeps its own count.
    if (material) material->AddRef();
}

// A material at zero or below is a bad release. At zero the technique and every stage texture are
// released, and the material is destroyed unless keepReleased is set.
bool RecordingStore::ReleaseMaterialRef(render::IMaterial* material) {
    for (auto it = materials.begin(); it != materials.end(); ++it) {
        RecordingMaterial* m = it->get();
        if (m != material) continue;
        if (m->refs <= 0) break;
        if (--m->refs == 0) {
            DropEffect(m->technique);
            for (RecordingMaterial::Stage& s : m->stages) {
                if (s.texture) ReleaseTextureRef(s.texture);
                s.texture = nullptr;
            }
            // erase destroys m, so the loop returns at once and never touches it again.
            if (!keepReleased) materials.erase(it);
        }
        return true;
    }
    ++badReleases;
    return false;
}

bool RecordingStore::ReleaseGroup(render::IMaterialGroup* group) {
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        RecordingMaterialGroup* g = it->get();
        if (g != group) continue;
        if (g->refs <= 0) break;
        if (--g->refs == 0) {
            for (auto& s : g->slots) {
                if (s.material) ReleaseMaterialRef(s.material);
                s.material = nullptr;
            }
            // Callbacks are cleared, so a group kept by keepReleased notifies no one.
            g->callbacks.clear();
            if (!keepReleased) groups.erase(it);
        }
        return true;
    }
    ++badReleases;
    return false;
}

// Counts only materials above zero, so released ones kept by keepReleased are not live.
int RecordingStore::LiveMaterials() const {
    Lock lock(mutex);
    return int(std::count_if(materials.begin(), materials.end(), [](const auto& m) { return m->refs > 0; }));
}

int RecordingStore::LiveMaterialGroups() const {
    Lock lock(mutex);
    return int(std::count_if(groups.begin(), groups.end(), [](const auto& g) { return g->refs > 0; }));
}

int RecordingStore::LiveTextures() const {
    Lock lock(mutex);
    return int(liveTextures.size());
}

// Released shared effects stay in effectRefs at zero and are not counted.
int RecordingStore::LiveSharedEffects() const {
    Lock lock(mutex);
    return int(std::count_if(effectRefs.begin(), effectRefs.end(), [](const auto& e) { return e.second > 0; }));
}

// Compares against each kind of live object after converting it to its interface type, the pointer
// form a caller holds.
bool RecordingStore::Holds(const void* object) const {
    Lock lock(mutex);
    for (const auto& m : materials)
        if (m->refs > 0 && static_cast<const render::IMaterial*>(m.get()) == object) return true;
    for (const auto& g : groups)
        if (g->refs > 0 && static_cast<const render::IMaterialGroup*>(g.get()) == object) return true;
    for (const RecordingTexture* t : liveTextures)
        if (static_cast<const render::ITexture*>(t) == object) return true;
    if (std::find(effects.live.begin(), effects.live.end(), object) != effects.live.end()) return true;
    for (const auto& [effect, refs] : effectRefs)
        if (refs > 0 && static_cast<const render::IEffect*>(effect) == object) return true;
    return false;
}

int RecordingStore::BadReleases() const {
    Lock lock(mutex);
    return badReleases;
}

// Lists every owned material, including those kept at zero by keepReleased.
std::vector<RecordingMaterial*> RecordingStore::Materials() const {
    Lock lock(mutex);
    std::vector<RecordingMaterial*> out;
    for (const auto& m : materials) out.push_back(m.get());
    return out;
}

std::vector<RecordingMaterialGroup*> RecordingStore::MaterialGroups() const {
    Lock lock(mutex);
    std::vector<RecordingMaterialGroup*> out;
    for (const auto& g : groups) out.push_back(g.get());
    return out;
}

// Includes textures kept at zero by keepReleased, not just live ones.
std::vector<RecordingTexture*> RecordingStore::Textures() const {
    Lock lock(mutex);
    std::vector<RecordingTexture*> out;
    for (const auto& t : textures) out.push_back(t.get());
    return out;
}

std::vector<std::string> RecordingStore::Errors() const {
    Lock lock(mutex);
    return errors;
}

void RecordingStore::ClearErrors() {
    Lock lock(mutex);
    // Swapping with an empty vector frees the capacity as well as the text, unlike clear.
    std::vector<std::string>().swap(errors);
}

}  // namespace quor::host
