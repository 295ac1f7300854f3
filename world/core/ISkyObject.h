#pragma once

namespace quor::world {

class IVisibleObject;
// The module's sky class; a host only passes it on.
class SkyObject;

// The host's face of a 3D scene's sky (IScene::CreateSkyObject). The sky belongs to its scene:
// the host places and hides it through its visible object and lets it go with
// IScene::ReleaseObject, or leaves it to the scene, which destroys it with itself.
class ISkyObject {
public:
    virtual IVisibleObject* GetVisibleObject() = 0;  // 0
    virtual SkyObject* GetObject() = 0;              // 1

protected:
    // Never deleted through this face.
    ~ISkyObject() = default;
};

}  // namespace quor::world
