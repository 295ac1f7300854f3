// What a host takes out of a scene's trees stays the scene's, driven as a host drives it: real
// scenes of the module, real frames (update then render), files by name. A map's picture taken
// out of the map's tree still lets go of the model and camera the map frees, and the map frees
// it at its end; an owner scene or scene other than the one that lists the object is refused;
// an effect node detached as a node of its own is the scene's to free, and the host's through
// the scene. Memory is counted whole: the pooled transform blocks (one an object or effect
// node) and the renderer's views (one a shown-object picture) back to where they started.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/RecordingRenderer.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/HostCamera.h"
#include "world/core/HostLight.h"
#include "world/core/HostPrimObject.h"
#include "world/core/HostSpaceObject.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/IPrimObject.h"
#include "world/core/IScene.h"
#include "world/core/ISpaceLines.h"
#include "world/core/TransformStore.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

std::size_t LiveObjects() { return world::TransformStore::Instance().LiveBlocks(); }

struct Map {
    explicit Map(WorldFixture& fx) : renderer(fx.host().renderer) {
        test::UseHostObjects(fx);
        objects = LiveObjects();
        views = renderer.LiveRenderViews();
        map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        EXPECT_NE(map, nullptr);
        EXPECT_TRUE(World::Instance().SetActiveScene(map));
    }
    // A picture of a model of the map, the picture in the map's tree.
    world::IPicture* ShownModel(world::IModel** out) {
        world::IModel* model = map->CreateModel("hero.mom", 0, 0, nullptr);
        EXPECT_NE(model, nullptr);
        world::IPicture* picture = model ? map->CreatePicture3D(model->GetVisibleObject()) : nullptr;
        EXPECT_NE(picture, nullptr);
        *out = model;
        return picture;
    }
    static void Frames(int n) { test::WorldFrames(n); }
    // Everything the map made went with it.
    void ExpectAllFreed() {
        EXPECT_EQ(LiveObjects(), objects);
        EXPECT_EQ(renderer.LiveRenderViews(), views);
    }
    host::RecordingRenderer& renderer;
    world::IScene* map = nullptr;
    std::size_t objects = 0;
    int views = 0;
};

// Every way a host takes a picture out of the map's tree.
struct TakeOut {
    const char* name;
    std::function<void(world::IScene* map, world::IPicture*)> take;
};
const TakeOut kTakeOuts[] = {
    {"Detach", [](world::IScene*, world::IPicture* p) { p->Detach(); }},
    {"its parent's DetachChildren",
     [](world::IScene* map, world::IPicture* p) {
         world::IPicture* holder = map->CreatePicture(nullptr);
         ASSERT_NE(holder, nullptr);
         ASSERT_TRUE(holder->AddChild(p, false));
         holder->DetachChildren();
     }},
    {"SetParentPicture(null)", [](world::IScene*, world::IPicture* p) { EXPECT_TRUE(p->SetParentPicture(nullptr)); }},
    {"the layer's RemoveChild",
     [](world::IScene* map, world::IPicture* p) { EXPECT_TRUE(map->GetRootPicture()->RemoveChild(p, false)); }},
};

// A picture out of the tree; the map lets go of its model or its camera; the host moves the
// picture, asks it, puts it back and draws frames: nothing freed is read, the picture reports
// no model once the model went, and the map destroyed frees the picture with everything else.
TEST(TakenOutOfTrees, APictureOutOfTheMapsTreeLetsGoOfWhatTheMapFrees) {
    struct Leave {
        const char* name;
        std::function<void(world::IScene* map, world::IModel*)> go;
        bool modelGone;
    };
    const Leave leaves[] = {
        {"model released", [](world::IScene* map, world::IModel* m) { EXPECT_TRUE(map->ReleaseObject(m->GetSpaceObject(0), true)); }, true},
        {"model destroyed", [](world::IScene* map, world::IModel* m) { map->DestroyObject(m->GetSpaceObject(0)); }, true},
        {"camera destroyed", [](world::IScene* map, world::IModel*) { map->DestroyObject(map->GetActiveCamera()); }, false},
        {"nothing", [](world::IScene*, world::IModel*) {}, false},
    };
    for (const TakeOut& out : kTakeOuts) {
        for (const Leave& leave : leaves) {
            SCOPED_TRACE(std::string(out.name) + ", " + leave.name);
            WorldFixture fx;
            Map m(fx);
            ASSERT_NE(m.map, nullptr);
            world::IModel* model = nullptr;
            world::IPicture* picture = m.ShownModel(&model);
            ASSERT_NE(picture, nullptr);
            Map::Frames(1);
            out.take(m.map, picture);
            ASSERT_EQ(picture->GetParent(), nullptr);
            Map::Frames(1);
            leave.go(m.map, model);
            picture->SetLocalPosition(40.0f, 30.0f);
            EXPECT_EQ(picture->GetAttachedModel(), leave.modelGone ? nullptr : model);
            EXPECT_EQ(picture->GetAttachedSpaceObject() == nullptr, leave.modelGone);
            ASSERT_TRUE(m.map->GetRootPicture()->AddChild(picture, false));
            picture->SetLocalPosition(50.0f, 30.0f);
            Map::Frames(2);
            // Out of the tree again for the map's end.
            picture->Detach();
            World::Instance().DestroyScene(m.map);
            m.ExpectAllFreed();
        }
    }
}

// Many pictures out of the tree, some with children of their own, and the map cleared by the
// host then destroyed: every one is freed.
TEST(TakenOutOfTrees, TheMapFreesEveryPictureItMadeWhereverItHangs) {
    for (const bool clearFirst : {false, true}) {
        SCOPED_TRACE(clearFirst ? "cleared, then destroyed" : "destroyed");
        WorldFixture fx;
        Map m(fx);
        ASSERT_NE(m.map, nullptr);
        const int mapViews = m.renderer.LiveRenderViews();
        std::vector<world::IPicture*> pictures;
        for (int i = 0; i < 40; ++i) {
            world::IModel* model = nullptr;
            world::IPicture* p = m.ShownModel(&model);
            ASSERT_NE(p, nullptr);
            pictures.push_back(p);
        }
        EXPECT_EQ(m.renderer.LiveRenderViews(), mapViews + 40);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            kTakeOuts[i % 4].take(m.map, pictures[i]);
            // Every third takes the one before as a child: a tree out of the map's.
            if (i % 3 == 2) {
                ASSERT_TRUE(pictures[i]->AddChild(pictures[i - 1], false));
            }
        }
        Map::Frames(2);
        if (clearFirst) {
            m.map->Clear();
            EXPECT_LE(m.renderer.LiveRenderViews(), mapViews);
        }
        World::Instance().DestroyScene(m.map);
        m.ExpectAllFreed();
    }
}

// The owner of a picture and the scene of an object are the scene that lists them: naming
// another is refused, so the other's end leaves the next frames reading nothing of it.
TEST(TakenOutOfTrees, AnOwnerOrSceneOtherThanTheOneListingTheObjectIsRefused) {
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "a picture's owner scene" : "a model's scene");
        WorldFixture fx;
        Map m(fx);
        ASSERT_NE(m.map, nullptr);
        // The picture's map, or a 3D scene that draws the model.
        world::IScene* own = picture ? m.map : test::NewSceneWithCamera();
        if (!picture) {
            ASSERT_TRUE(World::Instance().SetActiveScene(own));
        }
        world::IScene* other = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        ASSERT_NE(other, nullptr);
        world::IModel* model = own->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_NE(model, nullptr);
        world::ISpaceObject* object = model->GetSpaceObject(0);
        world::IPicture* p = picture ? m.map->CreatePicture3D(model->GetVisibleObject()) : nullptr;
        if (picture) {
            ASSERT_NE(p, nullptr);
        }
        Map::Frames(1);
        if (picture) {
            p->SetOwnerScene(other);
            // Another map's tree takes only its own pictures.
            EXPECT_FALSE(other->GetRootPicture()->AddChild(p, false));
        } else {
            object->SetScene(other);
        }
        World::Instance().DestroyScene(other);
        Map::Frames(2);
        if (picture) {
            EXPECT_EQ(p->GetOwnerScene(), own);
            p->SetOwnerScene(nullptr);
            EXPECT_TRUE(p->IsOwnedBy(own));
            p->SetOwnerScene(own);
            EXPECT_TRUE(p->IsOwnedBy(own));
        } else {
            EXPECT_EQ(object->GetScene(), own);
            object->SetScene(nullptr);
            EXPECT_TRUE(object->IsInScene(own));
            object->SetScene(own);
            EXPECT_TRUE(object->IsInScene(own));
        }
        Map::Frames(1);
        if (!picture) World::Instance().DestroyScene(own);
        World::Instance().DestroyScene(m.map);
        m.ExpectAllFreed();
    }
}

// Effect nodes detached as nodes of their own: the scene lists them with its effects, advances
// them, lets the host free one (DestroyObject) and frees the rest at its end.
TEST(TakenOutOfTrees, AnEffectNodeDetachedOnItsOwnIsTheScenesToFree) {
    for (const bool destroyScene : {true, false}) {
        SCOPED_TRACE(destroyScene ? "scene destroyed" : "scene cleared");
        WorldFixture fx;
        test::UseHostObjects(fx);
        const std::size_t before = LiveObjects();
        world::IScene* scene = test::NewSceneWithCamera();
        ASSERT_TRUE(World::Instance().SetActiveScene(scene));
        const std::size_t empty = LiveObjects();
        std::vector<world::IFxBase*> nodes;
        for (int i = 0; i < 50; ++i) {
            world::IFxBase* effect = scene->CreateFx("fx/pair.emf", 0, false, nullptr, 1);
            ASSERT_NE(effect, nullptr) << fx.capture.Joined();
            ASSERT_EQ(effect->GetChildCount(), 2);
            effect->SetPlaying(true);
            for (int k = 0; k < 2; ++k) {
                nodes.push_back(effect->GetChild(0));
                effect->DetachChild(0, true);
            }
            EXPECT_EQ(effect->GetChildCount(), 0);
            // Every other effect goes at once: its detached nodes stay.
            if (i % 2) {
                EXPECT_TRUE(scene->ReleaseObject(effect->GetSpaceObject(0), true));
            }
        }
        ASSERT_EQ(nodes.size(), 100u);
        EXPECT_EQ(nodes[0]->GetSpaceObject(0)->GetScene(), scene);
        test::WorldFrames(3);
        EXPECT_GT(nodes[0]->GetTime(), 0.0f) << "a detached node advances with the scene's effects";
        // The host frees one through the scene.
        const std::size_t live = LiveObjects();
        scene->DestroyObject(nodes[0]->GetSpaceObject(0));
        EXPECT_EQ(LiveObjects(), live - 1);
        test::WorldFrames(1);
        if (destroyScene) {
            World::Instance().DestroyScene(scene);
            EXPECT_EQ(LiveObjects(), before);
        } else {
            scene->Clear();
            EXPECT_LE(LiveObjects(), empty);
            World::Instance().DestroyScene(scene);
            EXPECT_EQ(LiveObjects(), before);
        }
    }
}

// A node of an effect's tree is its effect's: asked to move to another scene on its own, or
// hanging under another effect's node when that effect is moved, it is not listed by the scene
// it would go to, so whichever goes first (the effect, its scene, the other scene) frees it
// once and no scene keeps it after. The effect and the node answer as before the move.
TEST(TakenOutOfTrees, AnEffectsNodeGoesOnlyWithItsEffect) {
    struct Way {
        const char* name;
        bool hung;  // the node hangs under a node of another effect; that effect is moved
    };
    const Way ways[] = {{"the node moved", false}, {"the effect it hangs under moved", true}};
    enum class First { Effect, Source, Target };
    for (const Way& way : ways) {
        for (const bool toMap : {true, false}) {
            for (const First first : {First::Effect, First::Source, First::Target}) {
                SCOPED_TRACE(std::string(way.name) + (toMap ? ", to a map" : ", to a 3D scene") + ", first gone: " +
                             (first == First::Effect ? "the effect" : first == First::Source ? "its scene" : "the other scene"));
                WorldFixture fx;
                test::UseHostObjects(fx);
                const std::size_t before = LiveObjects();
                world::IScene* scene = test::NewSceneWithCamera();
                ASSERT_TRUE(World::Instance().SetActiveScene(scene));
                world::IScene* other =
                    toMap ? World::Instance().CreateScene("town.scn2", 0, 0, 0) : test::NewSceneWithCamera();
                ASSERT_NE(other, nullptr);
                world::IFxBase* effect = scene->CreateFx("fx/pair.emf", 0, false, nullptr, 1);
                ASSERT_NE(effect, nullptr) << fx.capture.Joined();
                ASSERT_EQ(effect->GetChildCount(), 2);
                effect->SetPlaying(true);
                world::IFxBase* node = effect->GetChild(0);
                world::IFxBase* carrier = nullptr;
                if (way.hung) {
                    carrier = scene->CreateFx("fx/pair.emf", 0, false, nullptr, 1);
                    ASSERT_NE(carrier, nullptr);
                    ASSERT_EQ(carrier->GetChildCount(), 2);
                    ASSERT_TRUE(carrier->GetChild(1)->GetSpaceObject(0)->AddChild(node->GetSpaceObject(0), false));
                }
                test::WorldFrames(1);
                scene->MoveObjectToScene(way.hung ? carrier->GetVisibleObject() : node->GetVisibleObject(), other);
                EXPECT_EQ(effect->GetChildCount(), 2);
                EXPECT_EQ(effect->GetChild(0), node);
                test::WorldFrames(2);
                other->Update();
                other->Render();
                switch (first) {
                    case First::Effect:
                        EXPECT_TRUE(scene->ReleaseObject(effect->GetSpaceObject(0), true));
                        test::WorldFrames(1);
                        other->Update();
                        other->Render();
                        World::Instance().DestroyScene(other);
                        World::Instance().DestroyScene(scene);
                        break;
                    case First::Source:
                        World::Instance().DestroyScene(scene);
                        other->Update();
                        other->Render();
                        World::Instance().DestroyScene(other);
                        break;
                    case First::Target:
                        World::Instance().DestroyScene(other);
                        test::WorldFrames(1);
                        World::Instance().DestroyScene(scene);
                        break;
                }
                EXPECT_EQ(LiveObjects(), before);
            }
        }
    }
}

// A scene destroys only what it holds: an object of another scene handed to its DestroyObject
// (a model loaded or still loading, an effect loaded or still to be built, a node of an
// effect's tree or one detached on its own, a light, a camera, primitives, lines) stays where it is, listed and drawn by its own scene, which
// frees it at its end. Its own scene destroys it as before.
TEST(TakenOutOfTrees, AnotherScenesDestroyLeavesTheObjectWhereItIs) {
    struct Made {
        const char* name;
        std::function<world::ISpaceObject*(world::IScene*)> make;
        bool freedAtOnce = true;  // a light its scene destroys is switched off, freed at its end
    };
    const Made made[] = {
        {"a model", [](world::IScene* s) { return s->CreateModel("hero.mom", 0, 0, nullptr)->GetSpaceObject(0); }},
        {"a model still loading", [](world::IScene* s) { return s->CreateModel("hero.mom", 0, 1, nullptr)->GetSpaceObject(0); }},
        {"an effect", [](world::IScene* s) { return s->CreateFx("fx/pair.emf", 0, false, nullptr, 1)->GetSpaceObject(0); }},
        {"an effect still to be built",
         [](world::IScene* s) { return s->CreateFx("fx/pair.emf", 0, true, nullptr, 1)->GetSpaceObject(0); }},
        {"a node of an effect",
         [](world::IScene* s) { return s->CreateFx("fx/pair.emf", 0, false, nullptr, 1)->GetChild(1)->GetSpaceObject(0); }},
        {"a node detached on its own",
         [](world::IScene* s) {
             world::IFxBase* e = s->CreateFx("fx/pair.emf", 0, false, nullptr, 1);
             world::IFxBase* node = e->GetChild(0);
             e->DetachChild(0, true);
             return node->GetSpaceObject(0);
         }},
        {"a light", [](world::IScene* s) { return world::LightInterface(s->CreateLight(1))->GetSpaceObject(); }, false},
        {"a camera", [](world::IScene* s) { return world::CameraInterface(s->CreateCamera(false))->GetSpaceObject(); }},
        {"primitives", [](world::IScene* s) { return world::PrimObjectInterface(s->CreatePrimObject(0, 0x2, false))->GetSpaceObject(); }},
        {"lines", [](world::IScene* s) { return world::SpaceObjectInterface(s->CreateSpaceLines(0, false, 0)->GetSpaceObject()); }},
    };
    for (const Made& m : made) {
        for (const bool ownDestroysAfter : {false, true}) {
            SCOPED_TRACE(std::string(m.name) + (ownDestroysAfter ? ", then its own scene destroys it" : ""));
            WorldFixture fx;
            test::UseHostObjects(fx);
            const std::size_t before = LiveObjects();
            world::IScene* own = test::NewSceneWithCamera();
            ASSERT_TRUE(World::Instance().SetActiveScene(own));
            world::IScene* other = test::NewSceneWithCamera();
            world::ISpaceObject* object = m.make(own);
            ASSERT_NE(object, nullptr);
            const std::size_t live = LiveObjects();
            other->DestroyObject(object);
            EXPECT_EQ(LiveObjects(), live);
            test::WorldFrames(2);
            other->Update();
            other->Render();
            if (ownDestroysAfter) {
                own->DestroyObject(object);
                if (m.freedAtOnce) {
                    EXPECT_LT(LiveObjects(), live);
                }
                test::WorldFrames(1);
            }
            World::Instance().DestroyScene(other);
            test::WorldFrames(1);
            World::Instance().DestroyScene(own);
            EXPECT_EQ(LiveObjects(), before);
        }
    }
}

}  // namespace
