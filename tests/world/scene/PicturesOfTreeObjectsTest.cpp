// A map's picture may show any object a host can reach: a model or effect, a node of an
// effect's tree, a model's natural child, of the map or of another scene. Whichever way that
// object goes (its root released or destroyed, its scene cleared or destroyed), the picture
// lets go of it: it answers null, the map's frames go on, and the map frees the picture. A
// scene's name for such an object lets go of it the same way.
// Driven as a host drives it: real scenes, real frames, files by name, through the installed
// headers; memory counted whole (one pooled transform block an object or effect node).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"
#include "world/core/TransformStore.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

std::size_t LiveObjects() { return world::TransformStore::Instance().LiveBlocks(); }

// What the picture shows, made in `owner`; `root` is what the host lets go of.
struct Kind {
    const char* name;
    std::function<world::IVisibleObject*(world::IScene* owner, world::ISpaceObject** root)> make;
};

world::ISpaceObject* Face(world::IModel* m) { return m ? world::SpaceObjectInterface(m->GetSpaceObject(0)) : nullptr; }
world::ISpaceObject* Face(world::IFxBase* e) { return e ? world::SpaceObjectInterface(e->GetSpaceObject(0)) : nullptr; }

const Kind kKinds[] = {
    {"a model",
     [](world::IScene* owner, world::ISpaceObject** root) -> world::IVisibleObject* {
         world::IModel* m = owner->CreateModel("hero.mom", 0, 0, nullptr);
         *root = Face(m);
         return m ? m->GetVisibleObject() : nullptr;
     }},
    {"an effect",
     [](world::IScene* owner, world::ISpaceObject** root) -> world::IVisibleObject* {
         world::IFxBase* e = owner->CreateFx("fx/pair.emf", 0, false, nullptr, 1);
         *root = Face(e);
         return e ? e->GetVisibleObject() : nullptr;
     }},
    {"a node of an effect",
     [](world::IScene* owner, world::ISpaceObject** root) -> world::IVisibleObject* {
         world::IFxBase* e = owner->CreateFx("fx/pair.emf", 0, false, nullptr, 1);
         *root = Face(e);
         world::IFxBase* node = e ? e->GetChild(0) : nullptr;
         return node ? node->GetVisibleObject() : nullptr;
     }},
    {"a model's natural child",
     [](world::IScene* owner, world::ISpaceObject** root) -> world::IVisibleObject* {
         world::IModel* m = owner->CreateModel("crown.mom", 0, 0, nullptr);
         *root = Face(m);
         return m ? World::Instance().AsVisibleObject(m->GetAttachedObject(0)) : nullptr;
     }},
    {"a node of a model's natural effect",
     [](world::IScene* owner, world::ISpaceObject** root) -> world::IVisibleObject* {
         world::IModel* m = owner->CreateModel("crown2.mom", 0, 0, nullptr);
         *root = Face(m);
         world::IFxBase* e = m ? World::Instance().AsFxBase(m->GetAttachedObject(0)) : nullptr;
         world::IFxBase* node = e ? e->GetChild(0) : nullptr;
         return node ? node->GetVisibleObject() : nullptr;
     }},
};

// Each way the shown object goes; `scene` is true when the owner scene itself goes.
struct Way {
    const char* name;
    bool scene;
    std::function<void(world::IScene* owner, world::ISpaceObject* root)> go;
};
const Way kWays[] = {
    {"ReleaseObject", false,
     [](world::IScene* owner, world::ISpaceObject* root) { EXPECT_TRUE(owner->ReleaseObject(root, true)); }},
    {"DestroyObject", false, [](world::IScene* owner, world::ISpaceObject* root) { owner->DestroyObject(root); }},
    {"Clear", false, [](world::IScene* owner, world::ISpaceObject*) { owner->Clear(); }},
    {"its scene destroyed", true,
     [](world::IScene* owner, world::ISpaceObject*) { World::Instance().DestroyScene(owner); }},
};

TEST(PicturesOfTreeObjects, APictureLetsGoOfWhatItShowsHoweverItGoes) {
    for (const Kind& kind : kKinds) {
        for (const Way& way : kWays) {
            for (const bool ownMap : {true, false}) {
                // The map itself going is the end of its pictures: nothing to read after.
                if (ownMap && (way.scene || std::string(way.name) == "Clear")) continue;
                SCOPED_TRACE(std::string(kind.name) + " of " + (ownMap ? "the map" : "another scene") + ", " + way.name);
                WorldFixture fx;
                test::UseHostObjects(fx);
                const std::size_t before = LiveObjects();
                world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
                ASSERT_NE(map, nullptr);
                ASSERT_TRUE(World::Instance().SetActiveScene(map));
                world::IScene* owner = ownMap ? map : test::NewSceneWithCamera();
                ASSERT_NE(owner, nullptr);
                world::ISpaceObject* root = nullptr;
                world::IVisibleObject* shown = kind.make(owner, &root);
                ASSERT_NE(shown, nullptr);
                ASSERT_NE(root, nullptr);
                world::IPicture* p = map->CreatePicture3D(shown);
                ASSERT_NE(p, nullptr);
                ASSERT_NE(p->GetAttachedSpaceObject(), nullptr);
                test::WorldFrames(1);
                way.go(owner, root);
                // What it showed is gone: every read of it answers null.
                EXPECT_EQ(p->GetAttachedSpaceObject(), nullptr);
                EXPECT_EQ(p->GetAttachedModel(), nullptr);
                EXPECT_EQ(p->GetAttachedEffect(), nullptr);
                EXPECT_STREQ(p->GetName(), "");
                p->SetAttachedAlpha(0.5f);
                p->SetFollowTarget(1);
                p->MarkDirty(true);
                test::WorldFrames(2);
                map->ReleasePicture(p, true);
                test::WorldFrames(1);
                if (!ownMap && !way.scene) World::Instance().DestroyScene(owner);
                World::Instance().DestroyScene(map);
                EXPECT_EQ(LiveObjects(), before);
            }
        }
    }
}

// A name given to any of these objects, by its own scene or another, lets go of it the same way.
TEST(PicturesOfTreeObjects, ANameLetsGoOfWhatItNamesHoweverItGoes) {
    for (const Kind& kind : kKinds) {
        for (const Way& way : kWays) {
            for (const bool ownScene : {true, false}) {
                if (ownScene && (way.scene || std::string(way.name) == "Clear")) continue;
                SCOPED_TRACE(std::string(kind.name) + " named by " + (ownScene ? "its scene" : "another scene") + ", " +
                             way.name);
                WorldFixture fx;
                test::UseHostObjects(fx);
                const std::size_t before = LiveObjects();
                world::IScene* namer = World::Instance().CreateScene("town.scn2", 0, 0, 0);
                ASSERT_NE(namer, nullptr);
                world::IScene* owner = ownScene ? namer : test::NewSceneWithCamera();
                world::ISpaceObject* root = nullptr;
                world::IVisibleObject* shown = kind.make(owner, &root);
                ASSERT_NE(shown, nullptr);
                ASSERT_EQ(namer->AddNamedObject(shown, "shown"), 1);
                ASSERT_EQ(namer->CountNamedObjects("shown"), 1);
                way.go(owner, root);
                world::IModel* models[2] = {};
                world::IFxBase* effects[2] = {};
                EXPECT_EQ(namer->CountNamedObjects("shown"), 0);
                EXPECT_EQ(namer->GetNamedModels(models, "shown"), 0);
                EXPECT_EQ(namer->GetNamedKind4Objects(effects, "shown"), 0);
                test::WorldFrames(1);
                if (!ownScene && !way.scene) World::Instance().DestroyScene(owner);
                World::Instance().DestroyScene(namer);
                EXPECT_EQ(LiveObjects(), before);
            }
        }
    }
}

// A node shown by a picture is found by its identifier as any object is, and released through
// it leaves its tree and the picture.
TEST(PicturesOfTreeObjects, AShownNodeReleasedByItsIdentifierLeavesThePicture) {
    for (const bool ownMap : {true, false}) {
        SCOPED_TRACE(ownMap ? "the map's effect" : "another scene's effect");
        WorldFixture fx;
        test::UseHostObjects(fx);
        const std::size_t before = LiveObjects();
        world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        ASSERT_NE(map, nullptr);
        world::IScene* owner = ownMap ? map : test::NewSceneWithCamera();
        world::IFxBase* e = owner->CreateFx("fx/pair.emf", 0, false, nullptr, 1);
        ASSERT_NE(e, nullptr);
        const int nodes = e->GetChildCount();
        ASSERT_GT(nodes, 0);
        world::IFxBase* node = e->GetChild(0);
        world::IPicture* p = map->CreatePicture3D(node->GetVisibleObject());
        ASSERT_NE(p, nullptr);
        const std::uint32_t id = Face(node)->GetId();
        EXPECT_TRUE(World::Instance().IsObjectIdRegistered(id));
        EXPECT_TRUE(owner->ReleaseObjectById(id, true));
        EXPECT_FALSE(World::Instance().IsObjectIdRegistered(id));
        EXPECT_EQ(e->GetChildCount(), nodes - 1);
        EXPECT_EQ(p->GetAttachedSpaceObject(), nullptr);
        test::WorldFrames(2);
        map->ReleasePicture(p, true);
        if (!ownMap) World::Instance().DestroyScene(owner);
        World::Instance().DestroyScene(map);
        EXPECT_EQ(LiveObjects(), before);
    }
}

// The picture still there when its map goes: the map's end frees it with what it showed of
// the map, and leaves another scene's object to that scene.
TEST(PicturesOfTreeObjects, TheMapGoingFirstLeavesAnotherScenesObjectWhole) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        WorldFixture fx;
        test::UseHostObjects(fx);
        const std::size_t before = LiveObjects();
        world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        ASSERT_NE(map, nullptr);
        world::IScene* owner = test::NewSceneWithCamera();
        world::ISpaceObject* root = nullptr;
        world::IVisibleObject* shown = kind.make(owner, &root);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(map->CreatePicture3D(shown), nullptr);
        test::WorldFrames(1);
        World::Instance().DestroyScene(map);
        test::WorldFrames(1);
        EXPECT_TRUE(owner->ReleaseObject(root, true));
        test::WorldFrames(1);
        World::Instance().DestroyScene(owner);
        EXPECT_EQ(LiveObjects(), before);
    }
}

}  // namespace
