/*
 * Sound nodes of the effect tree. FxSound reads the shared attributes and starts or stops playback
 * from the parent's time. FxSoundCommon loads a host sound source at load time and keeps it until
 * release. FxSoundEventDrive keeps a sound project but makes its event only when play starts, and
 * drops the event as soon as it stops playing. Each Update ends a lingering (finishing) node once
 * its sound has stopped, and moves the sound when the node's world position changes.
 */
#include "world/fx/FxSound.h"

#include "platform/host/IAudio.h"
#include "platform/host/IXmlNode.h"
#include "world/core/InterfaceTable.h"
#include "world/core/XmlNodePtr.h"

namespace quor::world {

namespace {

std::string ReadString(common::IXmlNode* node, const char* name) {
    char text[260] = {};
    node->GetStringAttribute("", name, text, sizeof text, "");
    // The last byte is forced to zero, so an attribute that fills the buffer still ends as a
    // truncated string.
    text[sizeof text - 1] = '\0';
    return text;
}

}  // namespace

// --- FxSound ---------------------------------------------------------------------------------

bool FxSound::LoadFromXml(common::IXmlNode* node, std::uint32_t flags) {
    if (!FxBase::LoadFromXml(node, flags)) return false;
    m_volume = node->GetIntAttribute("", "Volume", 100);
    m_minDistance = node->GetFloatAttribute("", "MinDis", 0.0f);
    // A missing MaxDis reads as 1, not the member's initial 1000.
    m_maxDistance = node->GetFloatAttribute("", "MaxDis", 1.0f);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    ReadXmlFloat3(node, "", "Velocity", m_velocity, zero);
    m_soundFile = ReadString(node, "FileName");
    // Subclasses call this first, so past this point they can rely on a non-null audio interface.
    if (m_soundFile.empty() || !Interfaces().audio) {
        m_loaded = 0;
        return false;
    }
    m_state = kFxPlaying;
    m_loaded = 1;
    return true;
}

void FxSound::Deactivate() {
    FxBase::Deactivate();
    // A lingering node stays finishing until its Update sees the sound stopped.
    m_state = m_linger ? kFxFinishing : kFxInactive;
}

void FxSound::SyncToParentTime(float t) {
    const float end = m_startTime + m_lifeSpan;
    if (m_state == kFxReady) {
        if (!m_firstSyncDone) {
            m_firstSyncDone = 1;
            // Only the first sync is forced to time 0. So a node starts then only if its start
            // time is negative and its end is positive: start -1 with a life span of 2 gives an
            // end of 1, and 0 lies between them.
            t = 0.0f;
        }
        if (m_startTime < t && t < end) SetPlaying(true);
    } else if (m_state == kFxPlaying) {
        // Playback stops before or at the start, past the end unless play is endless, and also
        // while the sound never actually started.
        if (t <= m_startTime || (t > end && !m_endlessPlay))
            SetPlaying(false);
        else if (!m_soundStarted)
            SetPlaying(false);
    }
}

bool FxSound::TakeMovedPosition(float position[3]) {
    // The speaker sits at the node's offset, in the node's own frame as every kind places
    // what it shows: a turn of the node moves it too.
    Vec3 p;
    TransformCoord(m_posOffset, GetWorldMatrix(), p);
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
    // The last position starts at zero, so a node placed at the origin reports no move on its
    // first call.
    const bool moved = p.x != m_lastPosition[0] || p.y != m_lastPosition[1] || p.z != m_lastPosition[2];
    for (int i = 0; i < 3; ++i) m_lastPosition[i] = position[i];
    return moved;
}

// --- FxSoundCommon ---------------------------------------------------------------------------

FxSoundCommon::FxSoundCommon() { m_kind = kFxKindSound; }

FxSoundCommon::~FxSoundCommon() { ReleaseSource(); }

bool FxSoundCommon::LoadFromXml(common::IXmlNode* node, std::uint32_t flags) {
    if (!FxSound::LoadFromXml(node, flags)) return false;
    m_stream = node->GetBoolAttribute("", "IsStream", true) ? 1 : 0;
    m_hardware = node->GetBoolAttribute("", "IsHDAccelerate", true) ? 1 : 0;
    // Each option adds its own bit to the base 4. For example, a looping, streamed, hardware sound
    // gives 4 + 1 + 2 + 16 = 23.
    const int soundFlags = 4 + (m_loop ? 1 : 0) + (m_hardware ? 16 : 0) + (m_stream ? 2 : 0);
    client::IAudio* audio = Interfaces().audio;
    // Any source from an earlier load is released first, so a reload does not leak it.
    ReleaseSource();
    m_source = audio->LoadSound(m_soundFile.c_str(), soundFlags, 0);
    if (!m_source) {
        m_loaded = 0;
        return false;
    }
    float factor = 1.0f;
    audio->GetListenerInfo(&factor, nullptr);
    // The raw Volume value is scaled by the listener factor; the event drive scales by 0.01
    // instead.
    m_source->SetVolume(static_cast<float>(m_volume) * factor);
    float position[3];
    TakeMovedPosition(position);
    m_source->Set3DAttributes(position, m_velocity);
    m_loaded = 1;
    return true;
}

void FxSoundCommon::SetPlaying(bool play) {
    FxBase::SetPlaying(play);
    if (!m_source) return;
    if (play) {
        m_source->Play();
        // Only a successful play marks the sound started, which SyncToParentTime checks.
        m_soundStarted = 1;
    } else {
        m_source->Stop();
    }
}

void FxSoundCommon::Reset() {
    FxBase::Reset();
    if (!m_source) return;
    m_source->Stop();
    m_source->Play();
}

void FxSoundCommon::Deactivate() {
    FxSound::Deactivate();
    // A lingering loop would never end by itself: stopping it lets Update take the node from
    // finishing to inactive. A lingering one-shot plays out.
    if (m_linger && m_loop && m_source && m_source->IsPlaying()) m_source->Stop();
}

void FxSoundCommon::Update() {
    FxBase::Update();
    if (!m_source) return;
    const bool playing = m_source->IsPlaying();
    if (m_state == kFxFinishing && !playing) m_state = kFxInactive;
    if (!playing) return;
    float position[3];
    // A source still sounding after the node left the playing state is stopped. Otherwise the
    // position is sent only when it moved.
    if (m_state != kFxPlaying)
        m_source->Stop();
    else if (TakeMovedPosition(position))
        m_source->Set3DAttributes(position, m_velocity);
}

void FxSoundCommon::ReleaseSource() {
    client::ISound* source = m_source;
    // The member is cleared before any call on the source.
    m_source = nullptr;
    if (!source) return;
    // A stopped source is still held: it is released too.
    if (source->IsPlaying()) source->Stop();
    source->Release();
}

void FxSoundCommon::Release() {
    FxBase::Release();
    // Cleared so that after a release the node counts as never started.
    m_soundStarted = 0;
    ReleaseSource();
}

// --- FxSoundEventDrive -----------------------------------------------------------------------

FxSoundEventDrive::FxSoundEventDrive() { m_kind = kFxKindSoundEvent; }

FxSoundEventDrive::~FxSoundEventDrive() { ReleaseAudio(); }

bool FxSoundEventDrive::LoadFromXml(common::IXmlNode* node, std::uint32_t flags) {
    if (!FxSound::LoadFromXml(node, flags)) return false;
    m_eventName = ReadString(node, "EventName");
    if (m_eventName.empty()) {
        m_loaded = 0;
        // Without an event name nothing could play; the base load has already set m_loaded to 1,
        // so it is reset here.
        return false;
    }
    return true;
}

void FxSoundEventDrive::CreateEvent() {
    client::IAudio* audio = Interfaces().audio;
    if (m_event || !audio || m_soundFile.empty() || m_eventName.empty()) return;
    // The project is kept across plays; only the event is made again.
    if (!m_project) m_project = audio->CreateSoundSource(m_soundFile.c_str());
    if (!m_project) return;
    m_event = audio->CreateSoundEvent(m_eventName.c_str());
    if (!m_event) return;
    // Volume is a percentage: 100 gives 1.0.
    m_event->SetVolume(static_cast<float>(m_volume) * 0.01f);
    float position[3];
    TakeMovedPosition(position);
    m_event->Set3DAttributes(position, m_velocity);
}

void FxSoundEventDrive::ReleaseEvent() {
    client::ISoundEvent* event = m_event;
    m_event = nullptr;
    if (!event) return;
    if (event->IsPlaying()) event->Stop();
    event->Release();
}

void FxSoundEventDrive::ReleaseAudio() {
    ReleaseEvent();
    // The event goes before its project.
    if (m_project) {
        m_project->Release();
        m_project = nullptr;
    }
}

void FxSoundEventDrive::SetPlaying(bool play) {
    FxBase::SetPlaying(play);
    if (play) {
        CreateEvent();
        if (!m_event) return;
        m_event->Play();
        m_soundStarted = 1;
    } else {
        // Stopping releases the event outright; the next play makes a fresh one.
        ReleaseEvent();
    }
}

void FxSoundEventDrive::Reset() {
    FxBase::Reset();
    CreateEvent();
    if (!m_event) return;
    m_event->Stop();
    m_event->Play();
}

void FxSoundEventDrive::Deactivate() {
    FxSound::Deactivate();
    if (!m_linger)
        ReleaseEvent();
    else if (m_loop && m_event && m_event->IsPlaying())
        m_event->Stop();
}

void FxSoundEventDrive::Update() {
    FxBase::Update();
    const bool playing = m_event && m_event->IsPlaying();
    if (m_state == kFxFinishing && !playing) m_state = kFxInactive;
    if (!m_event) return;
    float position[3];
    if (playing) {
        if (m_state != kFxPlaying)
            m_event->Stop();
        else if (TakeMovedPosition(position))
            m_event->Set3DAttributes(position, m_velocity);
    }
    // Checked again after the possible Stop above: an event that ended is released, so the next
    // play makes a new one.
    if (!m_event->IsPlaying()) ReleaseEvent();
}

void FxSoundEventDrive::Release() {
    FxBase::Release();
    m_soundStarted = 0;
    ReleaseAudio();
}

}  // namespace quor::world
