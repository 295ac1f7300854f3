/*
 * Each operation takes the map's critical section only for its own lookup or change, so an answer
 * can be stale once returned unless the caller holds Lock() across its use.
 */
#include "world/core/ObjectIdMap.h"

namespace quor::world {

// A function-local static, built on the first call; the language makes that first construction
// thread-safe.
ObjectIdMap& ObjectIdMap::Instance() {
    static ObjectIdMap map;
    return map;
}

bool ObjectIdMap::Insert(std::uint32_t id, SpaceObject* object) {
    win32::CriticalSectionLock guard(m_lock);
    return m_objects.emplace(id, object).second;
}

bool ObjectIdMap::Erase(std::uint32_t id) {
    win32::CriticalSectionLock guard(m_lock);
    return m_objects.erase(id) != 0;
}

SpaceObject* ObjectIdMap::Find(std::uint32_t id) {
    win32::CriticalSectionLock guard(m_lock);
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second;
}

bool ObjectIdMap::Holds(std::uint32_t id, const SpaceObject* object) {
    win32::CriticalSectionLock guard(m_lock);
    auto it = m_objects.find(id);
    // Matching the pointer as well as the key makes an entry re-entered for another object under
    // the same identifier answer false.
    return it != m_objects.end() && it->second == object;
}

bool ObjectIdMap::Contains(std::uint32_t id) {
    win32::CriticalSectionLock guard(m_lock);
    return m_objects.count(id) != 0;
}

std::size_t ObjectIdMap::Size() {
    win32::CriticalSectionLock guard(m_lock);
    return m_objects.size();
}

void ObjectIdMap::Reset() {
    win32::CriticalSectionLock guard(m_lock);
    m_objects.clear();
}

}  // namespace quor::world
