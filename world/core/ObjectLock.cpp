#include "world/core/ObjectLock.h"

#include <chrono>

namespace quor::world {

thread_local int ObjectLock::t_heldObjectLocks = 0;

// Only the host's thread holds two scenes' locks: inside one scene's frame it moves, changes or
// ends another scene's objects, so frames of two scenes nest the pair in either order. Taken by
// trying, the second orders nothing, and the wait can't close a cycle: whatever else holds it
// (a load placing an object, the loading screen drawing) holds no other scene's lock and waits
// for nothing the host's thread holds.
void ObjectLock::EnterBeside() {
    while (!m_section.TryEnter()) std::this_thread::sleep_for(std::chrono::microseconds(20));
    Entered();
}

}  // namespace quor::world
