#pragma once
#include <cstdint>

namespace quor::world {

class SpaceObject;

// A pointer a scene's record keeps to an object it shows or names (a picture's shown object, a
// named object, a label's model), of its own scene or another's, a root or any object in a
// tree (a node of an effect, a natural child). Always a handle: the identifier is looked up in
// the identifier map (under the map's lock) wherever the link is read, and a link whose object
// has left the map is emptied there, never read. An object leaves the map on its scene's way
// out, and in its destructor whatever freed it, so no way an object goes is missed.
class ObjectLink {
public:
    ObjectLink() = default;
    // The object must stand in the identifier map now.
    ObjectLink(SpaceObject* object, std::uint32_t id) : m_object(object), m_id(id) {}
    // The object, or null once it has gone (the link is then empty).
    SpaceObject* Get();
    // Reads the link: true when its object has gone (the link is then empty).
    bool Gone() {
        Get();
        return IsEmpty();
    }
    // The pointer as stored, for comparisons only: never read through it.
    const SpaceObject* Stored() const { return m_object; }
    bool IsEmpty() const { return m_object == nullptr; }
    void Reset() { *this = ObjectLink(); }

private:
    // guard: handle (the identifier through the identifier map at each read)
    SpaceObject* m_object = nullptr;
    std::uint32_t m_id = 0;
};

}  // namespace quor::world
