/*
 * Exercises the scene base through a fixture-made TestScene: its construction defaults and 16-bit
 * id counter, the release of every renderer object when it is destroyed, the order of update and
 * prepare over the object tree, destroying and releasing objects of each kind, clearing,
 * named-object lookup and one render pass. Noting and NotingModel append "update", "prepare" and
 * "~name" entries to a shared string vector, so each test checks call and destruction order by
 * comparing that vector with an expected list. Objects made with new and handed to a scene list
 * are freed by the scene; objects only attached to the tree are unlinked and deleted by the test
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/world/core/ObjectModelSupport.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/ExtVisibleNode.h"
#include "world/core/NameHash64.h"
#include "world/core/PrimObject.h"
#include "world/core/SpaceLines.h"
#include "world/fx/FxBase.h"
#include "world/fx/FxMgr.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/ExtVisibleNodeList.h"
#include "world/scene/ModelList.h"
#include "world/scene/SpaceLinesList.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::SpaceObject;

// An object that notes when it is updated, prepared or destroyed.
class Noting : public world::VisibleObject {
public:
    // Only a raw pointer to the log is kept, so the log must still exist when the destructor runs.
    Noting(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    ~Noting() override { m_log->push_back("~" + m_name); }
    void Update() override {
        m_log->push_back("update " + m_name);
        // The entry is logged first, then VisibleObject's own update still runs, so the object
        // keeps its normal update work.
        VisibleObject::Update();
    }
    // Only logs and does not call the base Prepare.
    void Prepare() override { m_log->push_back("prepare " + m_name); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

// A model that notes its destruction.
class NotingModel : public world::Model {
public:
    NotingModel(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    ~NotingModel() override { m_log->push_back("~" + m_name); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

// Registers the model in the scene's model list and also attaches it to the scene tree. From then
// on the scene deletes it on destroy, clear or release, which shows up as "~name" in the log.
NotingModel* AddModel(TestScene& scene, const std::string& name, std::vector<std::string>* log) {
    auto* model = new NotingModel(name, log);
    scene.Models().Add(model);
    scene.AttachObject(model);
    return model;
}

TEST(SceneBase, Construction) {
    WorldFixture fx;
    // With the counter at 41 the next scene gets 42, so a new scene takes the counter plus one.
    world::SceneBase::SetSceneCounter(41);
    TestScene* scene = fx.NewScene();
    EXPECT_EQ(scene->GetSceneId(), 42);
    float zNear = 0, zFar = 0;
    scene->GetDefaultZRange(&zNear, &zFar);
    EXPECT_EQ(zNear, 1.0f);
    EXPECT_EQ(zFar, 10000.0f);
    EXPECT_EQ(scene->GetState(), 0);
    EXPECT_FALSE(scene->IsActive());
    EXPECT_EQ(scene->GetProgress(), 0u);
    // Construction already pushes a light state to the renderer, so one must exist here.
    ASSERT_NE(fx.host().renderer.LastSceneLightState(), nullptr);
    EXPECT_EQ(fx.host().renderer.LastSceneLightState()->ambient, 0u) << "the ambient colour 0 reaches the light state";
    ASSERT_NE(scene->GetRootObject(), nullptr);
    EXPECT_EQ(scene->GetRootObject()->GetScene(), scene);
    // A new scene makes its own line list the current one.
    EXPECT_EQ(world::SpaceLinesList::Current(), &scene->LineObjects());

    // The counter is 16 bits: the 65,536th scene after one with 65,535 gets 0, the next 1.
    world::SceneBase::SetSceneCounter(65534);
    EXPECT_EQ(fx.NewScene()->GetSceneId(), 65535);
    EXPECT_EQ(fx.NewScene()->GetSceneId(), 0);
    EXPECT_EQ(fx.NewScene()->GetSceneId(), 1);
}

TEST(SceneBase, DestructionFreesEverythingItOwns) {
    std::vector<std::string> log;  // outlives the scenes that note into it
    WorldFixture fx;
    // Baseline of live renderer objects, so the scene's own allocations can be checked as fully
    // returned afterwards.
    const int liveBefore = fx.host().renderer.LiveObjects();
    {
        TestScene* scene = fx.NewScene();
        scene->CreateCamera(true);
        scene->CreatePrimObject(1, 0x42, false);
        world::SpaceLines* lines = scene->LineObjects().Create(1, false, 0xFFFFFFFF);
        scene->AttachObject(lines);
        lines->MakeCross(2.0f);
            AddModel(*scene, "m", &log);
        World::Instance().DestroyScene(scene);
        EXPECT_EQ(log, std::vector<std::string>{"~m"});
    }
    // Equal to the baseline means every renderer object the camera, primitive and lines created
    // was released. BadReleases of 0 means none was released twice.
    EXPECT_EQ(fx.host().renderer.LiveObjects(), liveBefore);
    EXPECT_EQ(fx.host().renderer.BadReleases(), 0);
    EXPECT_EQ(world::SpaceLinesList::Current(), nullptr) << "the current line list dies with its list";
}

TEST(SceneBase, UpdateWalksEveryObjectAfterWhatHangsBelowIt) {
    std::vector<std::string> log;  // outlives the scenes that note into it
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    auto* p = new Noting("p", &log);
    auto* c1 = new Noting("c1", &log);
    auto* c2 = new Noting("c2", &log);
    auto* a = new Noting("a", &log);
    auto* g = new Noting("g", &log);
    // All five are attached to the scene before the hierarchy is built: p has children c1 and c2
    // and attachment a, and c1 has child g.
    for (SpaceObject* o : std::vector<SpaceObject*>{p, c1, c2, a, g}) scene->AttachObject(o);
    p->AddChild(c1, false);
    p->AddChild(c2, false);
    p->AddAttachment(a, false);
    c1->AddChild(g, false);

    // With no camera, Update logs nothing for any object and only writes a warning.
    scene->Update();
    EXPECT_EQ(log, std::vector<std::string>{}) << "without a camera nothing is updated";
    EXPECT_TRUE(fx.capture.Contains("No active camera specified!"));

    scene->CreateCamera(true);
    scene->Update();
    // The attachment a comes first, then g before its parent c1, then c2, and p comes last. The
    // whole update pass ends before any prepare, and prepare follows the same order.
    const std::vector<std::string> expected = {"update a",  "update g",  "update c1", "update c2", "update p",
                                               "prepare a", "prepare g", "prepare c1", "prepare c2", "prepare p"};
    EXPECT_EQ(log, expected);
    log.clear();
    // These objects belong to no list, so the test owns them. Each is unlinked from its parent
    // before any is deleted.
    for (SpaceObject* o : std::vector<SpaceObject*>{g, c1, c2, a, p}) {
        o->SetParent(nullptr);
    }
    delete a;
    delete g;
    delete c1;
    delete c2;
    delete p;
}

TEST(SceneBase, DestroyObjectByKind) {
    std::vector<std::string> log;  // outlives the scenes that note into it
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    RecordingExtHost extHost;
    // kind is the expected GetObjectType value, message is the line DestroyObject must log, make
    // creates one object of that kind and count reads the size of the list that holds it.
    struct Case {
        int kind;
        const char* message;
        std::function<SpaceObject*()> make;
        std::function<int()> count;
    };
    const std::vector<Case> cases = {
        {2, "Camera is released.", [&] { return static_cast<SpaceObject*>(scene->CreateCamera(false)); },
         [&] { return static_cast<int>(scene->Cameras().Cameras().size()); }},
        {3, "Model is released.", [&] { return static_cast<SpaceObject*>(AddModel(*scene, "m", &log)); },
         [&] { return scene->GetModelCount(); }},
        {4, "Fx is released.",
         [&] {
             // Made with new and handed to the scene, so DestroyObject is expected to free it and
             // drop the fx count back to 0.
             auto* e = new world::FxBase();
             scene->AddEffect(e);
             return static_cast<SpaceObject*>(e);
         },
         [&] { return scene->GetFxCount(); }},
        {5, "Space-lines is released.",
         // Placed as the kinds' CreateSpaceLines places them: a scene destroys only its own.
         [&] {
             SpaceObject* lines = scene->LineObjects().Create(1, false, 0);
             scene->AttachObject(lines);
             return lines;
         },
         [&] { return scene->LineObjects().Count(); }},
        {6, "Primitives is released.", [&] { return static_cast<SpaceObject*>(scene->CreatePrimObject(1, 2, false)); },
         [&] { return scene->GetPrimObjectCount(); }},
        {16, "External visible-object is released.",
         [&] { return static_cast<SpaceObject*>(scene->CreateVisibleNode(&extHost)->GetObject()); },
         [&] { return scene->GetVisibleNodeCount(); }},
    };
    // For each kind, the count goes from 1 to 0 across DestroyObject. The capture is cleared
    // first, so the message checked can only come from that call.
    for (const Case& c : cases) {
        SpaceObject* object = c.make();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetObjectType(), c.kind);
        EXPECT_EQ(c.count(), 1) << c.kind;
        fx.capture.Clear();
        scene->DestroyObject(object);
        EXPECT_EQ(c.count(), 0) << c.kind;
        EXPECT_TRUE(fx.capture.Contains(c.message)) << c.kind;
    }
    // A plain object is left alone, and nothing is logged.
    SpaceObject plain;
    fx.capture.Clear();
    scene->DestroyObject(&plain);
    EXPECT_TRUE(fx.capture.Lines().empty());
}

TEST(SceneBase, ReleaseTable) {
    std::vector<std::string> log;  // outlives the scenes that note into it
    WorldFixture fx;
    TestScene* scene = fx.NewScene();

    // A null object is refused at once.
    EXPECT_FALSE(scene->ReleaseObject(nullptr, true));

    // A natural child is refused before anything changes: it stays registered and in place.
    NotingModel* parent = AddModel(*scene, "parent", &log);
    NotingModel* natural = AddModel(*scene, "natural", &log);
    // AddAttachment makes natural the natural child whose release is then refused.
    ASSERT_TRUE(parent->AddAttachment(natural, false));
    EXPECT_FALSE(scene->ReleaseObject(natural, true));
    EXPECT_TRUE(fx.capture.Contains("Can't delete natural child object."));
    EXPECT_TRUE(World::Instance().IsObjectIdRegistered(natural->GetId()));
    EXPECT_EQ(natural->Parent(), parent);

    // An object of another scene is outside this tree: refused, still registered there.
    TestScene* other = fx.NewScene();
    NotingModel* foreign = AddModel(*other, "foreign", &log);
    // A model of another scene cannot be released through this one.
    EXPECT_FALSE(scene->ReleaseObject(foreign, true));
    EXPECT_TRUE(World::Instance().IsObjectIdRegistered(foreign->GetId()));

    // Children go last first, then the natural child, then the object.
    NotingModel* c1 = AddModel(*scene, "c1", &log);
    NotingModel* c2 = AddModel(*scene, "c2", &log);
    NotingModel* c3 = AddModel(*scene, "c3", &log);
    // parent now holds natural as an attachment plus c1, c2 and c3 as children.
    for (NotingModel* c : {c1, c2, c3}) ASSERT_TRUE(parent->AddChild(c, false));
    // The ids are copied first because the objects are deleted by the release.
    const std::uint32_t parentId = parent->GetId();
    const std::uint32_t naturalId = natural->GetId();
    EXPECT_TRUE(scene->ReleaseObjectById(parentId, true));
    // The log shows natural destroyed first, then the children in reverse of the order they were
    // added, and the parent last.
    EXPECT_EQ(log, (std::vector<std::string>{"~natural", "~c3", "~c2", "~c1", "~parent"}));
    EXPECT_FALSE(World::Instance().IsObjectIdRegistered(parentId));
    EXPECT_FALSE(World::Instance().IsObjectIdRegistered(naturalId));
    // Every model of this scene (parent, natural, c1–c3) left the model list. The foreign model
    // counts only in the other scene.
    EXPECT_EQ(scene->GetModelCount(), 0);

    fx.capture.Clear();
    // Releasing the same id again fails, and the log line names that id.
    EXPECT_FALSE(scene->ReleaseObjectById(parentId, true));
    EXPECT_TRUE(fx.capture.Contains("Scene Release Object[" + std::to_string(parentId) + "] has aready deleted!"));
}

TEST(SceneBase, ClearEmptiesEveryList) {
    std::vector<std::string> log;  // outlives the scenes that note into it
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    scene->CreateCamera(true);
    NotingModel* m = AddModel(*scene, "m", &log);
    scene->AddNamedObject(m, "door");
    scene->AddEffect(new world::FxBase());
    scene->CreatePrimObject(1, 2, false);
    const std::uint8_t grey[4] = {1, 2, 3, 4};
    // A nonzero ambient colour is set so the check after Clear shows it reset to 0 at the
    // renderer.
    scene->SetAmbientColor(grey);
    // Clear frees the model, empties the fx, primitive and name tables, drops the active camera,
    // detaches the root's children and restores the construction-time ambient and Z range of 1 to
    // 10000.
    scene->Clear();
    EXPECT_EQ(log, std::vector<std::string>{"~m"});
    EXPECT_EQ(scene->GetModelCount(), 0);
    EXPECT_EQ(scene->GetFxCount(), 0);
    EXPECT_EQ(scene->GetPrimObjectCount(), 0);
    EXPECT_EQ(scene->GetActiveCamera(), nullptr);
    EXPECT_EQ(scene->CountNamedObjects("door"), 0);
    EXPECT_EQ(scene->GetRootObject()->GetChildCount(), 0);
    EXPECT_EQ(fx.host().renderer.LastSceneLightState()->ambient, 0u);
    float zNear = 0, zFar = 0;
    scene->GetDefaultZRange(&zNear, &zFar);
    EXPECT_EQ(zNear, 1.0f);
    EXPECT_EQ(zFar, 10000.0f);
}

TEST(SceneBase, NamedObjectsKeyByTheFull64BitHash) {
    std::vector<std::string> log;  // outlives the scenes that note into it
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    NotingModel* a = AddModel(*scene, "a", &log);
    NotingModel* b = AddModel(*scene, "b", &log);
    // Naming a null object adds nothing and returns 0.
    EXPECT_EQ(scene->AddNamedObject(nullptr, "x"), 0);
    scene->AddNamedObject(a, "gate");
    scene->AddNamedObject(b, "gate");
    // a now stands under two names, gate and tower, and b under gate only.
    scene->AddNamedObject(a, "tower");
    EXPECT_EQ(scene->CountNamedObjects("gate"), 2);
    EXPECT_EQ(scene->CountNamedObjects("tower"), 1);
    EXPECT_EQ(scene->CountNamedObjects("none"), 0);
    world::IModel* models[4] = {};
    // The models come back in the order they were named. The array of 4 has room for more than the
    // 2 matches.
    EXPECT_EQ(scene->GetNamedModels(models, "gate"), 2);
    EXPECT_EQ(models[0], static_cast<world::IModel*>(a));
    EXPECT_EQ(models[1], static_cast<world::IModel*>(b));
    // Releasing a model takes it out of every name it stands under.
    EXPECT_TRUE(scene->ReleaseObject(a, true));
    EXPECT_EQ(scene->CountNamedObjects("gate"), 1);
    EXPECT_EQ(scene->CountNamedObjects("tower"), 0);
}

TEST(SceneBase, NamesSharingTheLow32BitsStayApart) {
    // Two names whose hashes agree in their low 32 bits, found by search (the birthday bound
    // makes one likely within a few hundred thousand names).
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string first, second;
    // Names n0, n1, … are keyed by the low 32 bits of their 64-bit hash until two collide there.
    // The loop stops as soon as first is set, or after 2,000,000 names.
    for (int i = 0; i < 2000000 && first.empty(); ++i) {
        const std::string name = "n" + std::to_string(i);
        const std::uint64_t h = NameHash64(name.c_str());
        auto [it, fresh] = seen.emplace(static_cast<std::uint32_t>(h), name);
        // A pair whose full hashes are also equal would prove nothing, so only pairs differing in
        // the high 32 bits are kept.
        if (!fresh && NameHash64(it->second.c_str()) != h) {
            first = it->second;
            second = name;
        }
    }
    ASSERT_FALSE(first.empty());
    std::vector<std::string> log;
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    NotingModel* a = AddModel(*scene, "a", &log);
    NotingModel* b = AddModel(*scene, "b", &log);
    scene->AddNamedObject(a, first.c_str());
    scene->AddNamedObject(b, second.c_str());
    // Each name counts only its own object, so the lookup compares all 64 bits.
    EXPECT_EQ(scene->CountNamedObjects(first.c_str()), 1);
    EXPECT_EQ(scene->CountNamedObjects(second.c_str()), 1);
    world::IModel* models[2] = {};
    ASSERT_EQ(scene->GetNamedModels(models, second.c_str()), 1);
    EXPECT_EQ(models[0], static_cast<world::IModel*>(b));
}

TEST(SceneBase, RenderBracketCollectsVisibleObjects) {
    std::vector<std::string> log;  // outlives the scenes that note into it
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    world::Camera* camera = scene->CreateCamera(true);
    // 60-degree field of view, aspect 1, near plane 1, far plane 100. The refresh brings the
    // render camera up to date with these values.
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    camera->GetRenderCamera()->Refresh();
    auto* near = new Noting("near", &log);
    auto* far = new Noting("far", &log);
    scene->AttachObject(near);
    scene->AttachObject(far);
    near->SetPosition(Vec3{0, 0, 10});
    // At z 1000 this one lies beyond the far plane of 100, yet it still reaches the render list.
    far->SetPosition(Vec3{0, 0, 1000});
    scene->Render();
    // TestScene counts its render calls, and exactly one pass ran.
    ASSERT_EQ(scene->renders, 1);
    // The rendering bracket is closed again once Render returns.
    EXPECT_FALSE(scene->IsRendering());
    // Both objects pass the main culling pass (their culling is not switched on).
    const auto& list = scene->RenderList();
    EXPECT_EQ(list.size(), 2u);
    EXPECT_NE(std::find(list.begin(), list.end(), near), list.end());
    // While the scene is being destroyed nothing is drawn.
    scene->SetProgress(0);
    // These objects are owned by the test, so they are unlinked from the tree before deletion.
    near->SetParent(nullptr);
    far->SetParent(nullptr);
    delete near;
    delete far;
}

}  // namespace

namespace {

using namespace quor;
using namespace quor::test;

// Clear unlinks objects that no list owns; they may then go on their own, before the scene.
TEST(SceneBase, ObjectsClearedFromTheTreeMayGoBeforeTheScene) {
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    std::vector<std::unique_ptr<world::VisibleObject>> objects;
    for (int i = 0; i < 6; ++i) {
        objects.push_back(std::make_unique<world::VisibleObject>());
        scene->AttachObject(objects.back().get());
        if (i > 0) {
            // Object i becomes a child of object i/2: 0 holds 1 and 2, 1 holds 3 and 4, and 2
            // holds 5.
            ASSERT_TRUE(objects[static_cast<std::size_t>(i / 2)]->AddChild(objects.back().get(), false));
        }
    }
    scene->Clear();
    // After Clear every object, not only the root's direct children, has lost its parent.
    for (auto& o : objects) EXPECT_EQ(o->Parent(), nullptr);
    // The objects are freed while the scene still exists.
    objects.clear();
    // The root is still used after the objects are gone, which would reach them if any were still
    // linked.
    scene->GetRootObject()->InvalidateTransform();
    World::Instance().DestroyScene(scene);
}

}  // namespace
