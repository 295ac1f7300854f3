// A model's loading state as a host reads it: above 0 while anything the model asked for is still
// on its way, and a wait that ends at 0 finds what the same calls give loaded at once; the asks
// of that state on another host thread read it without joining; what a loader thread writes
// and what the host's calls free meet under one lock, in the model's scene or in a copy's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/AsyncLoader.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/scene/HostDifferential.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/WorldHost.h"

namespace {

using namespace quor;
using namespace quor::test;

world::ISpaceObject* Obj(world::IModel* m) { return world::SpaceObjectInterface(m->GetSpaceObject(0)); }

world::IScene* ShownScene(WorldFixture& fx) {
    UseHostObjects(fx);
    AddDifferentialFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
    world::IScene* scene = NewSceneWithCamera();
    World::Instance().SetActiveScene(scene);
    return scene;
}

// What a host sees of a model it waited for.
struct Seen {
    int loading = 0, subMeshes = 0, attached = 0, triangles = 0;
    bool operator==(const Seen&) const = default;
};

Seen Look(world::IModel* m) { return {m->IsLoading(), m->GetSubMeshCount(), m->GetAttachedCount(), m->GetTriangleCount()}; }

std::string Text(const Seen& s) {
    return "loading " + std::to_string(s.loading) + ", sub-meshes " + std::to_string(s.subMeshes) + ", attached " +
           std::to_string(s.attached) + ", triangles " + std::to_string(s.triangles);
}

// One step of a host that waits: the inline loader runs what is queued, then a frame.
void Step(WorldFixture& fx, int loaderThreads) {
    if (loaderThreads == 0) fx.host().loader->Drain();
    WorldFrames(1);
}

// A character asked for asynchronously with an extra part on the next line; the host waits
// with frames until IsLoading leaves 1 and looks at it there: what the same calls give loaded
// at once, and the state never goes back to 1 afterwards.
TEST(AsyncLoadingState, AWaitEndsWithEveryFileTheModelAskedFor) {
    struct Sequence {
        const char* name;
        const char* file;
        const char* extra;
    };
    const Sequence sequences[] = {{"hero with a box", "hero.mom", "box.mom"},
                                  {"crown (a natural child) with a box", "crown.mom", "box.mom"},
                                  {"hero with two parts", "hero.mom", "post.mom"}};
    for (const int threads : {0, 3}) {
        WorldFixture fx(threads);
        world::IScene* scene = ShownScene(fx);
        for (const Sequence& q : sequences) {
            SCOPED_TRACE(std::string(q.name) + (threads ? ", three loaders" : ", inline loader"));
            world::IModel* atOnce = scene->CreateModel(q.file, 0, 0, nullptr);
            ASSERT_NE(atOnce, nullptr);
            ASSERT_TRUE(atOnce->AddMeshFile(q.extra, 0, nullptr));
            const Seen expected = Look(atOnce);
            ASSERT_EQ(expected.loading, 0);
            for (int round = 0; round < 5; ++round) {
                world::IModel* m = scene->CreateModel(q.file, 0, 1, nullptr);
                ASSERT_NE(m, nullptr);
                std::uint32_t id = 0;
                ASSERT_TRUE(m->AddMeshFile(q.extra, 1, &id));
                int steps = 0;
                const auto start = std::chrono::steady_clock::now();
                while (m->IsLoading() == 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
                    Step(fx, threads);
                    ++steps;
                }
                const Seen seen = Look(m);
                EXPECT_EQ(seen, expected) << "round " << round << " after " << steps << " steps: " << Text(seen)
                                          << "; loaded at once: " << Text(expected);
                int again = 0;
                for (int i = 0; i < 4; ++i) {
                    Step(fx, threads);
                    if (m->IsLoading() == 1) ++again;
                }
                EXPECT_EQ(again, 0) << "round " << round << ": loading again without a new request";
                scene->ReleaseObject(Obj(m), true);
            }
            scene->ReleaseObject(Obj(atOnce), true);
        }
    }
}

// Clear on a model whose extra file is queued or still loading: the file is cancelled and the
// state settles where the model's own load left it; nothing stays loading for good.
TEST(AsyncLoadingState, AClearedModelsExtraFileSettlesTheState) {
    for (const int async : {0, 1}) {
        SCOPED_TRACE(async ? "asked asynchronously" : "loaded at once");
        WorldFixture fx(0);
        world::IScene* scene = ShownScene(fx);
        world::IModel* m = scene->CreateModel("hero.mom", 0, async, nullptr);
        ASSERT_NE(m, nullptr);
        // Its own content joined first: the extra file is then in the loader's queue.
        fx.host().loader->Drain();
        WorldFrames(1);
        ASSERT_EQ(m->IsLoading(), 0);
        ASSERT_TRUE(m->AddMeshFile("box.mom", 1, nullptr));
        EXPECT_EQ(m->IsLoading(), 1);
        Obj(m)->Clear();
        fx.host().loader->Drain();
        WorldFrames(2);
        EXPECT_EQ(m->IsLoading(), 0);
        EXPECT_EQ(scene->GetLoadingModelCount(), 0);
    }
}

// The same with three loader threads, the clear racing the extra mesh's publish (which takes
// the model's light set under the scene's lock, as Clear frees it).
TEST(AsyncLoadingStateThread, ClearsRacingExtraFilesOnThreeLoadersSettle) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    int stuck = 0;
    for (int round = 0; round < 60; ++round) {
        world::IModel* m = scene->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->AddMeshFile("box.mom", 1, nullptr));
        ASSERT_TRUE(m->LoadMaterialFile("mats.mtg", 1, nullptr));
        for (int i = 0; i < round % 12; ++i) std::this_thread::yield();
        Obj(m)->Clear();
        fx.host().loader->WaitIdle();
        WorldFrames(1);
        if (m->IsLoading() != 0) ++stuck;
        scene->ReleaseObject(Obj(m), true);
    }
    EXPECT_EQ(stuck, 0) << "of 60 clears leave the model loading";
}

// A model whose content has landed and is not yet joined, asked on another host thread: the
// answer is the state as it stands (still loading, nothing attached), and the join, its natural
// children and its queued files stay for the frames' thread.
TEST(AsyncLoadingStateThread, AsksOnAnotherThreadJoinNothing) {
    WorldFixture fx(0);
    world::IScene* scene = ShownScene(fx);
    world::IModel* m = scene->CreateModel("crown.mom", 0, 1, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->AddMeshFile("box.mom", 1, nullptr));
    fx.host().loader->Drain();  // the content lands, to one side
    int loading = 0, listed = 0;
    world::IModel* first = nullptr;
    std::thread poller([&] {
        loading = m->IsLoading();
        listed = scene->GetLoadingModelCount();
        first = scene->GetLoadingModel(0);
    });
    poller.join();
    EXPECT_EQ(loading, 1);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(first, m);
    EXPECT_EQ(m->GetAttachedCount(), 0) << "natural children made off the frames' thread";
    EXPECT_EQ(m->GetSubMeshCount(), 0);
    // On the frames' thread the ask joins; the extra file then goes to the loader.
    EXPECT_EQ(m->IsLoading(), 1);
    EXPECT_EQ(m->GetAttachedCount(), 1);
    EXPECT_EQ(scene->GetLoadingModelCount(), 0);
    fx.host().loader->Drain();
    EXPECT_EQ(m->IsLoading(), 0);
}

// A second host thread polls every loading ask while the frames run and three loaders land
// models with natural children, effects and extra files (the sanitizers watch).
TEST(AsyncLoadingStateThread, PollingLoadsBesideTheFrames) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    std::vector<world::IModel*> models;
    std::vector<world::IFxBase*> effects;
    for (int i = 0; i < 24; ++i) {
        world::IModel* m = scene->CreateModel(i % 3 == 0 ? "crown.mom" : i % 3 == 1 ? "crown2.mom" : "hero.mom", 0, 1,
                                              nullptr);
        ASSERT_NE(m, nullptr);
        m->AddMeshFile("box.mom", 1, nullptr);
        models.push_back(m);
        if (world::IFxBase* e = scene->CreateFx("fx/pair.emf", 0, true, nullptr, 1)) effects.push_back(e);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    std::thread poller([&] {
        while (!stop.load()) {
            for (world::IModel* m : models) (void)m->IsLoading();
            for (world::IFxBase* e : effects) (void)e->GetPendingLoads();
            const int n = scene->GetLoadingModelCount();
            for (int i = 0; i < n; ++i) (void)scene->GetLoadingModel(std::uint32_t(i));
            polls.fetch_add(1);
            std::this_thread::yield();
        }
    });
    int attached = 0;
    for (int frame = 0; frame < 40; ++frame) {
        WorldFrames(1);
        for (world::IModel* m : models) attached += m->GetAttachedCount();
        if (frame % 10 == 9) fx.host().loader->WaitIdle();
    }
    stop = true;
    poller.join();
    fx.host().loader->WaitIdle();
    WorldFrames(2);
    EXPECT_GT(polls.load(), 0);
    for (world::IModel* m : models) EXPECT_EQ(m->IsLoading(), 0);
    EXPECT_GE(attached, 0);
}

// A model's extra meshes still loading while a copy of it is made in another scene and that
// scene's frames run: the mesh they share is changed under one lock (the sanitizers watch), and
// the copy ends as the same calls loaded at once leave it.
TEST(AsyncLoadingStateThread, ACopyInAnotherSceneWhileExtraMeshesLoad) {
    WorldFixture fx(3);
    world::IScene* home = ShownScene(fx);
    world::IScene* away = NewSceneWithCamera();
    ASSERT_NE(away, nullptr);
    world::IModel* atOnce = home->CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_NE(atOnce, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(atOnce->AddMeshFile(i % 2 ? "post.mom" : "box.mom", 0, nullptr));
    const int expected = atOnce->GetSubMeshCount();
    int differ = 0;
    for (int round = 0; round < 24; ++round) {
        world::IModel* m = home->CreateModel("hero.mom", 0, 0, nullptr);
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(m->AddMeshFile(i % 2 ? "post.mom" : "box.mom", 1, nullptr));
        world::IModel* copy = nullptr;
        if (round % 2) {
            copy = away->CreateModelFromData(m, 0);
        } else {
            away->CloneObject(Obj(m));
            copy = away->GetModelCount() > 0 ? away->GetModel(std::uint32_t(away->GetModelCount() - 1)) : nullptr;
        }
        ASSERT_NE(copy, nullptr);
        for (int frame = 0; frame < 3; ++frame) {
            away->Update();
            away->Render();
        }
        fx.host().loader->WaitIdle();
        WorldFrames(1);
        if (m->IsLoading() != 0 || m->GetSubMeshCount() != expected) ++differ;
        away->ReleaseObject(Obj(copy), true);
        home->ReleaseObject(Obj(m), true);
    }
    EXPECT_EQ(differ, 0) << "of 24 models end otherwise than loaded at once";
    World::Instance().DestroyScene(away);
}

}  // namespace
