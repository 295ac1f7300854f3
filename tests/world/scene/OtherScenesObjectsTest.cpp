// A scene may show and name objects of another scene: a 2D map shows a model of a 3D scene,
// one scene names a model of another and picks by that name. Driven as a host drives them
// (real scenes of the module, real frames, files by name): while the object lives the
// registration holds, and whatever way its own scene lets it go, nothing of it is read again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/IDecal.h"
#include "platform/host/RecordingRenderer.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/Light.h"
#include "world/core/math/Geometry.h"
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

// An object of another scene that is not placed yet (its load is queued) has nothing to be
// found by: it is refused, with a warning, and registered by no scene.
TEST(SceneOtherScenesObjects, AnotherScenesObjectStillLoadingIsRefused) {
    WorldFixture fx;
    Host h(fx);
    world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
    ASSERT_NE(map, nullptr);
    world::IModel* model = h.owner->CreateModel("hero.mom", 0, 1, nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(h.owner->GetLoadingModelCount(), 1);
    fx.capture.Clear();
    EXPECT_EQ(h.holder->AddNamedObject(model->GetVisibleObject(), "door"), 0);
    EXPECT_EQ(h.holder->CountNamedObjects("door"), 0);
    EXPECT_EQ(map->CreatePicture3D(model->GetVisibleObject()), nullptr);
    EXPECT_TRUE(fx.capture.Contains("is not placed yet")) << fx.capture.Joined();
    // Its own scene registers it as before.
    EXPECT_EQ(h.owner->AddNamedObject(model->GetVisibleObject(), "door"), 1);
    EXPECT_TRUE(h.owner->ReleaseObject(model->GetSpaceObject(0), true));
    EXPECT_EQ(h.owner->CountNamedObjects("door"), 0);
}

}  // namespace
