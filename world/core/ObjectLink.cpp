#include "world/core/ObjectLink.h"

#include "world/core/ObjectIdMap.h"

namespace quor::world {

SpaceObject* ObjectLink::Get() {
    if (!m_byId || !m_object) return m_object;
    switch (ObjectIdMap::Instance().Look(m_id, m_object)) {
        case ObjectIdMap::kPlaced:
            m_awaited = false;
            return m_object;
        case ObjectIdMap::kAwaited:
            if (m_awaited) return nullptr;
            break;
        case ObjectIdMap::kAbsent:
            break;
    }
    Reset();
    return nullptr;
}

}  // namespace quor::world
