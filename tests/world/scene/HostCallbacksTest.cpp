// What the installed headers promise a host about the module's calls into it: the log is never
// called while the calling thread holds a scene's objects, and a host loader whose own code
// runs after it has given a record back may call into the module from there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/AsyncData.h"
#include "platform/host/IAsyncLoader.h"
#include "platform/host/ILog.h"
#include "tests/support/TestWatchdog.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/InterfaceTable.h"
#include "world/fx/FxBase.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/SceneBase.h"

namespace {

using namespace quor;
using namespace quor::test;

// A host log that counts the lines it is handed while the calling thread holds the scene's
// objects (a line written meanwhile by another thread, while one thread holds them, is fine).
class CheckingLog final : public common::ILog {
public:
    bool RegisterChannel(int, const char*) override { return true; }
    void Printf(int, const char*, ...) override { Check(); }
    void Write(int, const char*) override { Check(); }
    int IsMuted() override { return 0; }

    void Watch(world::ObjectLock* lock) { m_lock = lock; }
    int Lines() const { return m_lines.load(); }
    int LinesUnderTheLock() const { return m_held.load(); }

private:
    void Check() {
        world::ObjectLock* lock = m_lock.load();
        if (!lock) return;
        ++m_lines;
        if (lock->IsHeldByThisThread()) ++m_held;
    }

    std::atomic<world::ObjectLock*> m_lock{nullptr};
    std::atomic<int> m_lines{0};
    std::atomic<int> m_held{0};
};

// The module writes to the test's log in place of the reference one.
void UseLog(common::ILog* log) { Interfaces().log = log; }

// A 3D scene of the module's own with a camera, active, holding the tick.
world::IScene* FramedScene(WorldFixture& fx, FrameTick& tick) {
    UseHostObjects(fx);
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    scene->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    scene->AddTickObject(&tick);
    return scene;
}

// Lines the module writes from inside a frame (releases, a failed load, a clear), from a
// loader thread placing what it loaded, and between frames: none while the scene's objects are
// held, so a host log may take a lock of its own that its other threads hold while they wait
// for the scene.
TEST(HostCallbacksThread, TheLogIsNotCalledWhileTheSceneObjectsAreHeld) {
    CheckingLog log;
    WorldFixture fx(1);
    UseLog(&log);
    FrameTick tick;
    world::IScene* scene = FramedScene(fx, tick);
    log.Watch(&static_cast<world::SceneBase*>(scene)->GetObjectLock());
    world::IModel* kept = scene->CreateModel("hero.mom", 0, 0, nullptr);
    world::IModel* loading = scene->CreateModel("body.mom", 0, 1, nullptr);
    tick.onRender = [&] {
        EXPECT_TRUE(scene->ReleaseObject(kept->GetSpaceObject(0), true));
        EXPECT_EQ(scene->CreateModel("missing.mom", 0, 0, nullptr), nullptr);
    };
    World::Instance().Update();
    World::Instance().Render();
    fx.host().loader->WaitIdle();
    tick.onUpdate = [&] {
        EXPECT_TRUE(scene->ReleaseObject(loading->GetSpaceObject(0), true));
        scene->Clear();
    };
    World::Instance().Update();
    World::Instance().Render();
    log.Watch(nullptr);
    UseLog(&fx.host().log);
    EXPECT_GT(log.Lines(), 5);
    EXPECT_EQ(log.LinesUnderTheLock(), 0);
}

// A loader may look at its records under a lock of its own while the module waits on it (a
// cancel from inside a frame): what it asks of a record never waits for the scene's objects.
TEST(HostCallbacksThread, ARecordAnswersItsLoaderWhileAFrameHoldsTheScene) {
    SetTestTimeLimit(60);
    WorldFixture fx;
    FrameTick tick;
    world::IScene* scene = FramedScene(fx, tick);
    AsyncData* records[2] = {};
    world::IModel* model = scene->CreateModel("hero.mom", 0, 1, &records[0]);
    world::IFxBase* effect = scene->CreateFx("fx/pair.emf", 0, true, &records[1], 1);
    ASSERT_NE(records[0], nullptr);
    ASSERT_NE(records[1], nullptr);
    int pending[2] = {-1, -1};
    bool refers[2] = {false, false};
    tick.onRender = [&] {
        std::async(std::launch::async, [&] {
            for (int i = 0; i < 2; ++i) {
                pending[i] = records[i]->IsPending();
                refers[i] = records[i]->RefersTo(i == 0 ? static_cast<const void*>(static_cast<world::ModelBase*>(model))
                                                        : static_cast<const void*>(static_cast<world::FxBase*>(effect)));
            }
        }).get();
    };
    World::Instance().Update();
    World::Instance().Render();
    EXPECT_GE(pending[0], 0);
    EXPECT_GE(pending[1], 0);
    EXPECT_TRUE(refers[0]);
    EXPECT_TRUE(refers[1]);
    for (AsyncData* record : records) record->Submit();
    fx.host().loader->Drain();
    EXPECT_EQ(scene->GetModelCount(), 1);
}

// A host loader on one thread of its own that runs the host's completion callback for each
// record after giving the record back (the record no longer counts as running), as the loader
// interface asks.
class CallbackLoader final : public common::IAsyncLoader {
public:
    explicit CallbackLoader(std::function<void()> completed) : m_completed(std::move(completed)) {
        m_thread = std::thread([this] { Work(); });
    }
    ~CallbackLoader() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Submit(AsyncData* record) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(record);
        }
        m_wake.notify_all();
    }
    std::uint32_t GetRequestStamp() override { return ++m_stamp; }
    void CancelOwner(const void* owner) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if ((*it)->RefersTo(owner)) {
                (*it)->Recycle();
                it = m_queue.erase(it);
            } else {
                ++it;
            }
        }
        m_wake.wait(lock, [&] { return !m_running || !m_running->RefersTo(owner); });
    }
    bool Running() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_running != nullptr;
    }
    // Whether a record waits for the thread (one taken off runs at once).
    bool Queued() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_queue.empty();
    }
    void WaitIdle() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] { return m_queue.empty() && !m_running && !m_inCallback; });
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty()) return;
            AsyncData* record = m_queue.front();
            m_queue.pop_front();
            m_running = record;
            lock.unlock();
            record->Load();
            while (record->IsPending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
            m_running = nullptr;
            record->Recycle();
            m_inCallback = true;
            lock.unlock();
            m_wake.notify_all();
            // The host's own code, which may call into the module: the record is given back.
            m_completed();
            lock.lock();
            m_inCallback = false;
            m_wake.notify_all();
        }
    }

    std::function<void()> m_completed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<AsyncData*> m_queue;
    AsyncData* m_running = nullptr;
    bool m_inCallback = false;
    bool m_stop = false;
    std::atomic<std::uint32_t> m_stamp{0};
    std::thread m_thread;
};

// The completion callback makes a model at once (it waits for the scene's objects, which the
// frame holds) while a tick releases, from inside the frame's drawing, the model whose load
// the callback follows: the release waits only for the load, and both end.
TEST(HostCallbacksThread, ALoaderCallbackMayCallTheModuleOnceTheRecordIsGivenBack) {
    SetTestTimeLimit(60);
    world::IScene* scene = nullptr;
    std::atomic<int> callbacks{0};
    std::atomic<world::IModel*> made{nullptr};
    CallbackLoader loader([&] {
        if (callbacks++ == 0) made = scene->CreateModel("hero.mom", 0, 0, nullptr);
    });
    WorldFixture fx(0, true, &loader);
    FrameTick tick;
    scene = FramedScene(fx, tick);
    tick.onRender = [&] {
        world::IModel* model = scene->CreateModel("hero.mom", 0, 1, nullptr);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Until the load runs, or has run and its callback waits for the frame's lock.
        while (!loader.Running() && loader.Queued() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(scene->ReleaseObject(model->GetSpaceObject(0), true));
    };
    World::Instance().Update();
    World::Instance().Render();
    loader.WaitIdle();
    EXPECT_EQ(callbacks.load(), 1);
    ASSERT_NE(made.load(), nullptr);
    EXPECT_EQ(scene->GetModelCount() + scene->GetLoadingModelCount(), 1);
    EXPECT_EQ(scene->GetModel(0), made.load());
    World::Instance().DestroyScene(scene);
    scene = nullptr;
}

}  // namespace
