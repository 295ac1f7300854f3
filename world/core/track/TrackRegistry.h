#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/CriticalSection.h"

namespace quor::world {

class TrackBase;

// Track kind codes of the factory.
enum TrackKind : std::uint32_t {
    kTrackTranslate = 1,
    kTrackRotate = 2,
    kTrackScale = 3,
    kTrackLine = 8,
    kTrackCircle = 9,
    kTrackCurveBoxed = 16,
    kTrackSampled = 256,
};

// The one place tracks are made and destroyed: a factory by kind code and the list of every
// track made through it. The lock guards only the list; creation and loading run outside it.
// Each kept track may name the scene that made it (its maker): that scene lists the tracks the
// registry keeps under its name, so a track released through any scene leaves its maker's list
// at once, and no scene ever lists a track that is gone.
class TrackRegistry {
public:
    static TrackRegistry& GetInstance();

    // A new track of the kind, owned by the caller; null for an unknown kind.
    static TrackBase* CreateTrack(std::uint32_t kind);
    // Creates the kind, fills it from the template record (when given) and keeps it, listed
    // under the maker (null: no scene lists it).
    TrackBase* AddTrack(const void* record, std::uint32_t kind, const void* maker = nullptr);
    // A track of the file's kind loaded from the file, kept; null on any failure.
    TrackBase* LoadTrackFile(const char* fileName, const void* maker = nullptr);
    // Destroys a kept track that is not in use; anything else is left alone.
    void RemoveTrack(TrackBase* track);
    // Destroys a kept track now, or when the object playing it lets it go; either way its
    // maker lists it no longer.
    void ReleaseTrack(TrackBase* track);
    // Takes a track made elsewhere (a model's socket track) that its owner gives up while an
    // object or a chain plays it: kept, pending, until that player lets it go.
    void KeepPending(TrackBase* track);
    // The tracks listed under the maker and not released, in the order they were made.
    std::vector<TrackBase*> MadeBy(const void* maker);
    // Releases every track listed under the maker (its end).
    void ReleaseMadeBy(const void* maker);
    // Unchains and destroys every kept track (at shutdown, and between tests).
    void RemoveAll();

    std::size_t Count();
    bool Contains(const TrackBase* track);

private:
    TrackRegistry() = default;
    void Append(TrackBase* track, const void* maker);

    struct Kept {
        TrackBase* track = nullptr;  // guard: owned
        // guard: key (compared with the scene asking; cleared by the
        // track's release, so a scene made later at the same address never matches it).
        const void* maker = nullptr;
    };
    win32::CriticalSection m_lock;
    // guard: owned (every kept track is destroyed here only: ReleaseTrack, pending while played)
    std::vector<Kept> m_tracks;
};

}  // namespace quor::world
