/*
 * Sound emitters and reverb zones placed in a scene, both working through the host audio
 * interface. Loading a Speaker only stores its sound and effect paths. Start turns those paths
 * into host objects through PrepareSounds, gives them the world position and plays them. Update
 * follows each move and releases every handle that has stopped, so the next Start makes it again
 * from the stored path. AreaReverb makes its host reverb at once and sends place and radii on
 * creation and after each transform change; both keep an owned area shape that follows their world
 * matrix.
 */
#include "world/scene/Speaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/IAudio.h"
#include "world/core/GeoObject.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/scene/SceneAudio.h"

namespace quor::world {

namespace {

const char kNoAudio[] = "Failed to load audio resource: %s! Audio module not loaded.";

// Copies a path that fits; a longer one is refused rather than cut into another file's name.
bool CopyPath(char (&out)[kAudioPathLimit + 1], const char* path) {
    // The limit counts characters without the terminator, so a 259-character path fits the
    // 260-byte buffer and a 260-character one is refused, leaving the buffer as it was.
    const std::size_t n = std::strlen(path);
    if (n > kAudioPathLimit) {
        LogWarning("Audio path too long (%zu bytes): %.64s...", n, path);
        return false;
    }
    std::memcpy(out, path, n + 1);
    return true;
}

// The pointer is nulled after release, so a handle already let go by Update is skipped by the
// destructor and by later checks.
template <class T>
void ReleaseHandle(T*& handle) {
    if (!handle) return;
    handle->Release();
    handle = nullptr;
}

}  // namespace

bool IsEventName(const char* name) {
    if (!name) return false;
    const std::size_t n = std::strlen(name);
    // Scans from the last character down to the second: "fx/boom.wav" meets '.' first and is a
    // file, "music/theme" meets '/' first and is an event, and an empty name skips the loop and
    // counts as an event.
    for (std::size_t i = n; i > 1; --i) {
        const char c = name[i - 1];
        if (c == '.') return false;
        if (c == '/' || c == '\\') return true;
    }
    return true;
}

GeoObject* MakeAreaShape(std::uint32_t kind, const Matrix& world) {
    GeoObject* shape = nullptr;
    switch (kind) {
        case GeoObject::kSphere:
            shape = NewObject<GeoSphere>();
            break;
        case GeoObject::kCylinder:
            shape = NewObject<GeoCylinder>();
            break;
        case GeoObject::kCuboid:
            shape = NewObject<GeoCuboid>();
            break;
        default:
            return nullptr;
    }
    if (shape) shape->SetTransform(world);
    return shape;
}

// --- Speaker ---------------------------------------------------------------------------------------

Speaker::Speaker() = default;

Speaker::~Speaker() {
    // Host handles go first, then the shape; the handles are released here without being stopped.
    ReleaseSounds();
    delete m_shape;
    m_shape = nullptr;
}

void Speaker::ReleaseSounds() {
    ReleaseHandle(m_sound);
    ReleaseHandle(m_soundEvent);
    ReleaseHandle(m_effectEvent);
}

bool Speaker::LoadSound(const char* path, std::uint32_t type, std::uint32_t shape) {
    // The type is stored before any check, so it changes even when the load then fails; only the
    // sound and sound event are dropped, and the effect event stays.
    m_soundType = type;
    if (m_sound) {
        m_sound->Stop();
        ReleaseHandle(m_sound);
    }
    if (m_soundEvent) {
        m_soundEvent->Stop();
        ReleaseHandle(m_soundEvent);
    }
    if (!path) return false;
    if (!Interfaces().audio) {
        LogWarning(kNoAudio, path);
        return false;
    }
    // An empty path clears the stored one and reports failure; no host sound is made here in any
    // case, only the path is kept for PrepareSounds.
    if (!*path) {
        m_soundPath[0] = '\0';
        return false;
    }
    // An over-long path is refused through CopyPath before any area shape can be made for it.
    if (std::strlen(path) > kAudioPathLimit) return CopyPath(m_soundPath, path);
    // The shape argument is used only while the speaker has no shape yet.
    if (!m_shape) SetAreaShape(shape);
    return CopyPath(m_soundPath, path);
}

bool Speaker::LoadEffect(const char* path) {
    if (!path) return false;
    if (!Interfaces().audio) {
        LogWarning(kNoAudio, path);
        return false;
    }
    // The same path keeps the current effect event, which may still be playing; any other path
    // drops it first.
    if (std::strcmp(path, m_effectPath) == 0) return true;
    ReleaseHandle(m_effectEvent);
    if (!*path) {
        m_effectPath[0] = '\0';
        return true;
    }
    // An effect must be an event name; a file name is refused.
    if (!IsEventName(path)) return false;
    return CopyPath(m_effectPath, path);
}

void Speaker::SetSoundVector(float x, float y, float z) {
    m_soundVector[0] = x;
    m_soundVector[1] = y;
    m_soundVector[2] = z;
}

void Speaker::PrepareSounds() {
    client::IAudio* audio = Interfaces().audio;
    if (!audio) return;
    // A host object is made only when neither kind exists, and the path picks the kind: an event
    // name gives a sound event, any other gives a file sound of the stored type.
    if (!m_sound && !m_soundEvent && m_soundPath[0]) {
        if (IsEventName(m_soundPath))
            m_soundEvent = audio->CreateSoundEvent(m_soundPath);
        else
            m_sound = audio->LoadSound(m_soundPath, static_cast<int>(m_soundType), 0);
    }
    if (!m_effectEvent && m_effectPath[0]) m_effectEvent = audio->CreateSoundEvent(m_effectPath);
}

void Speaker::TellPlace(bool playingOnly) {
    Vec3 position;
    GetWorldPosition(position);
    const float p[3] = {position.x, position.y, position.z};
    // Update passes true, so only playing handles follow moves; Start passes false, so newly made
    // handles are placed before they play.
    if (m_sound && (!playingOnly || m_sound->IsPlaying())) m_sound->Set3DAttributes(p, m_soundVector);
    if (m_soundEvent && (!playingOnly || m_soundEvent->IsPlaying())) m_soundEvent->Set3DAttributes(p, m_soundVector);
}

void Speaker::Start() {
    PrepareSounds();
    // The frames tell the host only of moves: a sound made or started since the speaker last
    // moved would play wherever the host put it, so it hears the place before it plays.
    TellPlace(false);
    // Only the events' Play reports success; the file sound's start is not checked.
    if (m_sound) m_sound->Play();
    if (m_soundEvent && !m_soundEvent->Play()) LogInfo("Sound event %s did not start.", m_soundPath);
    if (m_effectEvent && !m_effectEvent->Play()) LogInfo("Sound event %s did not start.", m_effectPath);
}

void Speaker::Stop() {
    if (m_sound) m_sound->Stop();
    if (m_soundEvent) m_soundEvent->Stop();
    if (m_effectEvent) m_effectEvent->Stop();
}

bool Speaker::GetPlayState() {
    // The first handle that exists answers, so a finished sound still held until Update hides a
    // playing effect event.
    if (m_sound) return m_sound->IsPlaying();
    if (m_soundEvent) return m_soundEvent->IsPlaying();
    if (m_effectEvent) return m_effectEvent->IsPlaying();
    return false;
}

void Speaker::SetSoundType(std::uint32_t type) {
    // Without a file sound nothing changes, not even the stored type.
    if (!m_sound) return;
    const std::uint32_t old = m_soundType;
    if (!m_shape && (old & 8)) m_shape = MakeAreaShape(GeoObject::kSphere, GetWorldMatrix());
    // True when the type moves between bit 8 and bit 4: old 8 to new 4 or 12 switches, old 4 to
    // new 4 does not.
    const bool switchesList = ((old & 8) && (type & 4)) || ((old & 4) && (type & 8));
    // A speaker that no section holds has no lists to move between: only the type changes.
    if (switchesList && m_owner) {
        // The owner is copied first, so the re-adding still reaches it if RemoveSpeaker clears the
        // speaker's owner; the type changes between the two calls, so removal runs with the old
        // type and adding with the new.
        SceneAudio* owner = m_owner;
        owner->RemoveSpeaker(this);
        m_soundType = type;
        owner->AddSpeaker(this, true);
        return;
    }
    m_soundType = type;
}

bool Speaker::GetModeFlag() {
    if (m_sound) return (m_sound->GetMode() & 8) != 0;
    if (m_soundEvent) return m_soundEvent->GetModeFlag();
    return false;
}

void Speaker::SetAreaShape(std::uint32_t kind) {
    // The same kind keeps the current shape; an unknown kind deletes it and leaves none.
    if (m_shape && m_shape->GetKind() == kind) return;
    delete m_shape;
    m_shape = MakeAreaShape(kind, GetWorldMatrix());
}

void Speaker::SetVisible(bool visible, bool recursive) {
    VisibleObject::SetVisible(visible, recursive);
    m_visible = visible ? 1 : 0;
}

void Speaker::Update() {
    VisibleObject::Update();
    // Only playing handles hear the move, and the flag is cleared so the same move is not sent
    // again next frame.
    if (IsTransformChanged()) {
        TellPlace(true);
        if (m_shape) m_shape->SetTransform(GetWorldMatrix());
        ClearTransformChanged();
    }
    // A stopped handle is released, so a silent speaker holds none; the next Start makes it again
    // from its path.
    if (m_sound && !m_sound->IsPlaying()) ReleaseHandle(m_sound);
    if (m_soundEvent && !m_soundEvent->IsPlaying()) ReleaseHandle(m_soundEvent);
    if (m_effectEvent && !m_effectEvent->IsPlaying()) ReleaseHandle(m_effectEvent);
}

void Speaker::SetHideFlags(bool set, std::uint16_t flags, bool recursive) {
    // Setting bit 2 stops every sound; clearing it starts nothing, and the base class is not
    // called.
    if (set && (flags & 2)) Stop();
    if (!recursive) return;
    for (std::size_t i = 0; i < Children().size(); ++i) Children()[i]->SetHideFlags(set, flags, recursive);
}

void Speaker::SetActive(bool active) {
    m_sceneActive = active ? 1 : 0;
    // On leaving, the file sound is paused so it resumes where it was, while the sound event, and
    // with it the effect, is stopped.
    if (!active) {
        if (m_sound) {
            if (m_sound->IsPlaying()) {
                m_wasPlaying = 1;
                m_sound->SetPaused(true);
            } else {
                m_wasPlaying = 0;
            }
        }
        // m_wasPlaying is a single flag: when both exist, the sound event's state overwrites the
        // sound's, so a playing sound with an idle event leaves it 0.
        if (m_soundEvent) {
            if (m_soundEvent->IsPlaying()) {
                m_wasPlaying = 1;
                m_soundEvent->Stop();
                if (m_effectEvent) m_effectEvent->Stop();
            } else {
                m_wasPlaying = 0;
            }
        }
        return;
    }
    // Coming back resumes only what was recorded as playing; the flag is not cleared here.
    if (!m_wasPlaying) return;
    if (m_sound) m_sound->SetPaused(false);
    if (m_soundEvent) m_soundEvent->Play();
    if (m_effectEvent) m_effectEvent->Play();
}

// --- AreaReverb ------------------------------------------------------------------------------------

AreaReverb::~AreaReverb() {
    // The host reverb would stay on after its zone is gone: give it back with the shape.
    ReleaseHandle(m_reverb);
    delete m_shape;
    m_shape = nullptr;
}

bool AreaReverb::CreateReverb(const char* name) {
    client::IAudio* audio = Interfaces().audio;
    if (!audio) return false;
    // The old reverb and name go before the new one is tried, so any failure below leaves neither;
    // without audio the old reverb stays.
    ReleaseHandle(m_reverb);
    m_name[0] = '\0';
    if (!name || std::strlen(name) > kAudioPathLimit) return false;
    m_reverb = audio->CreateReverb(name);
    if (!m_reverb) return false;
    std::memcpy(m_name, name, std::strlen(name) + 1);
    // The frames tell the host only of moves: a reverb made on a zone already placed hears its
    // place and radii now.
    TellPlace();
    return true;
}

void AreaReverb::TellPlace() {
    // The radii are sent as stored, already clamped by SetRadii.
    if (!m_reverb) return;
    Vec3 position;
    GetWorldPosition(position);
    const float p[3] = {position.x, position.y, position.z};
    m_reverb->Set3DAttributes(p, m_inner, m_outer);
}

void AreaReverb::SetAreaShape(std::uint32_t kind) {
    if (m_shape && m_shape->GetKind() == kind) return;
    delete m_shape;
    m_shape = MakeAreaShape(kind, GetWorldMatrix());
}

void AreaReverb::SetRadii(float inner, float outer) {
    // A radius that is no number survives every clamp and would reach the host as it is.
    if (!std::isfinite(inner) || !std::isfinite(outer)) {
        LogWarning("Area-reverb %s: radii %g, %g refused", m_name, static_cast<double>(inner),
                   static_cast<double>(outer));
        return;
    }
    // Outer is kept at zero or more and inner between zero and outer: inner 5 with outer 3 gives 3
    // and 3, and outer -1 gives 0 and 0.
    m_outer = std::max(outer, 0.0f);
    m_inner = std::min(std::max(inner, 0.0f), m_outer);
    // The radii reach the reverb only through TellPlace, which Update calls on a changed
    // transform; they are not sent from here.
    InvalidateTransform();
}

void AreaReverb::GetRadii(float* inner, float* outer) {
    if (inner) *inner = m_inner;
    if (outer) *outer = m_outer;
}

void AreaReverb::SetVisible(bool visible, bool recursive) {
    SpaceObject::SetVisible(visible, recursive);
    m_visible = visible ? 1 : 0;
}

void AreaReverb::Update() {
    SpaceObject::Update();
    if (!IsTransformChanged()) return;
    TellPlace();
    if (m_shape) m_shape->SetTransform(GetWorldMatrix());
    ClearTransformChanged();
}

void AreaReverb::SetSceneActive(bool active) {
    // Leaving only records whether the reverb was on and does not switch it off.
    if (!m_reverb) return;
    if (!active) {
        m_wasActive = m_reverb->IsActive() ? 1 : 0;
        return;
    }
    if (m_wasActive) m_reverb->SetActive(true);
}

}  // namespace quor::world
