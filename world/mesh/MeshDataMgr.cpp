/*
 * Keeps one parsed MeshData per host full path and load type, shared by every user of that file.
 * Load and LoadFromMemory turn the name into the full path and return a cached entry with its
 * count raised. Failing that, they create an object of the asked type, parse it and hand it to
 * Insert, where an entry another thread stored first wins and the fresh copy is destroyed. Release
 * drops one count and erases the entry at zero, while Clear destroys every entry whatever its
 * count. m_live mirrors the held objects so that a release of an object already gone is refused
 * before it is read.
 */
#include "world/mesh/MeshDataMgr.h"

#include <strings.h>

#include "platform/host/IResFileSystem.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Memory.h"
#include "world/core/NameHash64.h"
#include "world/core/WorldSettings.h"
#include "world/core/XmlNodePtr.h"
#include "world/mesh/MeshData.h"
#include "world/mesh/SkeletalMakers.h"

namespace quor::world {

MeshDataMgr& MeshDataMgr::GetInstance() {
    // A function-local static: it is built once, on the first call, even when several threads make
    // that call together.
    static MeshDataMgr instance;
    return instance;
}

// Entries still counted at shutdown are destroyed here, whatever their counts.
MeshDataMgr::~MeshDataMgr() { Clear(); }

bool MeshDataMgr::Normalise(const char* fileName, char (&path)[kPathSize]) {
    common::IResFileSystem* fs = Interfaces().resFileSystem;
    if (!fileName || !fs) return false;
    // A path cut to the buffer would share its entry with every file of the same prefix.
    if (!fs->MakeFullPath(fileName, path, kPathSize)) {
        LogError("Mesh file name too long: %s!", fileName);
        return false;
    }
    return true;
}

MeshData* MeshDataMgr::FindLocked(std::uint64_t key, const char* fullPath, int type) {
    // The newest object of the key whose stored path is this one.
    auto range = m_entries.equal_range(key);
    // In a multimap, equal keys keep their insertion order. Walking back from the range end
    // therefore meets the newest entry first: if A and then B were stored under one key and path,
    // B is answered. The path compare catches distinct paths that share a hash.
    for (auto it = range.second; it != range.first;) {
        --it;
        if (type >= 0 && it->second->loadType != type) continue;
        if (strcasecmp(it->second->NameText(), fullPath) == 0) return it->second;
    }
    return nullptr;
}

MeshData* MeshDataMgr::Find(const char* fullPath) { return FindLoaded(fullPath, -1); }

MeshData* MeshDataMgr::FindLoaded(const char* fullPath, int type) {
    // With the cache off nothing is shared, so every Load parses a fresh copy.
    if (!fullPath || !ResourceCacheEnabled()) return nullptr;
    win32::CriticalSectionLock lock(m_lock);
    MeshData* data = FindLocked(NameHash64(fullPath), fullPath, type);
    // The count is raised under the lock, so a Release on another thread cannot destroy the object
    // between the lookup and the AddRef.
    if (data) data->AddRef();
    return data;
}

MeshData* MeshDataMgr::FindByName(const char* fileName) {
    // The host's file system is thread-safe: only the lookup needs the cache lock (Find).
    char path[kPathSize];
    if (!Normalise(fileName, path)) return nullptr;
    return Find(path);
}

MeshData* MeshDataMgr::Create(int type) {
    MeshData* data = nullptr;
    switch (type) {
        case kStatic: data = NewObject<MeshData>(); break;
        case kSkeletal: {
            // A null maker, when none is registered, makes a skeletal load fail like an unknown
            // type.
            auto* make = SkeletalMeshMakers().data;
            data = make ? make() : nullptr;
            break;
        }
        default: LogError("Unknown model file type: %d!", type); return nullptr;
    }
    // Only objects actually made are counted, so CreatedCount minus DestroyedCount gives the live
    // objects.
    if (data) ++m_created;
    return data;
}

MeshData* MeshDataMgr::Insert(MeshData* data, std::uint64_t key, const char* fullPath, int type) {
    win32::CriticalSectionLock lock(m_lock);
    // With the cache off no lookup is made, which is how several copies of one path come to share
    // a key.
    if (ResourceCacheEnabled()) {
        // Another thread parsed the same file meanwhile: its entry stays, this copy goes.
        if (MeshData* present = FindLocked(key, fullPath, type)) {
            present->AddRef();
            Destroy(data);
            return present;
        }
    }
    // The key and type are stamped here: Release finds the entry by nameKey, and later loads
    // filter on loadType.
    data->nameKey = key;
    data->loadType = type;
    // This count is the caller's, given back by its Release.
    data->AddRef();
    m_entries.emplace(key, data);
    m_live.insert(data);
    return data;
}

MeshData* MeshDataMgr::Load(const char* fileName, int type) {
    char path[kPathSize];
    if (!Normalise(fileName, path)) return nullptr;
    if (MeshData* cached = FindLoaded(path, type)) return cached;
    // The parse runs outside the cache lock, so two threads may parse the same file at once;
    // Insert keeps the first and destroys the second.
    MeshData* data = Create(type);
    if (!data) return nullptr;
    if (!data->LoadFile(path)) {
        Destroy(data);
        return nullptr;
    }
    return Insert(data, NameHash64(path), path, type);
}

MeshData* MeshDataMgr::LoadFromMemory(const char* fileName, const void* bytes, std::size_t size, int type) {
    // Unlike Load, the lock is held across the whole parse.
    win32::CriticalSectionLock lock(m_lock);
    char path[kPathSize];
    if (!Normalise(fileName, path)) return nullptr;
    if (MeshData* cached = FindLoaded(path, type)) return cached;
    MeshData* data = Create(type);
    if (!data) return nullptr;
    if (!data->LoadFromMemory(path, bytes, size)) {
        Destroy(data);
        return nullptr;
    }
    return Insert(data, NameHash64(path), path, type);
}

void MeshDataMgr::Destroy(MeshData* data) {
    delete data;
    // Paired with m_created for leak and double-release checks.
    ++m_destroyed;
}

void MeshDataMgr::Release(MeshData* data) {
    if (!data) return;
    win32::CriticalSectionLock lock(m_lock);
    // Checked before nameKey is read: after Clear the pointer may point at a destroyed object.
    if (!m_live.count(data)) return;
    // Only the object's own entry: another copy of the same name may live under the key.
    auto range = m_entries.equal_range(data->nameKey);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second != data) continue;
        // While other counts remain, the entry stays in both containers.
        if (data->ReleaseRef() <= 0) {
            m_entries.erase(it);
            m_live.erase(data);
            Destroy(data);
        }
        return;
    }
}

void MeshDataMgr::Clear() {
    win32::CriticalSectionLock lock(m_lock);
    for (auto& entry : m_entries) Destroy(entry.second);
    m_entries.clear();
    // m_live is emptied too, so releases of the destroyed objects return early.
    m_live.clear();
}

void MeshDataMgr::WriteMemoryReport(common::IXmlNode* node) {
    win32::CriticalSectionLock lock(m_lock);
    XmlNodePtr parent(node, false);
    XmlNodePtr child = parent.AddChild("MeshDataMgr");
    if (!child) return;
    for (const auto& entry : m_entries) entry.second->WriteStats(child.Get());
}

// The lock is not taken here; RunIfSoleUser calls it while already holding the lock.
std::int32_t MeshDataMgr::SoleUserCount(const MeshData* data) { return data->RefCount(); }

std::size_t MeshDataMgr::Count() {
    win32::CriticalSectionLock lock(m_lock);
    return m_entries.size();
}

}  // namespace quor::world
