// A scene may show and name objects of another scene: a 2D map shows a model of a 3D scene,
// one scene names a model of another and picks by that name. Driven as a host drives them
// (real scenes of the module, real frames, files by name): while the object lives the
// registration holds, and whatever way its own scene lets it go, nothing of it is read again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/AsyncLoader.h"
#include "platform/host/IDecal.h"
#include "platform/host/RecordingRenderer.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/Light.h"
#include "world/core/math/Geometry.h"
#include "world/fx/OrthoLabel.h"
#include "world/scene/DecalMgr.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SceneBase.h"
#include "world/scene/World.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

struct Host {
    explicit Host(WorldFixture& fx) {
        test::UseHostObjects(fx);
        owner = NewScene();
        holder = NewScene();
    }
    static world::IScene* NewScene() { return test::NewSceneWithCamera(); }
    // A model of the owner, while the holder is the scene the frames draw.
    world::IModel* OwnersModelHolderShown() {
        EXPECT_TRUE(World::Instance().SetActiveScene(holder));
        return owner->CreateModel("hero.mom", 0, 0, nullptr);
    }
    static void Frames(int n) { test::WorldFrames(n); }
    // The scene the object belongs to, and a second 3D scene that names it.
    world::IScene* owner = nullptr;
    world::IScene* holder = nullptr;
    world::IPicture* picture = nullptr;
};

// Every way the object's own scene lets it go; true when that scene is gone.
struct Way {
    const char* name;
    std::function<bool(Host&, world::IModel*)> leave;
};

const Way kWays[] = {
    {"release",
     [](Host& h, world::IModel* m) {
         EXPECT_TRUE(h.owner->ReleaseObject(m->GetSpaceObject(0), true));
         return false;
     }},
    {"release by id",
     [](Host& h, world::IModel* m) {
         EXPECT_TRUE(h.owner->ReleaseObjectById(m->GetSpaceObject(0)->GetId(), true));
         return false;
     }},
    {"destroy", [](Host& h, world::IModel* m) { h.owner->DestroyObject(m->GetSpaceObject(0)); return false; }},
    {"clear", [](Host& h, world::IModel*) { h.owner->Clear(); return false; }},
    {"destroy scene", [](Host& h, world::IModel*) { World::Instance().DestroyScene(h.owner); return true; }},
    {"moved to a third scene and released there",
     [](Host& h, world::IModel* m) {
         world::IScene* third = Host::NewScene();
         h.owner->MoveObjectToScene(m->GetVisibleObject(), third);
         EXPECT_EQ(third->GetModelCount(), 1);
         EXPECT_TRUE(third->ReleaseObject(m->GetSpaceObject(0), true));
         return false;
     }},
};

// For each way out: a fresh host whose holder scene draws the frames, with a model of the
// owner scene for `body` to register in the holder and let go by the way.
void ForEachWayOfAShownModel(const std::function<void(Host&, const Way&, world::IModel*)>& body) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        WorldFixture fx;
        Host h(fx);
        world::IModel* model = h.OwnersModelHolderShown();
        ASSERT_NE(model, nullptr);
        body(h, way, model);
    }
}

// A 2D map shows a 3D scene's model while the map draws its frames; the 3D scene lets the
// model go; the map's next frames and the host's own questions to the picture see nothing.
TEST(SceneOtherScenesObjects, AMapsPictureLetsGoOfAnotherScenesModel) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        WorldFixture fx;
        Host h(fx);
        world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(World::Instance().SetActiveScene(map));
        world::IModel* model = h.owner->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_NE(model, nullptr);
        world::IPicture* picture = map->CreatePicture3D(model->GetVisibleObject());
        ASSERT_NE(picture, nullptr);
        Host::Frames(2);
        EXPECT_EQ(picture->GetAttachedModel(), model);
        way.leave(h, model);
        Host::Frames(2);
        EXPECT_EQ(picture->GetAttachedModel(), nullptr);
        EXPECT_EQ(picture->GetAttachedSpaceObject(), nullptr);
        map->ReleasePicture(picture, true);
        Host::Frames(1);
    }
}

// One scene names a model of another and picks by that name; once the model's own scene lets
// it go the name counts nothing and the pick finds nothing.
TEST(SceneOtherScenesObjects, ANameInAnotherSceneGoesWithTheObject) {
    const Ray through{Vec3{0.0f, 0.0f, -50.0f}, Vec3{0.0f, 0.0f, 100.0f}};
    ForEachWayOfAShownModel([&](Host& h, const Way& way, world::IModel* model) {
        model->SetVertexColorEnabled(true);
        EXPECT_EQ(h.holder->AddNamedObject(model->GetVisibleObject(), "door"), 1);
        Host::Frames(1);
        float t = 1.0f;
        EXPECT_EQ(h.holder->PickModelByRay(through, &t, 0, "door"), model);
        EXPECT_EQ(h.holder->CountNamedObjects("door"), 1);
        way.leave(h, model);
        Host::Frames(1);
        EXPECT_EQ(h.holder->CountNamedObjects("door"), 0);
        world::IModel* named[2] = {};
        EXPECT_EQ(h.holder->GetNamedModels(named, "door"), 0);
        t = 1.0f;
        EXPECT_EQ(h.holder->PickModelByRay(through, &t, 0, "door"), nullptr);
        // The name takes new objects again.
        world::IModel* next = h.holder->CreateModel("hero.mom", 0, 0, nullptr);
        EXPECT_EQ(h.holder->AddNamedObject(next->GetVisibleObject(), "door"), 1);
    });
}

// One scene pins a screen label to a model of another; the label pass of its frames reads the
// model's socket while it lives, and drops the label once the model's own scene lets it go.
TEST(SceneOtherScenesObjects, AScreenLabelOnAnotherScenesModelGoesWithIt) {
    ForEachWayOfAShownModel([](Host& h, const Way& way, world::IModel* model) {
        auto* holder = static_cast<world::SceneBase*>(h.holder);
        holder->AddLabel("window", model, "top");
        Host::Frames(1);
        EXPECT_EQ(holder->Labels().Labels().size(), 1u);
        way.leave(h, model);
        Host::Frames(2);
        EXPECT_EQ(holder->Labels().Labels().size(), 0u);
    });
}

// One scene aims a decal at a model of another; once that scene lets the model go, the decal
// lies on nothing (as for a model of its own scene), whatever is made after it.
TEST(SceneOtherScenesObjects, ADecalAimedAtAnotherScenesModelLiesOnNothingOnceItGoes) {
    ForEachWayOfAShownModel([](Host& h, const Way& way, world::IModel* model) {
        auto* holder = static_cast<world::Scene3D*>(h.holder);
        render::DecalDescription decal;
        decal.texture = "d.dds";
        decal.size = 1.0f;
        ASSERT_NE(holder->AddDecal(&decal, model), nullptr);
        Host::Frames(1);
        way.leave(h, model);
        Host::Frames(2);
        int aimed = 0;
        for (const world::DecalMgr::Record& r : holder->Decals()->Records()) aimed += r.target ? 1 : 0;
        EXPECT_EQ(aimed, 0);
    });
}

// A model's plane shadow is lit by a light of its scene; the model moves to another scene,
// whose frames draw it, and the first scene ends: the shadow keeps no light of a scene gone.
TEST(SceneOtherScenesObjects, AMovedModelsPlaneShadowKeepsNoLightOfTheSceneItLeft) {
    WorldFixture fx;
    Host h(fx);
    ASSERT_TRUE(World::Instance().SetActiveScene(h.holder));
    world::IModel* model = h.owner->CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_NE(model, nullptr);
    world::Light* light = h.owner->CreateLight(1);
    ASSERT_NE(light, nullptr);
    const float ground[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const int buffers = fx.host().renderer.LiveSkinBuffers();
    ASSERT_TRUE(model->CreatePlaneShadow(ground, light, 1));
    EXPECT_TRUE(model->SetShadowLightAlpha(0, 128));
    h.owner->MoveObjectToScene(model->GetVisibleObject(), h.holder);
    ASSERT_EQ(h.holder->GetModelCount(), 1);
    World::Instance().DestroyScene(h.owner);
    Host::Frames(2);
    EXPECT_FALSE(model->SetShadowLightAlpha(0, 128));
    EXPECT_EQ(fx.host().renderer.LiveSkinBuffers(), buffers);
    // A light of its new scene lights it again.
    world::Light* next = h.holder->CreateLight(1);
    EXPECT_TRUE(model->CreatePlaneShadow(ground, next, 1));
    EXPECT_TRUE(model->SetShadowLightAlpha(0, 128));
    Host::Frames(1);
}

// What another scene registers of an object, and whether that registration reads the object
// now (null when it reads nothing, or holds nothing any more).
struct Registration {
    const char* name;
    std::function<bool(Host&, world::IScene* map, world::IModel*)> add;
    std::function<world::ISpaceObject*(Host&)> reads;
    // Whether the registration is still kept (a link awaiting its object, or reading it), where
    // the host can tell.
    std::function<bool(Host&)> kept;
};

const Registration kRegistrations[] = {
    {"name",
     [](Host& h, world::IScene*, world::IModel* m) { return h.holder->AddNamedObject(m->GetVisibleObject(), "door") == 1; },
     [](Host& h) -> world::ISpaceObject* {
         world::IModel* found[2] = {};
         return h.holder->GetNamedModels(found, "door") == 1 ? found[0]->GetSpaceObject(0) : nullptr;
     },
     nullptr},
    {"picture",
     [](Host& h, world::IScene* map, world::IModel* m) {
         h.picture = map->CreatePicture3D(m->GetVisibleObject());
         return h.picture != nullptr;
     },
     [](Host& h) { return h.picture->GetAttachedSpaceObject(); }, nullptr},
    {"label",
     [](Host& h, world::IScene*, world::IModel* m) {
         h.holder->AddLabel("tag", m, "");
         return static_cast<world::SceneBase*>(h.holder)->Labels().Labels().size() == 1;
     },
     [](Host& h) -> world::ISpaceObject* {
         auto& labels = static_cast<world::SceneBase*>(h.holder)->Labels().Labels();
         return labels.size() == 1 ? labels[0]->link.Get() : nullptr;
     },
     [](Host& h) { return static_cast<world::SceneBase*>(h.holder)->Labels().Labels().size() == 1; }},
    {"decal",
     [](Host& h, world::IScene*, world::IModel* m) {
         render::DecalDescription decal;
         decal.texture = "d.dds";
         decal.size = 1.0f;
         return h.holder->AddDecal(&decal, m) != nullptr;
     },
     [](Host& h) -> world::ISpaceObject* {
         auto records = static_cast<world::Scene3D*>(h.holder)->Decals()->Records();
         return records.size() == 1 ? records[0].targetLink.Get() : nullptr;
     },
     [](Host& h) {
         const auto& records = static_cast<world::Scene3D*>(h.holder)->Decals()->Records();
         return records.size() == 1 && !records[0].targetGone;
     }},
};

// The end of a registration's run: with `placed`, the load runs and the registration reads the
// object; then the object is released, and the registration reads nothing and is no longer
// kept.
void PlaceOrNotThenRelease(WorldFixture& fx, Host& h, const Registration& r, world::IModel* model, bool placed) {
    if (placed) {
        fx.host().loader->Drain();
        ASSERT_EQ(h.owner->GetLoadingModelCount(), 0);
        EXPECT_EQ(r.reads(h), model->GetSpaceObject(0));
        Host::Frames(1);
    }
    EXPECT_TRUE(h.owner->ReleaseObject(model->GetSpaceObject(0), true));
    fx.host().loader->Drain();
    Host::Frames(1);
    EXPECT_EQ(r.reads(h), nullptr);
    if (r.kept) {
        EXPECT_FALSE(r.kept(h));
    }
}

// Another scene's object asked for asynchronously is registered by name, by a 2D map's
// picture, by a label and by a decal right after it is asked for, before its load has run: it
// is a node of its scene from that call, so the registration reads it at once, and still after
// its load; when the object goes before its load, the registration lets it go and reads nothing.
TEST(SceneOtherScenesObjects, AnotherScenesObjectStillLoadingIsRegisteredAndReadAtOnce) {
    for (const Registration& r : kRegistrations) {
        for (const bool placed : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (placed ? " placed" : " released first"));
            WorldFixture fx;
            Host h(fx);
            world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
            ASSERT_NE(map, nullptr);
            // The holder draws the frames: its labels and decals look at their objects there.
            ASSERT_TRUE(World::Instance().SetActiveScene(h.holder));
            world::IModel* model = h.owner->CreateModel("hero.mom", 0, 1, nullptr);
            ASSERT_NE(model, nullptr);
            ASSERT_EQ(h.owner->GetLoadingModelCount(), 1);
            fx.capture.Clear();
            ASSERT_TRUE(r.add(h, map, model)) << fx.capture.Joined();
            EXPECT_FALSE(fx.capture.Contains("not registered")) << fx.capture.Joined();
            EXPECT_EQ(r.reads(h), model->GetSpaceObject(0));
            Host::Frames(1);
            if (r.kept) {
                EXPECT_TRUE(r.kept(h));
            }
            PlaceOrNotThenRelease(fx, h, r, model, placed);
        }
    }
}

// The same registrations made by the object's own scene (a 2D map's own model for the
// picture) right after the object is asked for, before its load has run: each is accepted and
// reads the object once it is placed; whether the object goes before or after its placement,
// the registration lets it go and reads nothing.
TEST(SceneOtherScenesObjects, TheOwnScenesObjectStillLoadingIsRegisteredAndLetGoWithIt) {
    for (const Registration& r : kRegistrations) {
        for (const bool placed : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (placed ? " placed" : " released first"));
            WorldFixture fx;
            Host h(fx);
            world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
            ASSERT_NE(map, nullptr);
            if (std::string(r.name) == "picture") h.holder = map;
            h.owner = h.holder;
            ASSERT_TRUE(World::Instance().SetActiveScene(h.holder));
            world::IModel* model = h.owner->CreateModel("hero.mom", 0, 1, nullptr);
            ASSERT_NE(model, nullptr);
            ASSERT_EQ(h.owner->GetLoadingModelCount(), 1);
            fx.capture.Clear();
            ASSERT_TRUE(r.add(h, map, model)) << fx.capture.Joined();
            Host::Frames(1);
            PlaceOrNotThenRelease(fx, h, r, model, placed);
        }
    }
}

}  // namespace
