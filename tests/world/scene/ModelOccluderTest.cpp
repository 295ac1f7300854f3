// A model's occluder as the host's occlusion service sees it: registered by a 3D scene for each
// model whose mesh carries one, and taken back with the same object before the model goes or
// shows another mesh, whichever way the host lets it go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;
using namespace quor::test;

// Builds the square mesh with an occluder of one triangle whose corners are moved along x by
// shift, so the two mesh files carry occluders at different places; shift 5 gives corners (5,0,0),
// (6,0,0) and (5,1,0).
MeshDesc WallMesh(float shift) {
    MeshDesc mesh = SquareMesh();
    mesh.occluder.present = true;
    mesh.occluder.a.kind = 2;
    mesh.occluder.a.positions = {shift, 0, 0, shift + 1, 0, 0, shift, 1, 0};
    mesh.occluder.a.indices = {0, 1, 2};
    return mesh;
}

// Writes wall.mom and other.mom, sets the world's factory for kScene3D to make a Scene3D, creates
// the scene with a camera and makes it the active scene.
struct OccluderScene {
    explicit OccluderScene(WorldFixture& fx) : fx(fx) {
        auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
        files->AddFile("wall.mom", WriteMom(WallMesh(0)));
        files->AddFile("other.mom", WriteMom(WallMesh(5)));
        world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D,
                                                    []() -> world::SceneBase* { return new world::Scene3D; });
        scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
        // The camera's perspective is set before any frame runs, since Frame renders through the
        // scene.
        scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
        EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    }
    // Update and then Render on the world: occlusion events are read only after a frame, so every
    // check follows a call to this.
    void Frame() {
        World::Instance().Update();
        World::Instance().Render();
    }
    // The objects holding an occluder now; a second registration of an object that holds one
    // already fails the test (the service would keep the first for ever).
    std::multiset<world::IVisibleObject*> Held() {
        // Walks the occlusion service's event log in order, +1 for a registration and -1 for a
        // removal. For example, add then add for one object gives 2 and fails the upper check, and
        // a removal first gives -1 and fails the lower one.
        std::map<world::IVisibleObject*, int> count;
        for (const auto& [object, added] : fx.host().occlusion.Occluders()) {
            int& n = count[object];
            n += added ? 1 : -1;
            EXPECT_GE(n, 0) << "removed without being registered";
            EXPECT_LE(n, 1) << "registered twice without a removal between";
        }
        std::multiset<world::IVisibleObject*> held;
        for (const auto& [object, n] : count)
            if (n > 0) held.insert(object);
        return held;
    }
    // The visible object of each model the scene holds now, which is what Held must equal after
    // each frame.
    std::multiset<world::IVisibleObject*> Listed() {
        std::multiset<world::IVisibleObject*> listed;
        // After the scene is destroyed the world holds no scene and scene is not followed; nothing
        // is listed, so every occluder must have been taken back.
        if (World::Instance().GetSceneCount() == 0) return listed;
        std::vector<world::IModel*> models;
        scene->GetAllModels(models);
        for (world::IModel* model : models) listed.insert(model->GetVisibleObject());
        return listed;
    }
    // Counts registration events only, whatever removals came after them.
    std::size_t Adds() {
        const auto events = fx.host().occlusion.Occluders();
        return std::size_t(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.second; }));
    }

    WorldFixture& fx;
    world::IScene* scene = nullptr;
};

// For each step as the first one, a fresh scene runs that step and then every later step in list
// order, with a frame after each, checking held occluders against listed models.
TEST(ModelOccluders, EveryWayAModelGoesTakesItsOccluderBack) {
    struct Step {
        const char* what;
        std::function<void(OccluderScene&, std::vector<world::IModel*>&)> run;
    };
    const std::vector<Step> steps = {
        {"released", [](OccluderScene& s, auto& m) { EXPECT_TRUE(s.scene->ReleaseObject(m[0]->GetSpaceObject(0), true)); }},
        {"released by identifier",
         [](OccluderScene& s, auto& m) { EXPECT_TRUE(s.scene->ReleaseObjectById(m[1]->GetSpaceObject(0)->GetId(), false)); }},
        {"mesh file changed, with its copy",
         [](OccluderScene& s, auto& m) { EXPECT_TRUE(s.scene->ChangeModelFile(m[2], "other.mom")); }},
        {"scene cleared", [](OccluderScene& s, auto&) { s.scene->Clear(); }},
        {"scene destroyed", [](OccluderScene& s, auto&) { World::Instance().DestroyScene(s.scene); }},
    };
    for (std::size_t first = 0; first < steps.size(); ++first) {
        WorldFixture fx;
        OccluderScene s(fx);
        std::vector<world::IModel*> models;
        for (int i = 0; i < 3; ++i) models.push_back(s.scene->CreateModel("wall.mom", 0, 0, nullptr));
        ASSERT_NE(models[2], nullptr) << fx.capture.Joined();
        // A copy of the third model, which shows the same mesh and so holds an occluder too; the
        // mesh-change step acts on that model and its copy.
        ASSERT_NE(s.scene->CreateModelFromData(models[2], 0), nullptr);
        s.Frame();
        // Three models plus the copy give 4 registrations.
        ASSERT_EQ(s.Adds(), 4u) << "each model of the active scene registers its occluder";
        EXPECT_EQ(s.Held(), s.Listed());
        // Each step from a fresh scene alone, then the ones after it in turn.
        for (std::size_t i = first; i < steps.size(); ++i) {
            SCOPED_TRACE(std::string(steps[first].what) + " first, now " + steps[i].what);
            steps[i].run(s, models);
            s.Frame();
            EXPECT_EQ(s.Held(), s.Listed());
            // HasFailure covers the whole test, so after one failure each later run also stops
            // after its first step.
            if (::testing::Test::HasFailure()) break;
        }
    }
}

}  // namespace
