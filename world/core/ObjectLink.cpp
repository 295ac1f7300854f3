#include "world/core/ObjectLink.h"

#include "world/core/ObjectIdMap.h"

namespace quor::world {

SpaceObject* ObjectLink::Get() {
    if (m_byId && m_object && !ObjectIdMap::Instance().Holds(m_id, m_object)) Reset();
    return m_object;
}

}  // namespace quor::world
