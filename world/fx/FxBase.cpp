#include "world/fx/FxBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/host/IAsyncLoader.h"
#include "platform/host/IClient.h"
#include "platform/host/IPyClient.h"
#include "platform/host/IRenderer.h"
#include "platform/host/IXmlNode.h"
#include "world/core/HeldLoadRecords.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/XmlNodePtr.h"
#include "world/core/math/Matrix.h"
#include "world/core/track/TrackBase.h"
#include "world/core/track/TrackRegistry.h"
#include "world/core/FrameTimeControl.h"
#include "world/fx/FxFrameTime.h"
#include "world/fx/FxRenderStates.h"
#include "world/fx/FxTypeTable.h"

namespace quor::world {

namespace {

struct TrackTypeEntry {
    const char* element;  // guard: static
    std::uint32_t kind;  // 0: no track
};

// The child element and track kind of each "TrackType".
constexpr TrackTypeEntry kTrackTypes[] = {
    {"TrackFixPoint", kTrackRotate}, {"TrackLine", kTrackLine},       {"TrackCircle", kTrackCircle},
    {"TrackRotate", kTrackRotate},   {"TrackScale", kTrackScale},     {"TrackSampled", kTrackSampled},
    {"TrackFlyInBox", 0},
};

constexpr std::uint16_t kFxTrackBindMode = 7;

void FormatVec3(const Vec3& v, char* out, std::size_t size) {
    char parts[3][64];
    for (int i = 0; i < 3; ++i) std::snprintf(parts[i], sizeof parts[i], "%f", static_cast<double>(v[i]));
    std::snprintf(out, size, "%s,%s,%s", parts[0], parts[1], parts[2]);
}

void SetFloatAttribute(common::IXmlNode* node, const char* name, float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    node->SetStringAttribute("", name, text);
}

void SetBoolAttribute(common::IXmlNode* node, const char* name, bool value) {
    node->SetStringAttribute("", name, value ? "true" : "false");
}

}  // namespace

// --- the effect face's child accessors --------------------------------------------------------

IFxBase* FxBaseFace::GetChild(int index) { return static_cast<FxBase*>(this)->HostChildAt(index); }
int FxBaseFace::GetChildCount() { return static_cast<FxBase*>(this)->HostChildCount(); }

// --- the host's calls on a node awaiting its build ----------------------------------------------

namespace {
// The noted slots, by their numbers on the effect face.
enum : std::uint8_t {
    kCallPlaying = 3,
    kCallReset = 4,
    kCallDeactivate = 5,
    kCallRelease = 6,
    kCallUpdate = 8,
    kCallZBuffer = 10,
    kCallUserValue = 12,
    kCallChildVisible = 21,
    kCallPause = 23,
    kCallPlaySpeed = 26,
    kCallLoadTexture = 29,
    kCallAnimLength = 31,
    kCallTime = 32,
    kCallFrameTable = 34,
    kCallRebuild = 35,
    kCallBlendMode = 37,
    kCallZWrite = 38,
};
}  // namespace

namespace {
// Setters of state no other noted call writes or reads: between two calls of one such setter,
// only other such setters may stand for the first to be dropped without changing the replay.
bool IsPlainSetter(std::uint8_t slot) {
    switch (slot) {
        case kCallZBuffer:
        case kCallUserValue:
        case kCallChildVisible:
        case kCallPause:
        case kCallPlaySpeed:
        case kCallAnimLength:
        case kCallFrameTable:
        case kCallBlendMode:
        case kCallZWrite:
            return true;
        default:
            return false;
    }
}
// Setters whose last call is what the host asked for: the plain ones, the play switch and the time.
bool IsSetter(std::uint8_t slot) { return IsPlainSetter(slot) || slot == kCallPlaying || slot == kCallTime; }
// Two setters of different state whose order does not matter: all but the play switch with the
// pause or the time (each of them starts, stops or sets the bound track).
bool Commute(std::uint8_t a, std::uint8_t b) {
    if (!IsSetter(a) || !IsSetter(b)) return false;
    if (a == kCallPlaying || b == kCallPlaying) {
        const std::uint8_t other = a == kCallPlaying ? b : a;
        return other != kCallPause && other != kCallTime && other != kCallPlaying;
    }
    return true;
}
// Calls that write none of the plain setters' state.
bool LeavesPlainState(std::uint8_t slot) {
    return IsPlainSetter(slot) || slot == kCallUpdate || slot == kCallReset || slot == kCallDeactivate ||
           slot == kCallPlaying || slot == kCallTime;
}
// Past this many notes, a setter's earlier note goes whatever stands between it and the new one:
// a host setting a value every frame while ticking an effect whose load never runs keeps its
// last values, and every call is kept.
constexpr std::size_t kLossyNotes = 64;
// Child indices past the threshold that keep their last visibility in the byte table; a call
// naming a larger one is noted in order, as before the threshold.
constexpr std::int32_t kIndexedChildren = 1 << 20;
}  // namespace

bool FxBase::HostCall::SameSlot(std::uint8_t s, std::int32_t index) const {
    return slot == s && (s != kCallChildVisible || a == index);
}

bool FxBase::HostCall::SameCall(const HostCall& o) const {
    return slot == o.slot && a == o.a && b == o.b && f == o.f && text == o.text;
}

void FxBase::NoteHostCall(std::uint8_t slot, std::int32_t a, std::int32_t b, float f, const char* text) {
    if (!NotingHostCalls()) return;
    HostCall call;
    call.slot = slot;
    call.a = a;
    call.b = b;
    call.f = f;
    if (text) call.text = text;
    std::vector<HostCall>& calls = m_hostCalls;
    // No child has a negative index: the call changes nothing on any tree the build brings.
    if (slot == kCallChildVisible && a < 0) return;
    // A reset sets the tree's clocks and states back as they were before the updates and resets
    // just before it: those notes go, and turns of the two keep one note.
    if (slot == kCallReset)
        while (!calls.empty() && (calls.back().slot == kCallUpdate || calls.back().slot == kCallReset)) calls.pop_back();
    // Past the threshold a texture asked by name replaces the one asked before, whatever its name.
    if (slot == kCallLoadTexture && calls.size() >= kLossyNotes)
        calls.erase(std::remove_if(calls.begin(), calls.end(), [](const HostCall& c) { return c.slot == kCallLoadTexture; }),
                    calls.end());
    if (IsSetter(slot)) {
        // The latest note of the same setter, and whether only setters whose order with it does
        // not matter stand after it.
        std::size_t last = calls.size();
        bool commuteAfter = true, untouchedAfter = true;
        for (std::size_t i = calls.size(); i-- > 0;) {
            if (calls[i].SameSlot(slot, a)) {
                last = i;
                break;
            }
            commuteAfter = commuteAfter && Commute(slot, calls[i].slot);
            untouchedAfter = untouchedAfter && LeavesPlainState(calls[i].slot);
        }
        if (last < calls.size()) {
            // The same value again, with nothing between that writes it, changes nothing (a
            // pause stops the track as well, which a tick between may have started).
            if (IsPlainSetter(slot) && slot != kCallPause && untouchedAfter && calls[last].SameCall(call)) return;
            if (commuteAfter || calls.size() >= kLossyNotes) {
                calls.erase(calls.begin() + std::ptrdiff_t(last));
                // Two runs of one call that met where the note went are one run.
                if (last > 0 && last < calls.size() && !IsSetter(calls[last].slot) && calls[last - 1].SameCall(calls[last])) {
                    calls[last - 1].repeat += calls[last].repeat;
                    calls.erase(calls.begin() + std::ptrdiff_t(last));
                }
            }
        }
    } else if (!calls.empty() && calls.back().SameCall(call)) {
        ++calls.back().repeat;
        return;
    }
    if (slot == kCallChildVisible && a < kIndexedChildren) {
        const auto index = static_cast<std::size_t>(a);
        if (calls.size() >= kLossyNotes) {
            // The earlier note of the index went above: the table keeps the last value.
            if (m_childVisibleNotes.size() <= index) m_childVisibleNotes.resize(index + 1, 0);
            m_childVisibleNotes[index] = b != 0 ? 2 : 1;
            return;
        }
        // Noted in order from here: the table's older value must not follow it at the replay.
        if (index < m_childVisibleNotes.size()) m_childVisibleNotes[index] = 0;
    }
    calls.push_back(std::move(call));
}

bool FxBase::RefusedWhileBuilding(const char* slot) {
    if (!NotingHostCalls()) return false;
    LogWarning("Effect %u is not loaded yet: %s refused", GetId(), slot);
    return true;
}

void FxBase::ReplayHostCalls() {
    std::vector<HostCall> calls;
    calls.swap(m_hostCalls);
    std::vector<std::uint8_t> visible;
    visible.swap(m_childVisibleNotes);
    for (const HostCall& c : calls) {
        for (std::uint32_t n = 0; n < c.repeat; ++n) ReplayHostCall(c);
    }
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (visible[i] != 0) SetChildVisible(static_cast<int>(i), visible[i] == 2);
}

void FxBase::ReplayHostCall(const HostCall& c) {
    {
        switch (c.slot) {
            case kCallPlaying: SetPlaying(c.a != 0); break;
            case kCallReset: Reset(); break;
            case kCallDeactivate: Deactivate(); break;
            case kCallRelease: ReleaseContent(); break;
            case kCallUpdate: Update(); break;
            case kCallZBuffer: EnableZBuffer(c.a != 0); break;
            case kCallUserValue:
                // The node itself kept it, and its space face is read without the guard: the
                // children the build brought take it.
                for (FxBase* child : m_children)
                    if (!child->m_independent) child->SetUserValue(c.a);
                break;
            case kCallChildVisible: SetChildVisible(c.a, c.b != 0); break;
            case kCallPause: SetPause(c.a != 0); break;
            case kCallPlaySpeed: SetPlaySpeed(c.f); break;
            case kCallLoadTexture: LoadTexture(c.text.c_str()); break;
            case kCallAnimLength: SetTextureAnimLength(c.f); break;
            case kCallTime: SetTime(c.f); break;
            case kCallFrameTable: SetFrameTableMode(std::uint8_t(c.a)); break;
            case kCallRebuild: RebuildBuffers(); break;
            case kCallBlendMode: SetBlendMode(std::uint32_t(c.a), c.b); break;
            case kCallZWrite: SetZWrite(c.a); break;
            default: break;
        }
    }
}

FxBase* FxBase::HostChildAt(int index) {
    LoaderWorkGuard loader(*this);
    return ChildAt(index);
}

int FxBase::HostChildCount() {
    LoaderWorkGuard loader(*this);
    return ChildCount();
}

// --- construction ------------------------------------------------------------------------------

FxBase::FxBase() { m_frameTime = GetFxFrameTime(); }

FxBase::~FxBase() {
    if (m_loadRecordMade) CancelPendingLoads();
    // Not the slot: nothing can be waited for here, and nothing is left to note.
    ReleaseContent();
    TakeLoadedContent();
}

SpaceObject* FxBase::GetSpaceObject(int) { return this; }
IVisibleObject* FxBase::GetVisibleObject() { return this; }

FxBase* FxBase::ChildAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_children.size())) return nullptr;
    return m_children[static_cast<std::size_t>(index)];
}

FxBase* FxBase::ParentFx() const {
    SpaceObject* parent = Parent();
    if (!parent || parent->GetObjectType() != 4) return nullptr;
    return static_cast<FxBase*>(parent);
}

void FxBase::MakeRoot() {
    m_root = this;
    m_independent = 1;
}

void FxBase::PrepareChild(FxBase* child) {
    child->SetPendingLoads(0);
    child->m_sourcePath = m_sourcePath;
    child->m_root = m_root;
    child->m_frameTime = m_frameTime;
    child->m_playSpeed = m_playSpeed;
    child->m_fileName = m_fileName;
    child->m_depth = m_depth + 1;
    child->LinkParentOnly(this);
}

// --- load --------------------------------------------------------------------------------------

bool FxBase::LoadFromXml(common::IXmlNode* node, std::uint32_t flags) {
    LoaderWorkGuard loader(*this);
    if (RefusedWhileBuilding("LoadFromXml")) return false;
    m_loaded = 0;
    if (!node) return false;
    if (m_depth >= kMaxDepth) {
        LogError("effect tree deeper than %d levels refused", kMaxDepth);
        m_tooDeep = 1;
        return false;
    }
    if (flags & kFxFlagMark8) m_loadFlag8 = 1;

    // Behaviour keys: a root reads them, its children inherit them through the flags.
    if (!m_independent) {
        m_loop = (flags & kFxFlagLoop) ? 1 : 0;
        m_endlessPlay = (flags & kFxFlagEndless) ? 1 : 0;
        m_updateAlways = (flags & kFxFlagUpdateAlways) ? 1 : 0;
        m_state = (flags & kFxFlagActive) ? kFxReady : kFxInactive;
    } else {
        const bool loop = (flags & kFxFlagReadLoop) ? node->GetBoolAttribute("", "Loop", false)
                                                     : (flags & kFxFlagLoop) != 0;
        const bool endless = node->GetBoolAttribute("", "EndLessPlay", false);
        const bool active = node->GetBoolAttribute("", "DefActive", true);
        const bool always = node->GetBoolAttribute("", "UpdateAlways", true);
        m_loop = loop ? 1 : 0;
        m_endlessPlay = endless ? 1 : 0;
        m_updateAlways = always ? 1 : 0;
        if (loop) flags |= kFxFlagLoop;
        if (endless) flags |= kFxFlagEndless;
        if (active) flags |= kFxFlagActive;
        if (always) flags |= kFxFlagUpdateAlways;
        m_state = active ? kFxReady : kFxInactive;
    }

    node->GetStringAttribute("", "Name", m_name, kNameSize, "Unknown");
    m_name[kNameSize - 1] = '\0';
    m_startTime = node->GetFloatAttribute("", "FxStartTime", 0.0f);
    m_lifeSpan = node->GetFloatAttribute("", "FxLifeSpan", 1.0f);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float offset[3];
    ReadXmlFloat3(node, "", "PosOffset", offset, zero);
    m_posOffset = Vec3(offset[0], offset[1], offset[2]);
    m_renderOrder = node->GetIntAttribute("", "RenderOrder", 0);
    node->GetStringAttribute("", "BoneName", m_boneName, kBoneNameSize, "");
    m_boneName[kBoneNameSize - 1] = '\0';

    if (m_kind == kFxKindPlain) SetPosition(m_posOffset);
    SetShortName(m_name);

    const int count = node->CountChildElements(nullptr);
    m_childElementCount = count > 0 ? static_cast<std::uint32_t>(count) : 0u;
    if (count <= 0) return false;

    for (int i = 0; i < count; ++i) {
        XmlNodePtr element(node->ChildElement(nullptr, i));
        if (!element) continue;
        const FxCreator create = FindFxCreator(element->GetName());
        if (!create) continue;
        FxBase* child = create();
        if (!child) return false;
        PrepareChild(child);
        if (!child->LoadFromXml(element.Get(), flags)) {
            const bool tooDeep = child->m_tooDeep != 0;
            child->LinkParentOnly(nullptr);
            delete child;
            // Every walk recurses once per level: the whole tree is refused, not cut.
            if (tooDeep) {
                m_tooDeep = 1;
                return false;
            }
            continue;
        }
        m_children.push_back(child);
        m_lifeSpan = std::max(m_lifeSpan, child->m_startTime + child->m_lifeSpan);
    }
    std::stable_sort(m_children.begin(), m_children.end(),
                     [](FxBase* a, FxBase* b) { return a->GetRenderOrder() < b->GetRenderOrder(); });

    // Motion track: only a node under another node has one.
    const int trackType = node->GetIntAttribute("", "TrackType", 0);
    if (ParentFx() && trackType >= 0 && trackType < static_cast<int>(std::size(kTrackTypes)) &&
        kTrackTypes[trackType].kind != 0) {
        XmlNodePtr trackElement(node->FirstChildElement(kTrackTypes[trackType].element));
        if (trackElement) {
            TrackRegistry& registry = TrackRegistry::GetInstance();
            TrackBase* track = registry.AddTrack(nullptr, kTrackTypes[trackType].kind);
            if (!track || !track->LoadXml(trackElement.Get())) {
                if (track) registry.RemoveTrack(track);
                Release();
                LogWarning("track in fx created failed, operation followed unexpected");
                return false;
            }
            BindTrack(track, 0.0f, false, kFxTrackBindMode, 0.0f);
            m_ownTrack = track;
        }
    }

    m_loaded = 1;
    m_time = 0.0f;
    return true;
}

// --- play state --------------------------------------------------------------------------------

void FxBase::SetPlaying(bool play) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallPlaying, play ? 1 : 0);
    TrackBase* track = GetBoundTrack();
    if (play) {
        m_state = kFxPlaying;
        if (track) {
            track->SetTime(0.0f);
            track->Start();
        }
    } else {
        m_state = kFxReady;
        if (track) track->Stop();
    }
}

void FxBase::Reset() {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallReset);
    m_time = 0.0f;
    m_state = kFxReady;
    if (TrackBase* track = GetBoundTrack()) track->SetTime(0.0f);
    SpaceObject::Update();
    // Not on a node still awaiting its build: a reset does not move it, so the build must
    // still put it at its file's offset.
    if (m_loaded) InvalidateTransform();
    for (FxBase* child : m_children)
        if (!child->m_independent) child->Reset();
}

void FxBase::Deactivate() {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallDeactivate);
    m_state = kFxInactive;
    for (FxBase* child : m_children) {
        if (child->m_independent) continue;
        child->Deactivate();
        if (child->m_state == kFxFinishing) m_state = kFxFinishing;
    }
}

void FxBase::SetTreeState(std::int32_t state) {
    m_state = state;
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetTreeState(state);
}

void FxBase::CancelPendingLoads() {
    InterfaceTable& host = Interfaces();
    m_cancelling.store(1, std::memory_order_release);
    if (host.client) host.client->CancelAsyncRequests(this);
    CancelLoadsOf(this);
    m_cancelling.store(0, std::memory_order_release);
    SetPendingLoads(0);
}

namespace {
// The node of `tree` whose node list holds `node`, or null.
FxBase* OwnerIn(FxBase* tree, const FxBase* node) {
    for (FxBase* child : tree->FxChildren()) {
        if (child == node) return tree;
        if (FxBase* owner = OwnerIn(child, node)) return owner;
    }
    return nullptr;
}
}  // namespace

void FxBase::DetachFromParent() {
    // The node's owner is the node of its tree that lists it, found from the root: the parent in
    // space may be another object (ISpaceObject::AddChild, or a parent released before it), which
    // the node's own way out leaves.
    if (m_independent || !InTree()) return;
    FxBase* owner = OwnerIn(m_root, this);
    if (!owner) return;
    auto& list = owner->m_children;
    list.erase(std::find(list.begin(), list.end(), this));
    if (Parent() == owner) LinkParentOnly(nullptr);
}

void FxBase::Release() {
    LoaderWorkGuard loader(*this);
    if (NotingHostCalls()) {
        // The build is still to come: it brings the tree, then lets it go here as asked. A
        // cancel would wait, under the lock, for a load that waits for that lock.
        NoteHostCall(kCallRelease);
        return;
    }
    ReleaseContent();
}

int FxBase::GetPendingLoads() {
    if (HasLoadedContent())
        if (ObjectOwner* owner = GetOwner()) owner->JoinLoadedContent(this);
    return PendingLoadsState();
}

void FxBase::ReleaseContent() {
    if (PendingLoadsState() > 0 && !AwaitsBuild()) CancelPendingLoads();
    DropChildren();
    // No dynamic buffer to give back here: the one kind that draws through a renderer dynamic
    // buffer (the trail) holds it itself and returns it in its own Release.
    if (GetBoundTrack()) UnbindTrack(0.0f);
    // Only the node's own track is freed: a track of the scene it played stays the scene's.
    if (TrackBase* own = std::exchange(m_ownTrack, nullptr)) TrackRegistry::GetInstance().RemoveTrack(own);
}

void FxBase::DropChildren() {
    std::vector<FxBase*> children;
    children.swap(m_children);
    for (FxBase* child : children) {
        // A node the host hung under another object (ISpaceObject::AddChild) is listed by that
        // object: its own way out takes it off that list, which a bare unlink would leave behind.
        if (!child->m_independent && child->Parent() == this) child->LinkParentOnly(nullptr);
        child->Release();
        delete child;
    }
}

// --- update and render -------------------------------------------------------------------------

float FxBase::ClockTime() const {
    const FxBase* node = this;
    while (!node->m_independent) {
        const FxBase* parent = node->ParentFx();
        if (!parent) break;
        node = parent;
    }
    return node->m_time;
}

bool FxBase::UpdateCulling() {
    m_culled = 0;
    return false;
}

bool FxBase::CullTree() {
    bool all = UpdateCulling();
    for (FxBase* child : m_children)
        if (!child->m_independent && child->m_loaded) all = child->CullTree() && all;
    return all;
}

void FxBase::SyncToParentTime(float t) {
    const float end = m_startTime + m_lifeSpan;
    if (m_state == kFxReady) {
        if (m_startTime < t && t < end) SetPlaying(true);
    } else if (m_state == kFxPlaying) {
        if (t <= m_startTime)
            SetPlaying(false);
        else if (t > end && !m_endlessPlay)
            SetPlaying(false);
    }
}

void FxBase::UpdateOnce(bool& again) {
    if (!IsVisible() || m_state == kFxInactive || !m_loaded) return;
    const bool running = m_state == kFxPlaying || m_state == kFxFinishing;
    if (m_independent && running && CullTree() && !m_updateAlways) return;
    if (m_independent || running) m_time += m_playSpeed * m_frameTime;
    const float t = ClockTime();
    SyncToParentTime(t);
    SpaceObject::Update();
    InvalidateTransform();
    if (m_paused) return;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        FxBase* child = m_children[i];
        if (!child->m_independent) child->Update();
    }
    if (t > m_startTime + m_lifeSpan && !m_endlessPlay) {
        if (m_loop) {
            SetTime(0.0f);
            if (m_independent) again = true;
        } else {
            SetTreeState(kFxInactive);
        }
    }
}

void FxBase::Update() {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallUpdate);
    // One clock for the tree and its tracks: a bound track steps by the effect's frame time
    // (times its play speed, which the track shares), not by the module's frame step.
    ScopedFrameStep step(double(m_frameTime) * 1000.0);
    // A looping root that passed its end starts over in the same frame, once: a step longer
    // than the whole window would otherwise start it over without end.
    bool again = false;
    UpdateOnce(again);
    if (again) {
        bool ignored = false;
        UpdateOnce(ignored);
    }
}

void FxBase::Render() {
    LoaderWorkGuard loader(*this);
    if (!IsVisible() || !m_loaded) return;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        FxBase* child = m_children[i];
        if (child->m_state != kFxPlaying && child->m_state != kFxFinishing) continue;
        if (child->m_culled || child->GetCulledResult(kCullPassMain)) continue;
        if (!child->IsVisible() || child->m_independent) continue;
        child->Render();
    }
}

void FxBase::DrawParts(int) {
    client::IPyClient* py = Interfaces().pyClient;
    client::IScriptObject* script = py ? py->GetScriptObject() : nullptr;
    if (!script) {
        Render();
        return;
    }
    const float before = script->GetFloat();
    Render();
    float took = script->GetFloat() - before;
    script->CallMethod(5, &took);
}

bool FxBase::SetTime(float time) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallTime, 0, 0, time);
    m_time = time;
    // The effect's time is in seconds, the track's in milliseconds.
    if (TrackBase* track = GetBoundTrack()) track->SetTime(time * 1000.0f);
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetTime(std::max(0.0f, time - child->m_startTime));
    return true;
}

void FxBase::SetPause(bool pause) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallPause, pause ? 1 : 0);
    if (!pause) LogPrint("pause false");
    m_paused = pause ? 1 : 0;
    if (TrackBase* track = GetBoundTrack()) track->Stop();
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetPause(pause);
}

void FxBase::SetPlaySpeed(float speed) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallPlaySpeed, 0, 0, speed);
    m_playSpeed = speed;
    if (TrackBase* track = GetBoundTrack()) track->SetSpeed(speed);
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetPlaySpeed(speed);
}

void FxBase::SetFrameTime(float frameTime) {
    m_frameTime = frameTime;
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetFrameTime(frameTime);
}

// --- settings passed down the tree ------------------------------------------------------------

void FxBase::EnableZBuffer(bool on) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallZBuffer, on ? 1 : 0);
    if (m_effect) {
        m_zEnabled = on ? 1 : 0;
        if (m_drawState) m_drawState->SetDepthEnable(on);
    }
    for (FxBase* child : m_children)
        if (!child->m_independent) child->EnableZBuffer(on);
}

bool FxBase::IsZBufferEnabled() {
    LoaderWorkGuard loader(*this);
    return m_effect ? m_zEnabled != 0 : false;
}

void FxBase::SetUserValue(int value) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallUserValue, value);
    m_fxUserValue = value;
    SpaceObject::SetUserValue(value);
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetUserValue(value);
}

void FxBase::SetTextureAnimLength(float length) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallAnimLength, 0, 0, length);
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetTextureAnimLength(length);
}

void FxBase::SetFrameTableMode(std::uint8_t on) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallFrameTable, on);
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetFrameTableMode(on);
}

void FxBase::RebuildBuffers() {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallRebuild);
    for (FxBase* child : m_children)
        if (!child->m_independent) child->RebuildBuffers();
}

void FxBase::SetBlendMode(std::uint32_t flag, std::int32_t value) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallBlendMode, std::int32_t(flag), value);
    ApplyRenderState(flag, value);
}

void FxBase::ApplyRenderState(std::uint32_t flag, std::int32_t value) {
    render::IRenderState* state = GetRenderState(m_zKey != 0 ? 3 : 1, (flag & 0xFFu) != 0 ? 8 : 0, 3, value);
    m_renderState = state;
    if (m_drawState && state) {
        state->SetValue(render::kFxStateDepth, 3.0f);
        state->SetValue(render::kFxStateExtra, 2.0f);
        state->SetValue(render::kFxStateParam0, 16.0f);
        state->SetValue(render::kFxStateParam1, -1.0f);
        m_drawState->SetRenderState(state, m_zWrite);
    }
    for (FxBase* child : m_children)
        if (!child->m_independent) child->ApplyRenderState(flag, value);
}

void FxBase::SetZWrite(std::int32_t value) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallZWrite, value);
    m_zWrite = value;
    if (m_drawState) m_drawState->SetRenderState(m_renderState, value);
    for (FxBase* child : m_children)
        if (!child->m_independent) child->SetZWrite(value);
}

void FxBase::SetCulledResult(std::uint8_t culled) {
    VisibleObject::SetCulledResult(culled);
    for (FxBase* child : m_children) child->SetCulledResult(culled);
}

void FxBase::SetPosition(const Vec3& position) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    // The build's own writes leave a track the host bound where its play stands.
    if (m_building)
        SetPositionLeavingTrack(position);
    else
        VisibleObject::SetPosition(position);
}

void FxBase::SetWorldPosition(const Vec3& position) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    VisibleObject::SetWorldPosition(position);
}

void FxBase::SetPositionAndDirection(const Vec3& position, const Vec3& from, const Vec3& to) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    VisibleObject::SetPositionAndDirection(position, from, to);
}

void FxBase::SetLocalMatrix(const Matrix& m) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    VisibleObject::SetLocalMatrix(m);
}

void FxBase::SetWorldMatrix(const Matrix& m) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    VisibleObject::SetWorldMatrix(m);
}

void FxBase::ApplyMatrix(const Matrix& m) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    VisibleObject::ApplyMatrix(m);
}

void FxBase::MoveLocal(const Vec3& offset) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    VisibleObject::MoveLocal(offset);
}

void FxBase::RotateAroundAxis(const Ray& axis, float angle) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    VisibleObject::RotateAroundAxis(axis, angle);
}

void FxBase::RotateAroundWorldAxis(const Ray& axis, float angle) {
    if (NotingHostCalls()) m_hostMoved.store(1, std::memory_order_release);
    VisibleObject::RotateAroundWorldAxis(axis, angle);
}

void FxBase::InvalidateTransform() {
    if (!m_loaded) {
        // A node still awaiting its build (or whose load failed) is in the tree all the same:
        // its world follows its parent's moves, which a keep-world relink reads.
        if (!IsTransformMarked()) SpaceObject::InvalidateTransform();
        return;
    }
    // The walk of the transform links already reaches every child still linked under this
    // node; a second call per child here would double the work at every level of the tree.
    // Each node's update marks its subtree after its parent's update marked it: a node still
    // marked has nothing below it to mark again, and the tree costs its nodes, not depth times.
    if (!IsTransformMarked()) SpaceObject::InvalidateTransform();
    for (FxBase* child : m_children)
        if (child->Parent() != this) child->InvalidateTransform();
}

// --- children and queries ----------------------------------------------------------------------

int FxBase::FindChildIndex(const char* name) {
    LoaderWorkGuard loader(*this);
    if (!name) return -1;
    for (std::size_t i = 0; i < m_children.size(); ++i)
        if (std::strcmp(m_children[i]->m_name, name) == 0) return static_cast<int>(i);
    return -1;
}

IFxBase* FxBase::FindByName(const char* name) {
    LoaderWorkGuard loader(*this);
    if (!name) return nullptr;
    if (std::strcmp(m_name, name) == 0) return this;
    if (!m_loaded) return nullptr;
    for (FxBase* child : m_children)
        if (IFxBase* found = child->FindByName(name)) return found;
    return nullptr;
}

const char* FxBase::GetChildName(int index) {
    LoaderWorkGuard loader(*this);
    FxBase* child = ChildAt(index);
    return child ? child->m_name : nullptr;
}

std::int32_t FxBase::GetChildState(int index) {
    LoaderWorkGuard loader(*this);
    FxBase* child = ChildAt(index);
    return child ? child->m_state : -1;
}

void FxBase::SetChildVisible(int index, bool visible) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallChildVisible, index, visible ? 1 : 0);
    if (FxBase* child = ChildAt(index)) child->SetVisible(visible, false);
}

bool FxBase::SetVisibleByName(const char* name, bool visible) {
    LoaderWorkGuard loader(*this);
    // The name is looked for in a tree the build has yet to bring.
    if (RefusedWhileBuilding("SetVisibleByName")) return false;
    IFxBase* found = FindByName(name);
    if (!found) return false;
    static_cast<FxBase*>(found)->SetVisible(visible, false);
    return true;
}

void FxBase::DetachChild(int index, bool independent) {
    LoaderWorkGuard loader(*this);
    // A child detached by the replay would be the host's to free without the host knowing it.
    if (RefusedWhileBuilding("DetachChild")) return;
    FxBase* child = ChildAt(index);
    if (!child || (child->m_independent != 0) == independent) return;
    child->m_independent = independent ? 1 : 0;
    if (independent) {
        m_children.erase(m_children.begin() + index);
        // It no longer follows this node's transform.
        child->LinkParentOnly(nullptr);
        // The nodes under it answer to it from now on: the root it left may go first.
        child->SetRootOfTree(child);
        // The tree's scene takes it over, as the host has no way to free a node: it lists it
        // with its effects. A tree in no scene is its maker's, who takes the node.
        const FxBase* root = m_root ? m_root : this;
        if (ObjectOwner* owner = root->GetOwner()) owner->AdoptDetachedEffect(child);
    }
}

void FxBase::SetRootOfTree(FxBase* root) {
    m_root = root;
    for (FxBase* node : m_children) node->SetRootOfTree(root);
}

namespace {
// The first direct child of one of two kinds, on a loaded node.
FxBase* FirstChildOfKind(const std::vector<FxBase*>& children, std::int32_t a, std::int32_t b) {
    for (FxBase* child : children)
        if (child->GetKind() == a || child->GetKind() == b) return child;
    return nullptr;
}
}  // namespace

float FxBase::GetTextureAnimLength() {
    LoaderWorkGuard loader(*this);
    if (!m_loaded) return 0.0f;
    FxBase* child = FirstChildOfKind(m_children, kFxKindSprite, kFxKindParticles);
    return child ? child->GetTextureAnimLength() : 0.0f;
}

void FxBase::LoadTexture(const char* name) {
    LoaderWorkGuard loader(*this);
    NoteHostCall(kCallLoadTexture, 0, 0, 0.0f, name);
    if (FxBase* child = FirstChildOfKind(m_children, kFxKindSprite, kFxKindSprite)) child->LoadTexture(name);
}

void FxBase::GetTextureAnimInfo(float* columns, float* rows, float* third, float* fourth, char* name, float* length,
                                bool* flag) {
    LoaderWorkGuard loader(*this);
    if (FxBase* child = FirstChildOfKind(m_children, kFxKindSprite, kFxKindParticles))
        child->GetTextureAnimInfo(columns, rows, third, fourth, name, length, flag);
}

std::uint32_t FxBase::GetTotalParticleCount() {
    LoaderWorkGuard loader(*this);
    std::uint32_t total = m_liveParticles;
    for (FxBase* child : m_children)
        if (!child->m_independent) total += child->GetTotalParticleCount();
    return total;
}

std::uint32_t FxBase::GetTotalDrawnParticleCount() {
    std::uint32_t total = m_drawnParticles;
    for (FxBase* child : m_children)
        if (!child->m_independent) total += child->GetTotalDrawnParticleCount();
    return total;
}

void FxBase::ResetParticleStats() {
    m_liveParticles = 0;
    m_drawnParticles = 0;
    for (FxBase* child : m_children)
        if (!child->m_independent) child->ResetParticleStats();
}

const std::string& FxBase::GetFileName(std::string& out) {
    LoaderWorkGuard loader(*this);
    return out = m_fileName.c_str();
}

bool FxBase::GetBoundingBox(Vec3*, Vec3*) { return false; }

int FxBase::GetNodeCount() {
    LoaderWorkGuard loader(*this);
    return CountNodes();
}

std::int32_t FxBase::GetState() {
    LoaderWorkGuard loader(*this);
    return m_state;
}

bool FxBase::IsLoop() {
    LoaderWorkGuard loader(*this);
    return m_loop != 0;
}

std::uint32_t FxBase::GetChildElementCount() {
    LoaderWorkGuard loader(*this);
    return m_childElementCount;
}

bool FxBase::IsPaused() {
    LoaderWorkGuard loader(*this);
    return m_paused != 0;
}

float FxBase::GetLifeSpan() {
    LoaderWorkGuard loader(*this);
    return m_lifeSpan;
}

float FxBase::GetPlaySpeed() {
    LoaderWorkGuard loader(*this);
    return m_playSpeed;
}

float FxBase::GetTime() {
    LoaderWorkGuard loader(*this);
    return m_time;
}

const char* FxBase::GetBoneName() {
    LoaderWorkGuard loader(*this);
    // The name is kept in the node the build writes: a pointer to it handed out now would be
    // read while the build writes it.
    if (RefusedWhileBuilding("GetBoneName")) return "";
    return m_boneName;
}

std::uint32_t FxBase::GetParticleCount() {
    LoaderWorkGuard loader(*this);
    return m_liveParticles;
}

int FxBase::CountNodes() {
    int count = 0;
    for (FxBase* child : m_children) {
        const int parts = child->GetPartCount();
        if (parts > 0)
            count += parts + child->CountNodes();
        else
            count += 1;
    }
    return count;
}

void FxBase::CollectModels(std::vector<IModel*>& out) {
    for (FxBase* child : m_children) {
        if (IModel* model = child->GetModel()) out.push_back(model);
        child->CollectModels(out);
    }
}

bool FxBase::OnScenePrepare() {
    for (FxBase* child : m_children)
        if (!child->m_independent) child->OnScenePrepare();
    return true;
}

void FxBase::OnSceneFinish() {
    for (FxBase* child : m_children)
        if (!child->m_independent) child->OnSceneFinish();
}

void FxBase::DumpProperties(common::IXmlNode* parent) {
    if (!parent) return;
    XmlNodePtr fx(parent->AddChildElement("Fx"));
    if (!fx) return;
    fx->SetStringAttribute("", "name", m_name);
    fx->SetIntAttribute("", "type", m_kind);
    char text[256];
    FormatVec3(*GetPosition(), text, sizeof text);
    fx->SetStringAttribute("", "position", text);
    Vec3 world;
    GetWorldPosition(world);
    FormatVec3(world, text, sizeof text);
    fx->SetStringAttribute("", "world_position", text);
    SetBoolAttribute(fx.Get(), "visible", IsVisible());
    fx->SetIntAttribute("", "state", m_state);
    SetBoolAttribute(fx.Get(), "pause", m_paused != 0);
    SetFloatAttribute(fx.Get(), "frame_rate", m_playSpeed);
    SetFloatAttribute(fx.Get(), "cur_time", m_time);
    for (FxBase* child : m_children)
        if (!child->m_independent) child->DumpProperties(fx.Get());
}

void FxBase::ResolveDirection(const Vec3& first, const Vec3& second, int directionType, bool useInverseRotation,
                              Vec3& direction, Vec3& firstAxis, Vec3& secondAxis) {
    if (directionType == 2) {
        direction = first;
    } else if (directionType == 3) {
        direction = second;
    } else {
        if (useInverseRotation) {
            Matrix rotation;
            GetWorldRotation(rotation);
            if (MatrixInverse(rotation)) TransformNormal(direction, rotation, direction);
        }
        if (directionType == 1) direction.y = 0.0f;
    }
    const float length = Vec3Length(direction);
    if (!(length >= 1e-5f)) return;
    direction *= 1.0f / length;
    const Vec3 up(0.0f, 1.0f, 0.0f), side(1.0f, 0.0f, 0.0f);
    if (direction.y >= -0.99f && direction.y <= 0.99f) {
        secondAxis = Vec3Cross(direction, up);
        Vec3SetLength(secondAxis, 1.0f);
        firstAxis = Vec3Cross(secondAxis, direction);
    } else {
        firstAxis = Vec3Cross(direction, side);
        Vec3SetLength(firstAxis, 1.0f);
        secondAxis = Vec3Cross(firstAxis, direction);
    }
}

// --- FxGroup -----------------------------------------------------------------------------------

FxGroup::FxGroup() { m_kind = kFxKindPlain; }

bool FxGroup::LoadFromXml(common::IXmlNode* node, std::uint32_t flags) {
    if (!FxBase::LoadFromXml(node, flags)) return false;
    m_lifeSpan = node->GetFloatAttribute("", "LifeSpan", m_lifeSpan);
    m_loaded = 1;
    return true;
}

}  // namespace quor::world
