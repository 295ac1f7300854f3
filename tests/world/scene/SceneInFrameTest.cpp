// A host object driven by the frame (a tick object) that changes the world from inside that
// frame: destroys its own scene, clears it, activates another, releases what it drew. The
// frames are the host's: World::Update, then World::Render.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;
using quor::test::WorldFixture;

// Two real 3D scenes with a camera and a loaded model each; the first is active and holds the
// tick.
struct TwoScenes {
    explicit TwoScenes(WorldFixture& fx) {
        test::AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
        world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D,
                                                    []() -> world::SceneBase* { return new world::Scene3D; });
        for (world::IScene*& s : scenes) {
            s = World::Instance().CreateScene(nullptr, 0, 0, 0);
            s->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
            s->CreateModel("hero.mom", 0, 0, nullptr);
        }
        scenes[0]->AddTickObject(&tick);
        EXPECT_TRUE(World::Instance().SetActiveScene(scenes[0]));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            World::Instance().Update();
            World::Instance().Render();
        }
    }
    bool Registered(world::IScene* scene) const { return world::SceneRegistry::Instance().Contains(scene); }

    world::IScene* scenes[2] = {};
    test::FrameTick tick;
};

enum class Phase { kUpdate, kRender };

TEST(SceneInFrame, TheSceneIsDestroyedWhenItsOwnFrameEnds) {
    for (Phase phase : {Phase::kUpdate, Phase::kRender}) {
        SCOPED_TRACE(phase == Phase::kUpdate ? "update" : "render");
        WorldFixture fx;
        TwoScenes s(fx);
        world::IScene* own = s.scenes[0];
        int countInside = -1;
        bool activeInside = true;
        auto destroy = [&] {
            World::Instance().DestroyScene(own);
            // Gone for the host at once: counted no more, never active again.
            countInside = World::Instance().GetSceneCount();
            activeInside = World::Instance().GetCurrentScene() == own || World::Instance().SetActiveScene(own);
        };
        (phase == Phase::kUpdate ? s.tick.onUpdate : s.tick.onRender) = destroy;
        s.Frames(3);
        EXPECT_EQ(countInside, 1);
        EXPECT_FALSE(activeInside);
        EXPECT_FALSE(s.Registered(own));
        EXPECT_EQ(World::Instance().GetCurrentScene(), nullptr);
        EXPECT_EQ(World::Instance().GetSceneCount(), 1);
        EXPECT_TRUE(fx.capture.Contains("delete scene")) << fx.capture.Joined();
        // The other scene goes on.
        ASSERT_TRUE(World::Instance().SetActiveScene(s.scenes[1]));
        s.Frames(2);
        EXPECT_EQ(s.scenes[1]->GetModelCount(), 1);
    }
}

// What else a tick may do from inside the frame: each leaves the world as it would between
// frames, and the frames after it run on.
TEST(SceneInFrame, ClearActivateAndReleaseFromInsideTheFrame) {
    struct Case {
        const char* name;
        std::function<void(TwoScenes&)> act;
        std::function<void(TwoScenes&)> check;
    };
    const Case cases[] = {
        {"clear", [](TwoScenes& s) { s.scenes[0]->Clear(); },
         [](TwoScenes& s) {
             EXPECT_EQ(s.scenes[0]->GetModelCount(), 0);
             EXPECT_EQ(s.scenes[0]->GetActiveCamera(), nullptr);
             EXPECT_EQ(World::Instance().GetCurrentScene(), s.scenes[0]);
         }},
        {"activate another", [](TwoScenes& s) { EXPECT_TRUE(World::Instance().SetActiveScene(s.scenes[1])); },
         [](TwoScenes& s) {
             EXPECT_EQ(World::Instance().GetCurrentScene(), s.scenes[1]);
             EXPECT_FALSE(s.scenes[0]->IsActive());
             EXPECT_TRUE(s.scenes[1]->IsActive());
         }},
        {"activate none", [](TwoScenes&) { EXPECT_TRUE(World::Instance().SetActiveScene(nullptr)); },
         [](TwoScenes& s) {
             EXPECT_EQ(World::Instance().GetCurrentScene(), nullptr);
             EXPECT_FALSE(s.scenes[0]->IsActive());
         }},
        {"release the model",
         [](TwoScenes& s) {
             EXPECT_TRUE(s.scenes[0]->ReleaseObject(s.scenes[0]->GetModel(0)->GetSpaceObject(0), true));
         },
         [](TwoScenes& s) { EXPECT_EQ(s.scenes[0]->GetModelCount(), 0); }},
        {"release the camera",
         [](TwoScenes& s) { EXPECT_TRUE(s.scenes[0]->ReleaseObject(s.scenes[0]->GetActiveCamera(), true)); },
         [](TwoScenes& s) { EXPECT_EQ(s.scenes[0]->GetActiveCamera(), nullptr); }},
        {"activate another, destroy its own",
         [](TwoScenes& s) {
             EXPECT_TRUE(World::Instance().SetActiveScene(s.scenes[1]));
             World::Instance().DestroyScene(s.scenes[0]);
         },
         [](TwoScenes& s) {
             EXPECT_FALSE(s.Registered(s.scenes[0]));
             EXPECT_EQ(World::Instance().GetCurrentScene(), s.scenes[1]);
         }},
    };
    for (const Case& c : cases) {
        for (Phase phase : {Phase::kUpdate, Phase::kRender}) {
            SCOPED_TRACE(std::string(c.name) + (phase == Phase::kUpdate ? " in update" : " in render"));
            WorldFixture fx;
            TwoScenes s(fx);
            (phase == Phase::kUpdate ? s.tick.onUpdate : s.tick.onRender) = [&] { c.act(s); };
            s.Frames(3);
            c.check(s);
        }
    }
}

// Two scenes each activate the other from inside their own frames, in turn: a frame holds its
// scene's objects, so a switch that took the other scene's as well would take the two in both
// orders (the race check's lock-order report). Each scene is told its state when the frame
// that switched ends.
TEST(SceneInFrameThread, ScenesActivateEachOtherFromInsideTheirFrames) {
    for (Phase phase : {Phase::kUpdate, Phase::kRender}) {
        SCOPED_TRACE(phase == Phase::kUpdate ? "update" : "render");
        WorldFixture fx;
        TwoScenes s(fx);
        test::FrameTick other;
        s.scenes[1]->AddTickObject(&other);
        for (int round = 0; round < 2; ++round) {
            for (int from = 0; from < 2; ++from) {
                test::FrameTick& tick = from == 0 ? s.tick : other;
                world::IScene* next = s.scenes[1 - from];
                bool switched = false;
                (phase == Phase::kUpdate ? tick.onUpdate : tick.onRender) = [&] {
                    switched = World::Instance().SetActiveScene(next);
                };
                s.Frames(1);
                EXPECT_TRUE(switched);
                EXPECT_EQ(World::Instance().GetCurrentScene(), next);
                EXPECT_TRUE(next->IsActive());
                EXPECT_FALSE(s.scenes[from]->IsActive());
            }
        }
    }
}

// A tick that shuts the world down from inside the frame: the shutdown runs when the frame
// ends (the frame still draws with the scenes and shared objects), then no scene is left and
// the world starts again.
TEST(SceneInFrame, WorldShutdownRunsWhenTheFrameEnds) {
    for (Phase phase : {Phase::kUpdate, Phase::kRender}) {
        SCOPED_TRACE(phase == Phase::kUpdate ? "update" : "render");
        WorldFixture fx;
        TwoScenes s(fx);
        bool upInside = false;
        int scenesInside = -1;
        (phase == Phase::kUpdate ? s.tick.onUpdate : s.tick.onRender) = [&] {
            World::Instance().Shutdown();
            upInside = World::Instance().IsInitialized();
            scenesInside = World::Instance().GetSceneCount();
        };
        s.Frames(2);
        EXPECT_TRUE(upInside);
        EXPECT_EQ(scenesInside, 2);
        EXPECT_FALSE(World::Instance().IsInitialized());
        EXPECT_EQ(World::Instance().GetSceneCount(), 0);
        EXPECT_EQ(World::Instance().GetCurrentScene(), nullptr);
        World::Instance().Initialize(60);
        world::IScene* again = World::Instance().CreateScene(nullptr, 0, 0, 0);
        again->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
        again->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_TRUE(World::Instance().SetActiveScene(again));
        s.Frames(2);
        EXPECT_EQ(again->GetModelCount(), 1);
    }
}

}  // namespace

