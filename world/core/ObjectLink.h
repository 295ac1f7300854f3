#pragma once
#include <cstdint>

namespace quor::world {

class SpaceObject;

// A pointer a scene's record keeps to an object that may belong to another scene (a picture's
// shown object, a named object). An object of the holder's own scene is held plainly: its way
// out of that scene drops the record. Another scene's object is held as a handle: its
// identifier is looked up in the identifier map (under the map's lock) wherever the link is
// read, and a link whose object has left the map is emptied there, never read. The object's
// scene takes the identifier out before the object is freed, on every way it goes.
class ObjectLink {
public:
    ObjectLink() = default;
    // `byId`: the object is another scene's, and must stand in the identifier map now.
    ObjectLink(SpaceObject* object, std::uint32_t id, bool byId) : m_object(object), m_id(id), m_byId(byId) {}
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
    // guard: handle or drops (`m_byId` chooses: the identifier through the identifier map at
    // each read; otherwise the holder's scene drops the record on the object's way out)
    SpaceObject* m_object = nullptr;
    std::uint32_t m_id = 0;
    bool m_byId = false;
};

}  // namespace quor::world
