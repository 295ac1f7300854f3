// Effects and models created asynchronously and let go by the host at every point of their
// loads: queued, run but not yet checked by the loader, done; and scenes destroyed or cleared
// with such loads outstanding. A host loader of the test's own reaches each point on purpose;
// the reference loader on its threads reaches them at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/PumpingLoader.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/SpaceObject.h"
#include "world/core/TransformStore.h"

namespace {

using namespace quor;
using namespace quor::test;

// The module's own scenes and the host's object files, loaded through the given host loader
// (null: the reference loader with that many threads).
struct HostWorld {
    explicit HostWorld(common::IAsyncLoader* loader, int threads = 0) : fx(threads, true, loader) {
        AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
        UseModuleScenes();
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

}  // namespace
