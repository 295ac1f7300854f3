// Effects and models created asynchronously and let go by the host at every point of their
// loads: queued, run but not yet checked by the loader, done; and scenes destroyed or cleared
// with such loads outstanding. A host loader of the test's own reaches each point on purpose;
// the reference loader on its threads reaches them at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/AsyncLoader.h"
#include "tests/support/TestWatchdog.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/PumpingLoader.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/SpaceObject.h"
#include "world/core/TransformStore.h"
#include "world/scene/SceneBase.h"

namespace {

using namespace quor;
using namespace quor::test;

// The module's own scenes and the host's object files, loaded through the given host loader
// (null: the reference loader with that many threads).
struct HostWorld {
    explicit HostWorld(common::IAsyncLoader* loader, int threads = 0) : fx(threads, true, loader) {
        UseHostObjects(fx);
    }
    world::IScene* NewScene() { return World::Instance().CreateScene(nullptr, 0, 0, 0); }
    WorldFixture fx;
};

// An object of either kind made by an asynchronous create, as the host sees it.
world::ISpaceObject* CreateAsync(world::IScene* scene, bool effect) {
    if (effect) return scene->CreateFx("fx/pair.emf", 0, true, nullptr, 1)->GetSpaceObject(0);
    return scene->CreateModel("hero.mom", 0, 1, nullptr)->GetSpaceObject(0);
}

// Everything of the kind the scene holds: listed, or still waiting for its load.
std::vector<world::ISpaceObject*> Held(world::IScene* scene, bool effect) {
    std::vector<world::ISpaceObject*> held;
    if (effect) {
        std::vector<world::IFxBase*> listed;
        scene->GetAllFx(listed);
        for (world::IFxBase* e : listed) held.push_back(e->GetSpaceObject(0));
    } else {
        std::vector<world::IModel*> listed;
        scene->GetAllModels(listed);
        for (int i = 0; i < scene->GetLoadingModelCount(); ++i) listed.push_back(scene->GetLoadingModel(unsigned(i)));
        for (world::IModel* m : listed) held.push_back(m->GetSpaceObject(0));
    }
    return held;
}

// Released after 0 pumps (queued), 1 pump (run, not yet checked) and 2 pumps (done): the
// release succeeds, the object never joins the scene, the loader keeps nothing of it.
TEST(AsyncEffects, ReleasedAtEveryPointOfItsLoad) {
    for (const bool effect : {true, false}) {
        for (const int pumps : {0, 1, 2}) {
            SCOPED_TRACE(std::string(effect ? "effect" : "model") + " after " + std::to_string(pumps) + " pumps");
            PumpingLoader loader;
            HostWorld w(&loader);
            world::IScene* scene = w.NewScene();
            world::ISpaceObject* kept = CreateAsync(scene, effect);
            world::ISpaceObject* released = CreateAsync(scene, effect);
            for (int i = 0; i < pumps; ++i) loader.Pump();
            EXPECT_TRUE(scene->ReleaseObject(released, true));
            loader.PumpAll();
            EXPECT_EQ(Held(scene, effect), std::vector<world::ISpaceObject*>{kept});
            EXPECT_EQ(loader.Queued() + loader.WaitingForCheck(), 0);
        }
    }
}

// Every door through which a host lets go of an object made asynchronously, at every point of
// its load (queued, run but not yet checked, done), beside loads of models the scene keeps: the
// loader keeps nothing of it, and once the scene is destroyed nothing of the scene is left and
// nothing freed is touched. An effect's own Release only cancels its load: the effect stays
// the scene's until the scene goes.
TEST(AsyncEffects, EveryWayOfLettingGoOfALoadingObject) {
    enum class Door { kReleaseObject, kReleaseObjectById, kDestroyObject, kFxRelease, kClear, kDestroyScene };
    const std::pair<Door, const char*> doors[] = {
        {Door::kReleaseObject, "ReleaseObject"}, {Door::kReleaseObjectById, "ReleaseObjectById"},
        {Door::kDestroyObject, "DestroyObject"}, {Door::kFxRelease, "the effect's Release"},
        {Door::kClear, "Clear"},                 {Door::kDestroyScene, "DestroyScene"}};
    for (const auto& [door, name] : doors) {
        for (const bool effect : {true, false}) {
            if (door == Door::kFxRelease && !effect) continue;
            for (const int pumps : {0, 1, 2}) {
                SCOPED_TRACE(std::string(name) + " on an " + (effect ? "effect" : "model") + " after " +
                             std::to_string(pumps) + " pumps");
                PumpingLoader loader;
                HostWorld w(&loader);
                const std::size_t before = world::TransformStore::Instance().LiveBlocks();
                world::IScene* scene = w.NewScene();
                for (int i = 0; i < 3; ++i) CreateAsync(scene, false);
                world::ISpaceObject* object = CreateAsync(scene, effect);
                for (int i = 0; i < pumps; ++i) loader.Pump();
                bool destroyed = false;
                switch (door) {
                    case Door::kReleaseObject: EXPECT_TRUE(scene->ReleaseObject(object, true)); break;
                    case Door::kReleaseObjectById: scene->ReleaseObjectById(object->GetId(), true); break;
                    case Door::kDestroyObject: scene->DestroyObject(object); break;
                    case Door::kFxRelease: World::Instance().AsFxBase(object)->Release(); break;
                    case Door::kClear: scene->Clear(); break;
                    case Door::kDestroyScene:
                        World::Instance().DestroyScene(scene);
                        destroyed = true;
                        break;
                }
                if (door == Door::kReleaseObject || door == Door::kDestroyObject || door == Door::kClear) {
                    const std::vector<world::ISpaceObject*> held = Held(scene, effect);
                    EXPECT_EQ(std::count(held.begin(), held.end(), object), 0);
                }
                loader.PumpAll();
                if (!destroyed) World::Instance().DestroyScene(scene);
                EXPECT_EQ(loader.Queued() + loader.WaitingForCheck(), 0);
                EXPECT_EQ(world::TransformStore::Instance().LiveBlocks(), before);
            }
        }
    }
}

// A model made asynchronously from an effect path: its record hands the path to the effect
// loader and the model ends as a failed load, listed for the host to release, so the record
// finishes instead of waiting on a model that never loads.
TEST(AsyncEffects, ModelOfAnEffectPathEndsAsAFailedLoad) {
    PumpingLoader loader;
    HostWorld w(&loader);
    world::IScene* scene = w.NewScene();
    world::IModel* model = scene->CreateModel("fx/pair.emf", 0, 1, nullptr);
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < 3; ++i) loader.Pump();
    EXPECT_EQ(loader.Queued() + loader.WaitingForCheck(), 0);
    EXPECT_EQ(model->IsLoading(), -1);
    std::vector<world::IModel*> listed;
    scene->GetAllModels(listed);
    EXPECT_EQ(listed, std::vector<world::IModel*>{model});
    EXPECT_EQ(scene->GetLoadingModelCount(), 0);
    EXPECT_TRUE(scene->ReleaseObject(model->GetSpaceObject(0), true));
}

// A scene destroyed or cleared with loads of both kinds queued and run-but-unchecked frees
// every object whose load it cancels and leaves the loader nothing of it. Every object placed
// in a scene holds a pooled transform block, which also keeps a leaked object reachable (out
// of LeakSanitizer's sight): the live blocks count the objects.
TEST(AsyncEffects, DestroyedOrClearedSceneFreesWhatWasLoading) {
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cleared");
        PumpingLoader loader;
        HostWorld w(&loader);
        const std::size_t before = world::TransformStore::Instance().LiveBlocks();
        world::IScene* scene = w.NewScene();
        const std::size_t empty = world::TransformStore::Instance().LiveBlocks();
        for (int i = 0; i < 6; ++i) {
            CreateAsync(scene, true);
            CreateAsync(scene, false);
        }
        loader.Pump(4);
        if (destroy) {
            World::Instance().DestroyScene(scene);
        } else {
            scene->Clear();
            EXPECT_TRUE(Held(scene, true).empty());
            EXPECT_TRUE(Held(scene, false).empty());
        }
        EXPECT_EQ(loader.Queued() + loader.WaitingForCheck(), 0);
        EXPECT_EQ(loader.Cancelled(), 12);
        EXPECT_EQ(world::TransformStore::Instance().LiveBlocks(), destroy ? before : empty);
    }
}

// The loader's threads run the loads while the host releases each object a little after
// making it: some are queued, some running, some just run.
TEST(AsyncEffectsThread, ReleasedWhileTheLoaderThreadsRunThem) {
    for (const bool effect : {true, false}) {
        SCOPED_TRACE(effect ? "effects" : "models");
        HostWorld w(nullptr, 2);
        world::IScene* scene = w.NewScene();
        std::mt19937 rng(7);
        for (int i = 0; i < 300; ++i) {
            world::ISpaceObject* object = CreateAsync(scene, effect);
            const int yields = std::uniform_int_distribution<int>(0, 40)(rng);
            for (int y = 0; y < yields; ++y) std::this_thread::yield();
            ASSERT_TRUE(scene->ReleaseObject(object, true)) << i;
        }
        w.fx.host().loader->WaitIdle();
        EXPECT_TRUE(Held(scene, effect).empty());
    }
}

// A 3D scene of the module's own with a camera, active, holding the test's tick object.
world::IScene* FramedScene(HostWorld& w, test::FrameTick& tick) {
    world::IScene* scene = w.NewScene();
    scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    scene->AddTickObject(&tick);
    return scene;
}

void Frame() {
    World::Instance().Update();
    World::Instance().Render();
}

// Whether the loader's thread runs a load within 5 s; then a little more time for that load to
// reach the scene's lock, which the caller holds. A load that has run already ends the wait.
bool WaitForTheRunningLoad(host::AsyncLoader& loader) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto waiting = [&] { return loader.Recycled() + loader.Cancelled() < loader.Submitted(); };
    while (loader.Running() == 0 && waiting() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    const bool running = loader.Running() == 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return running;
}

// A host tick object lets go of an object whose load is running on the loader's thread (or
// has just run: a load reads to one side and waits for no lock the frame holds), from inside
// the frame's drawing, by a release or a clear of the scene. Nothing waits for ever, the object
// is gone when the frame ends, and the scene goes on loading.
TEST(AsyncEffectsThread, LetGoFromInsideAFrameWhileItsLoadRuns) {
    SetTestTimeLimit(60);
    for (const bool effect : {true, false}) {
        for (const bool clear : {false, true}) {
            SCOPED_TRACE(std::string(effect ? "effect" : "model") + (clear ? ", cleared" : ", released"));
            HostWorld w(nullptr, 1);
            host::AsyncLoader& loader = *w.fx.host().loader;
            test::FrameTick tick;
            world::IScene* scene = FramedScene(w, tick);
            bool released = clear;
            tick.onRender = [&] {
                world::ISpaceObject* object = CreateAsync(scene, effect);
                WaitForTheRunningLoad(loader);
                if (clear)
                    scene->Clear();
                else
                    released = scene->ReleaseObject(object, true);
            };
            World::Instance().Update();
            World::Instance().Render();
            loader.WaitIdle();
            EXPECT_TRUE(released);
            EXPECT_TRUE(Held(scene, effect).empty());
            // The scene loads on.
            if (clear) scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
            world::ISpaceObject* next = CreateAsync(scene, effect);
            loader.WaitIdle();
            World::Instance().Update();
            World::Instance().Render();
            EXPECT_EQ(Held(scene, effect), std::vector<world::ISpaceObject*>{next});
        }
    }
}

// A model made asynchronously from an effect path, let go from inside a frame's drawing (by a
// release or a clear) while its load runs on the loader's thread: the load places the effect it
// loaded for the model under the scene's lock, which the frame holds, while the release waits
// for the load. The load gives up and frees that effect; nothing of either is left.
TEST(AsyncEffectsThread, ModelOfAnEffectPathLetGoFromInsideAFrameWhileItsLoadRuns) {
    SetTestTimeLimit(60);
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "released");
        HostWorld w(nullptr, 1);
        host::AsyncLoader& loader = *w.fx.host().loader;
        const std::size_t before = world::TransformStore::Instance().LiveBlocks();
        test::FrameTick tick;
        world::IScene* scene = FramedScene(w, tick);
        bool running = false;
        bool released = clear;
        tick.onRender = [&] {
            world::IModel* model = scene->CreateModel("fx/pair.emf", 0, 1, nullptr);
            running = WaitForTheRunningLoad(loader);
            if (clear)
                scene->Clear();
            else
                released = scene->ReleaseObject(model->GetSpaceObject(0), true);
        };
        World::Instance().Update();
        World::Instance().Render();
        loader.WaitIdle();
        World::Instance().Update();
        EXPECT_TRUE(running);
        EXPECT_TRUE(released);
        EXPECT_EQ(scene->GetModelCount() + scene->GetLoadingModelCount(), 0);
        EXPECT_EQ(scene->GetFxCount(), 0);
        World::Instance().DestroyScene(scene);
        EXPECT_EQ(world::TransformStore::Instance().LiveBlocks(), before);
    }
}

// As the pumping loader leaves it after 0, 1 and 2 pumps (queued, run but not yet checked,
// done), an object is let go by a tick object from inside the frame's update or its drawing:
// the release succeeds there, the object never joins the scene, the loader keeps nothing of it,
// and the object kept beside it is the only one counted.
TEST(AsyncEffects, ReleasedFromInsideAFrameAtEveryPointOfItsLoad) {
    for (const bool effect : {true, false}) {
        for (const int pumps : {0, 1, 2}) {
            for (const bool inRender : {false, true}) {
                SCOPED_TRACE(std::string(effect ? "effect" : "model") + " after " + std::to_string(pumps) +
                             " pumps, from the " + (inRender ? "drawing" : "update"));
                PumpingLoader loader;
                HostWorld w(&loader);
                test::FrameTick tick;
                world::IScene* scene = FramedScene(w, tick);
                world::ISpaceObject* kept = CreateAsync(scene, effect);
                world::ISpaceObject* released = CreateAsync(scene, effect);
                for (int i = 0; i < pumps; ++i) {
                    loader.Pump();
                    Frame();
                }
                bool answer = false;
                (inRender ? tick.onRender : tick.onUpdate) = [&] { answer = scene->ReleaseObject(released, true); };
                Frame();
                EXPECT_TRUE(answer);
                EXPECT_FALSE(loader.Holds(released));
                loader.PumpAll();
                Frame();
                EXPECT_EQ(Held(scene, effect), std::vector<world::ISpaceObject*>{kept});
                EXPECT_EQ(effect ? scene->GetFxCount() : scene->GetModelCount() + scene->GetLoadingModelCount(), 1);
            }
        }
    }
}

// Models made asynchronously on the loader's threads and let go at random points of their loads
// while the host's frames run: between frames, or by a tick object from inside the frame's
// update or its drawing. Some files are missing (the load fails and the model stays the
// host's). After every step the scene lists (loaded or loading) no model the host let go;
// once the loader is idle it lists exactly the models the host holds, each counted once; in the end a destroyed scene leaves no
// object behind (each placed object holds a pooled transform block, which would also keep a
// leaked one out of LeakSanitizer's sight).
TEST(AsyncEffectsThread, ModelsReleasedAtRandomPointsWhileFramesRun) {
    SetTestTimeLimit(120);
    for (const std::uint32_t seed : {21u, 22u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        HostWorld w(nullptr, 2);
        host::AsyncLoader& loader = *w.fx.host().loader;
        const std::size_t before = world::TransformStore::Instance().LiveBlocks();
        test::FrameTick tick;
        world::IScene* scene = FramedScene(w, tick);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        std::set<world::ISpaceObject*> held;
        auto present = [&] {
            // The loading list first: a model leaves it only after it is listed as loaded.
            std::set<world::ISpaceObject*> seen;
            for (int i = 0; i < scene->GetLoadingModelCount(); ++i)
                if (world::IModel* m = scene->GetLoadingModel(unsigned(i))) seen.insert(m->GetSpaceObject(0));
            std::vector<world::IModel*> listed;
            scene->GetAllModels(listed);
            for (world::IModel* m : listed) seen.insert(m->GetSpaceObject(0));
            return seen;
        };
        static const char* const files[] = {"hero.mom", "hero.mom", "body.mom", "missing.mom"};
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int op = pick(6);
            if (op < 3 || held.empty()) {
                world::IModel* m = scene->CreateModel(files[pick(4)], 0, 1, nullptr);
                ASSERT_NE(m, nullptr);
                held.insert(m->GetSpaceObject(0));
            } else {
                auto it = held.begin();
                std::advance(it, pick(int(held.size())));
                world::ISpaceObject* object = *it;
                held.erase(it);
                bool released = false;
                auto release = [&] { released = scene->ReleaseObject(object, true); };
                if (op == 3)
                    release();
                else
                    (op == 4 ? tick.onUpdate : tick.onRender) = release;
                Frame();
                tick.onUpdate = nullptr;
                tick.onRender = nullptr;
                ASSERT_TRUE(released);
            }
            for (int y = pick(40); y > 0; --y) std::this_thread::yield();
            Frame();
            // While loads run, a model moving from the loading list to the scene's may be missed
            // by the host's walk over the two lists by index, never one it let go.
            const std::set<world::ISpaceObject*> seen = present();
            ASSERT_TRUE(std::includes(held.begin(), held.end(), seen.begin(), seen.end()));
            ASSERT_LE(scene->GetModelCount(), int(held.size()));
            if (step % 25 == 24) {
                loader.WaitIdle();
                ASSERT_EQ(present(), held);
                ASSERT_EQ(scene->GetModelCount() + scene->GetLoadingModelCount(), int(held.size()));
                ASSERT_EQ(scene->GetLoadingModelCount(), 0);
            }
        }
        World::Instance().DestroyScene(scene);
        loader.WaitIdle();
        EXPECT_EQ(world::TransformStore::Instance().LiveBlocks(), before);
    }
}

// Another host thread is in the middle of a frame of its own (it holds the scene's objects)
// while the host asks for an object and clears the scene with its load running or run on the
// loader's thread: the ask and the clear wait for that frame, the clear for the load. The clear
// frees the object once.
TEST(AsyncEffectsThread, ClearedWhileAnotherThreadsFrameRuns) {
    SetTestTimeLimit(60);
    for (const bool effect : {true, false}) {
        SCOPED_TRACE(effect ? "effect" : "model");
        HostWorld w(nullptr, 1);
        host::AsyncLoader& loader = *w.fx.host().loader;
        world::IScene* scene = w.NewScene();
        const std::size_t empty = world::TransformStore::Instance().LiveBlocks();
        world::ObjectLock& objects = static_cast<world::SceneBase*>(scene)->GetObjectLock();
        std::atomic<bool> inFrame{false};
        std::thread frame([&] {
            objects.Enter();
            inFrame = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            objects.Leave();
        });
        while (!inFrame) std::this_thread::yield();
        CreateAsync(scene, effect);
        // A load reads to one side and takes no lock a frame holds: it may be done already.
        WaitForTheRunningLoad(loader);
        scene->Clear();
        frame.join();
        loader.WaitIdle();
        EXPECT_TRUE(Held(scene, effect).empty());
        scene->Update();
        EXPECT_EQ(world::TransformStore::Instance().LiveBlocks(), empty);
    }
}

}  // namespace
