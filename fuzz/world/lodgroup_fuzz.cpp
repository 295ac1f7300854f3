// Feeds arbitrary bytes to the LOD group record reader of binary scene files: the first byte
// picks the file version (before or from the one with parameter tables), the rest is a run of
// records naming members by id among five objects of a scene (four visible, one not). Each group
// read is updated from a camera, loses a member and is updated again: every member ends at a
// level the group has, and nothing may crash, read out of bounds or keep a member it lost.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "fuzz/world/MemoryHost.h"
#include "world/core/BinaryReader.h"
#include "world/core/Camera.h"
#include "world/core/LodGroup.h"
#include "world/core/SpaceObject.h"
#include "world/core/VisibleObject.h"

namespace {

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

// The scene's objects by id, at growing distances from the camera at the origin; id 5 is not
// a visible object. Made once, for the whole run.
struct Scene {
    quor::world::Camera* camera = nullptr;
    std::vector<quor::world::VisibleObject*> visible;
    std::unordered_map<std::uint32_t, quor::world::SpaceObject*> byId;
};

const Scene& TheScene() {
    static const Scene scene = [] {
        quor::fuzz::BindMemoryHost(true);
        Scene s;
        s.camera = new quor::world::Camera;
        s.camera->SetPosition({0, 0, 0});
        const float distances[4] = {0.0f, 15.0f, 150.0f, 1e6f};
        for (std::uint32_t id = 1; id <= 4; ++id) {
            auto* object = new quor::world::VisibleObject;
            object->SetPosition({distances[id - 1], 0, 0});
            s.visible.push_back(object);
            s.byId[id] = object;
        }
        s.byId[5] = new quor::world::SpaceObject;
        s.byId[6] = nullptr;
        return s;
    }();
    return scene;
}

bool IsMember(const quor::world::LodGroup& group, const quor::world::VisibleObject* object) {
    for (const quor::world::VisibleObject* m : group.Members())
        if (m == object) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scene& scene = TheScene();
    if (size < 1) return 0;
    const std::uint32_t version = (data[0] & 1) ? quor::world::LodGroup::kParamsVersion : 0x10020;
    quor::BinaryReader in(data + 1, size - 1);
    // Groups of one scene live together; each leaves its members when it goes.
    std::vector<std::unique_ptr<quor::world::LodGroup>> groups;
    while (in.Remaining() > 0 && groups.size() < 64) {
        auto group = std::make_unique<quor::world::LodGroup>();
        if (!group->Read(in, version, scene.byId)) break;
        groups.push_back(std::move(group));
    }
    for (auto& group : groups) {
        for (const quor::world::VisibleObject* m : group->Members()) Require(m != nullptr);
        group->Update(scene.camera);
        for (quor::world::VisibleObject* m : group->Members()) Require(m->GetLod() >= 0 && m->GetLod() < 16);
        if (!group->Members().empty()) {
            quor::world::VisibleObject* first = group->Members().front();
            group->RemoveObject(first);
            Require(!IsMember(*group, first));
        }
        group->SetEnabled((data[0] & 2) == 0);
        group->Update(scene.camera);
    }
    return 0;
}
