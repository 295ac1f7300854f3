#include "world/core/track/TrackRegistry.h"

#include <algorithm>
#include <new>

#include "platform/host/IResFileSystem.h"
#include "world/core/BinaryReader.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/track/TrackData.h"
#include "world/core/track/TrackKinds.h"
#include "world/core/track/TrackSampled.h"

namespace quor::world {

namespace {
// Versions whose kind the registry reads; the data itself accepts fewer (TrackData).
constexpr std::uint32_t kFirstVersion = 0x10000;
constexpr std::uint32_t kLastVersion = 0x30011;
}  // namespace

TrackRegistry& TrackRegistry::GetInstance() {
    static TrackRegistry registry;
    return registry;
}

TrackBase* TrackRegistry::CreateTrack(std::uint32_t kind) {
    switch (kind) {
    case kTrackTranslate: return NewObject<TrackTranslate>();
    case kTrackRotate: return NewObject<TrackRotate>();
    case kTrackScale: return NewObject<TrackScale>();
    case kTrackLine: return NewObject<TrackLine>();
    case kTrackCircle: return NewObject<TrackCircle>();
    case kTrackCurveBoxed: return NewObject<TrackCurveBoxed>();
    case kTrackSampled: return NewObject<TrackSampled>();
    default: return nullptr;
    }
}

void TrackRegistry::Append(TrackBase* track, const void* maker) {
    win32::CriticalSectionLock lock(m_lock);
    m_tracks.push_back(Kept{track, maker});
}

TrackBase* TrackRegistry::AddTrack(const void* record, std::uint32_t kind, const void* maker) {
    TrackBase* track = CreateTrack(kind);
    if (!track) return nullptr;
    // A kind that refuses its template stays inert (a sampled track without data never
    // starts); callers rely on getting the track either way.
    if (record) track->InitFrom(record);
    Append(track, maker);
    return track;
}

TrackBase* TrackRegistry::LoadTrackFile(const char* fileName, const void* maker) {
    common::IResFileSystem* fs = Interfaces().resFileSystem;
    common::IResFile* file = fs && fileName ? fs->OpenFile(fileName, 0) : nullptr;
    if (!file) {
        LogWarning("Track file %s is not found!", fileName ? fileName : "");
        return nullptr;
    }
    const BinaryReader header(file->GetData(), file->GetSize());
    // Size and magic first: the version and kind of a short file are not there to read.
    const bool good = header.Has(0, kTrackHeaderSize) && header.U32At(0) == kTrackMagic;
    const std::uint32_t version = header.U32At(4);
    const std::uint16_t kind = header.U16At(8);
    file->Close();
    if (!good) {
        LogError("Bad format in track file %s!", fileName);
        return nullptr;
    }
    if (version < kFirstVersion || version > kLastVersion) return nullptr;
    TrackBase* track = CreateTrack(kind);
    if (!track) return nullptr;
    if (!track->LoadFile(fileName)) {
        delete track;
        return nullptr;
    }
    Append(track, maker);
    return track;
}

void TrackRegistry::RemoveTrack(TrackBase* track) {
    if (!track) return;
    win32::CriticalSectionLock lock(m_lock);
    // Membership first: a pointer this registry no longer keeps is never read.
    auto it = std::find_if(m_tracks.begin(), m_tracks.end(), [track](const Kept& k) { return k.track == track; });
    if (it == m_tracks.end() || track->InUse()) return;
    // Out of the list before it is destroyed: its end lets go of a pending next, which comes
    // back here.
    m_tracks.erase(it);
    delete track;
}

void TrackRegistry::ReleaseTrack(TrackBase* track) {
    if (!track) return;
    win32::CriticalSectionLock lock(m_lock);
    auto it = std::find_if(m_tracks.begin(), m_tracks.end(), [track](const Kept& k) { return k.track == track; });
    if (it == m_tracks.end()) return;
    it->maker = nullptr;
    if (track->InUse())
        track->SetReleasePending();
    else
        RemoveTrack(track);
}

void TrackRegistry::KeepPending(TrackBase* track) {
    if (!track) return;
    win32::CriticalSectionLock lock(m_lock);
    track->SetReleasePending();
    m_tracks.push_back(Kept{track, nullptr});
}

std::vector<TrackBase*> TrackRegistry::MadeBy(const void* maker) {
    std::vector<TrackBase*> made;
    if (!maker) return made;
    win32::CriticalSectionLock lock(m_lock);
    for (const Kept& k : m_tracks)
        if (k.maker == maker) made.push_back(k.track);
    return made;
}

void TrackRegistry::ReleaseMadeBy(const void* maker) {
    for (TrackBase* track : MadeBy(maker)) ReleaseTrack(track);
}

void TrackRegistry::RemoveAll() {
    win32::CriticalSectionLock lock(m_lock);
    // Taken out first: unlinking a pending next would otherwise come back to the list.
    std::vector<Kept> all;
    all.swap(m_tracks);
    for (const Kept& k : all) k.track->UnlinkNext(false);
    for (const Kept& k : all) delete k.track;
}

std::size_t TrackRegistry::Count() {
    win32::CriticalSectionLock lock(m_lock);
    return m_tracks.size();
}

bool TrackRegistry::Contains(const TrackBase* track) {
    win32::CriticalSectionLock lock(m_lock);
    return std::any_of(m_tracks.begin(), m_tracks.end(), [track](const Kept& k) { return k.track == track; });
}

}  // namespace quor::world
