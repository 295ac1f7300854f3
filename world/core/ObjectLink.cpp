/*
 * Each read of a by-id link checks the identifier map and empties the link once its entry is gone.
 */
#include "world/core/ObjectLink.h"

#include "world/core/ObjectIdMap.h"

namespace quor::world {

SpaceObject* ObjectLink::Get() {
    if (!m_byId || !m_object) return m_object;
    if (ObjectIdMap::Instance().Holds(m_id, m_object)) return m_object;
    Reset();
    return nullptr;
}

}  // namespace quor::world
