/*
 * Exercises the pooled asynchronous load records of the world: model, scene, sound and add-mesh
 * records are made through AsyncLoaderRef or World and submitted to the host loader. They are then
 * run either by Drain on the test thread or by worker threads. The WorldFixture argument sets the
 * worker count. With 0, nothing runs until Drain, so a scene can be inspected between Submit and
 * completion; WaitIdle waits for the workers instead. Pool counts are process-wide, so the pool
 * tests measure against a baseline taken on entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/IAudio.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/win32/Thread.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/fx/FxBase.h"
#include "world/fx/FxMgr.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/AsyncRecords.h"
#include "world/skeleton/ModelSkeletal.h"

namespace {

using namespace quor;
using namespace quor::test;
using world::AsyncLoaderRef;

TEST(AsyncRecords, EmfModelRecordAsksTheEffectLoader) {
    // No workers here, so the record submitted below runs only when Drain is called on this
    // thread.
    WorldFixture fx(0);
    TestScene* scene = fx.NewScene();
    auto* model = new world::ModelSkeletal();
    model->SetOwnerScene(scene);
    model->SetAwaitsContent(true);
    // Of the two trailing integers only the second is checked, coming back as the record's
    // parameter. The stamp is expected to be set above zero as soon as the record is made.
    world::ModelData* record = AsyncLoaderRef::Instance().CreateModelData(scene, model, "fx/fire.emf", 2, 5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->parameter, 5);
    EXPECT_GT(record->stamp, 0u);
    EXPECT_TRUE(record->RefersTo(scene));
    EXPECT_TRUE(record->RefersTo(model));
    // A null query matches nothing, even though the record holds non-null scene and model
    // pointers.
    EXPECT_FALSE(record->RefersTo(nullptr));
    record->Submit();
    fx.host().loader->Drain();
    // For an .emf model path the effect loader is handed the path without its extension, unlike
    // the CreateFx path in WithoutALoaderSubmitLoadsAtOnce, which keeps ".emf".
    EXPECT_EQ(scene->fxPaths, std::vector<std::string>{"fx/fire"});
    // The model ends as a failed load once its scene joins what the record brought.
    EXPECT_EQ(model->IsLoading(), -1);
    // The test made the model with new, so it deletes it itself, through the SpaceObject base
    // type.
    delete static_cast<world::SpaceObject*>(model);
}

TEST(AsyncRecords, EighthModelRecordTakesASecondBlock) {
    const int blocks = AsyncLoaderRef::ModelBlocks();
    const int inUse = AsyncLoaderRef::ModelRecordsInUse();
    // Fill what is left of the current block first.
    std::vector<world::ModelData*> records;
    // Seven records per block: with blocks = 2 and inUse = 10, free is 4. Those 4 fill both
    // blocks, the next 7 fill a third, and the one after that opens a fourth.
    const int free = blocks * 7 - inUse;
    for (int i = 0; i < free; ++i) records.push_back(AsyncLoaderRef::Instance().CreateModelData(nullptr, nullptr, "a", 0, 0));
    EXPECT_EQ(AsyncLoaderRef::ModelBlocks(), blocks);
    for (int i = 0; i < 7; ++i) records.push_back(AsyncLoaderRef::Instance().CreateModelData(nullptr, nullptr, "a", 0, 0));
    EXPECT_EQ(AsyncLoaderRef::ModelBlocks(), blocks + 1);
    records.push_back(AsyncLoaderRef::Instance().CreateModelData(nullptr, nullptr, "a", 0, 0));
    EXPECT_EQ(AsyncLoaderRef::ModelBlocks(), blocks + 2) << "the eighth record of a full pool opens a block";
    for (world::ModelData* r : records) r->Recycle();
    // Recycling every record brings the in-use count back to the baseline, but the blocks stay, as
    // the next lines check.
    EXPECT_EQ(AsyncLoaderRef::ModelRecordsInUse(), inUse);
    // Recycled slots are used again before any new block.
    for (int i = 0; i < 8; ++i) records[static_cast<std::size_t>(i)] = AsyncLoaderRef::Instance().CreateModelData(nullptr, nullptr, "a", 0, 0);
    EXPECT_EQ(AsyncLoaderRef::ModelBlocks(), blocks + 2);
    for (int i = 0; i < 8; ++i) records[static_cast<std::size_t>(i)]->Recycle();
}

TEST(AsyncRecords, PathsOf260CharactersAreRefused) {
    LogCapture capture;
    // 259 characters are kept whole, while 260 are refused by each of the four Create calls below,
    // which return null and log the length.
    const std::string fits(259, 'p');
    const std::string tooLong(260, 'p');
    world::SceneData* ok = AsyncLoaderRef::Instance().CreateSceneData(nullptr, fits.c_str(), 0);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(std::string(ok->GetPath()), fits);
    ok->Recycle();
    EXPECT_EQ(AsyncLoaderRef::Instance().CreateSceneData(nullptr, tooLong.c_str(), 0), nullptr);
    EXPECT_EQ(AsyncLoaderRef::Instance().CreateModelData(nullptr, nullptr, tooLong.c_str(), 0, 0), nullptr);
    EXPECT_EQ(AsyncLoaderRef::Instance().CreateSoundData(nullptr, tooLong.c_str(), 0, 0, 1), nullptr);
    EXPECT_EQ(AsyncLoaderRef::Instance().CreateAddMeshData(nullptr, tooLong.c_str()), nullptr);
    EXPECT_TRUE(capture.Contains("the path is 260 characters"));
}

// A RIFF header is what the recording audio takes for a sound.
std::vector<std::uint8_t> SilentWav() {
    // Sized first and then filled: growing a vector made from a list, gcc 12 at -O3 warns of a
    // copy past its end (-Warray-bounds) that never happens.
    std::vector<std::uint8_t> bytes(44, 0);
    // In RIFF, 36 is the chunk size field: the 44-byte buffer less the 8 bytes of the tag and the
    // field itself. Every byte after "WAVE" stays zero.
    const std::uint8_t header[] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E'};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    return bytes;
}

TEST(AsyncRecords, SoundRecordLoadsAndFreesItself) {
    WorldFixture fx(0);
    // The fixture's file system is the in-memory one, so this file exists only as these bytes.
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("sound/a.wav", SilentWav());
    client::ISound* sound = nullptr;
    // The log line checked next is written at creation, before anything is submitted. Of the
    // trailing 1 and 2, only the first comes back as the parameter.
    AsyncData* record = World::Instance().CreateSoundData(&sound, "sound/a.wav", 1, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->parameter, 1);
    EXPECT_FALSE(record->RefersTo(&fx)) << "a sound record belongs to no scene";
    EXPECT_TRUE(fx.capture.Contains("the asyn load data is sound/a.wav 1 2 1"));
    record->Submit();
    // Drain returns how many records it ran. Here that is the one sound, which writes the created
    // sound through the pointer it was given and stays live at the audio host until Release.
    EXPECT_EQ(fx.host().loader->Drain(), 1);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(fx.host().audio.LiveSounds(), 1);
    sound->Release();
    // A non-null starting value lets the test tell a null written by the failed load from an
    // untouched pointer.
    client::ISound* missing = reinterpret_cast<client::ISound*>(1);
    // The record is submitted straight from the Create call; the file does not exist, so the run
    // writes null back.
    World::Instance().CreateSoundData(&missing, "sound/none.wav", 0, 0)->Submit();
    fx.host().loader->Drain();
    EXPECT_EQ(missing, nullptr);
}

// Destroying or clearing a scene cancels only that scene's loads: the host's queued sounds stay.
TEST(AsyncRecords, SoundsSurviveAnUnrelatedScene) {
    WorldFixture fx(0);
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("sound/a.wav", SilentWav());
    std::vector<client::ISound*> sounds(20, nullptr);
    // Each record writes into its own element of the vector, so the 20 results can be told apart.
    for (client::ISound*& sound : sounds) World::Instance().CreateSoundData(&sound, "sound/a.wav", 0, 0)->Submit();
    // The scene is made after the sounds are queued, and is cleared and destroyed before any of
    // them run.
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    ASSERT_NE(scene, nullptr);
    scene->Clear();
    World::Instance().DestroyScene(scene);
    EXPECT_EQ(fx.host().loader->Drain(), 20);
    EXPECT_EQ(fx.host().audio.LiveSounds(), 20);
    for (client::ISound* sound : sounds) {
        ASSERT_NE(sound, nullptr);
        sound->Release();
    }
}

// A model released while its load waits is gone for good: the load never brings it back.
TEST(AsyncRecords, ReleasedLoadingModelNeverReappears) {
    WorldFixture fx(0);
    // hero.mom holds the square mesh, so these loads succeed.
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("hero.mom", test::WriteMom(test::SquareMesh()));
    TestScene* scene = fx.NewScene();
    std::vector<world::IModel*> models;
    // With a null record pointer, CreateModel queues the load itself, since the test never calls
    // Submit. With no workers, all three loads wait until Drain.
    for (int i = 0; i < 3; ++i) models.push_back(scene->CreateModel("hero.mom", 0, 1, nullptr));
    EXPECT_EQ(scene->GetLoadingModelCount(), 3);
    // Two models are released before their loads run, one with true and one with false. Neither
    // comes back after Drain, leaving only the third.
    EXPECT_TRUE(scene->ReleaseObject(models[0]->GetSpaceObject(0), true));
    EXPECT_TRUE(scene->ReleaseObject(models[1]->GetSpaceObject(0), false));
    fx.host().loader->Drain();
    EXPECT_EQ(scene->GetLoadingModelCount(), 0);
    EXPECT_EQ(scene->GetModelCount(), 1);
    EXPECT_EQ(scene->GetRootObject()->GetChildCount(), 1);
}

TEST(AsyncRecordsThread, ModelsReleasedDuringTheirLoadStayReleased) {
    // Two workers run the loads while this thread releases each model right after making it, so a
    // release can land before, during or after its load.
    WorldFixture fx(2);
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("hero.mom", test::WriteMom(test::SquareMesh()));
    TestScene* scene = fx.NewScene();
    for (int round = 0; round < 20; ++round) {
        world::IModel* model = scene->CreateModel("hero.mom", 0, 1, nullptr);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(scene->ReleaseObject(model->GetSpaceObject(0), true));
    }
    fx.host().loader->WaitIdle();
    EXPECT_EQ(scene->GetLoadingModelCount(), 0);
    EXPECT_EQ(scene->GetModelCount(), 0);
}

TEST(AsyncRecords, WithoutALoaderSubmitLoadsAtOnce) {
    WorldFixture fx(0);
    TestScene* scene = fx.NewScene();
    // With the global loader pointer null, CreateFx loads on the calling thread and logs that it
    // did. The pointer is put back at the end of the test.
    Interfaces().asyncLoader = nullptr;
    world::IFxBase* effect = scene->CreateFx("fx/smoke", 0, true, nullptr, 3);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(fx.capture.Contains("No asynchronous loader: fx/smoke.emf is loaded at once"));
    EXPECT_EQ(scene->fxPaths, std::vector<std::string>{"fx/smoke.emf"});
    EXPECT_EQ(effect->GetPendingLoads(), 0);
    Interfaces().asyncLoader = fx.host().loader.get();
}

TEST(AsyncRecords, FailedModelLoadLeavesTheLoadingList) {
    WorldFixture fx(0);
    TestScene* scene = fx.NewScene();
    AsyncData* record = nullptr;
    // Passing an out pointer hands the record back unsubmitted, so the test decides when the load
    // starts. models/none.mom was never added to the file system.
    world::IModel* model = scene->CreateModel("models/none.mom", 0, 1, &record);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(scene->GetLoadingModelCount(), 1);
    EXPECT_EQ(scene->GetLoadingModel(0), model);
    // An index past the loading list gives null.
    EXPECT_EQ(scene->GetLoadingModel(1), nullptr);
    record->Submit();
    fx.host().loader->Drain();
    EXPECT_EQ(scene->GetLoadingModelCount(), 0);
    // -1 is the same finished state the .emf model reaches in the first test.
    EXPECT_EQ(model->IsLoading(), -1);
    // The log line is matched exactly as the library writes it.
    EXPECT_TRUE(fx.capture.Contains("加载默认模型文件 defualt_models\\box.mom 失败！"));
    // The host still holds the model: it stays the scene's, listed and alive.
    EXPECT_EQ(scene->GetModelCount(), 1);
    EXPECT_TRUE(World::Instance().IsObjectIdRegistered(model->GetSpaceObject(0)->GetId()));
}

TEST(AsyncRecordsThread, RecordsMadeAndRecycledByManyThreads) {
    // Baseline, since records taken by earlier tests in the process may still be in use.
    const int inUse = AsyncLoaderRef::ModelRecordsInUse();
    std::vector<std::thread> threads;
    // Six threads each make and recycle 500 pairs of model and add-mesh records, racing on the
    // shared pools. At the end, every slot taken must have been given back.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                world::ModelData* r = AsyncLoaderRef::Instance().CreateModelData(nullptr, nullptr, "m", 0, 0);
                world::AddMeshData* m = AsyncLoaderRef::Instance().CreateAddMeshData(nullptr, "m");
                ASSERT_NE(r, nullptr);
                ASSERT_NE(m, nullptr);
                r->Recycle();
                m->Recycle();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(AsyncLoaderRef::ModelRecordsInUse(), inUse);
}

TEST(AsyncRecordsThread, EffectAddedFromAnotherThreadWaitsForUpdate) {
    WorldFixture fx(0);
    TestScene* scene = fx.NewScene();
    scene->CreateCamera(true);
    auto* effect = new world::FxBase();
    // AddEffect from a thread other than the scene's creator is deferred: the effect is registered
    // at once but joins the effect list only at the next Update.
    std::thread other([&] { scene->AddEffect(effect); });
    other.join();
    EXPECT_EQ(scene->GetFxCount(), 0) << "not in the effect list before the next update";
    EXPECT_EQ(scene->Effects().PendingCount(), 1);
    EXPECT_TRUE(World::Instance().IsObjectIdRegistered(effect->GetId()));
    scene->Update();
    EXPECT_EQ(scene->GetFxCount(), 1);
    EXPECT_EQ(scene->Effects().PendingCount(), 0);
    // From the creating thread, or while the scene loads, it goes straight in.
    scene->AddEffect(new world::FxBase());
    EXPECT_EQ(scene->GetFxCount(), 2);
}

// Handshake between the test thread and SlowScene::Load on the single worker: started is set on
// entering Load, release lets it return, and finished is set once it has.
std::atomic<bool> g_started{false};
std::atomic<bool> g_release{false};
std::atomic<bool> g_finished{false};

// A scene whose Load blocks until the test lets it go.
class SlowScene : public TestScene {
public:
    using TestScene::TestScene;
    // Polls every millisecond, so the worker stays inside Load until another thread sets
    // g_release.
    bool Load(const char*) override {
        g_started.store(true);
        while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_finished.store(true);
        return true;
    }
};

TEST(AsyncRecordsThread, SceneDeletedWhileItsRecordRuns) {
    WorldFixture fx(1);
    // The flags are globals, so they are reset at the start of every run of the test.
    g_started = g_release = g_finished = false;
    // Swapping the 3D scene factory makes CreateScene below build a SlowScene given the fixture's
    // journal.
    world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D,
                                                [&fx] { return new SlowScene(1, &fx.journal); });
    auto* scene = static_cast<SlowScene*>(World::Instance().CreateScene(nullptr, 0, 0, 0));
    world::SceneData* running = AsyncLoaderRef::Instance().CreateSceneData(scene, "maps/slow.s3d", 0);
    world::SceneData* queued = AsyncLoaderRef::Instance().CreateSceneData(scene, "maps/later.s3d", 0);
    ASSERT_TRUE(running && queued);
    running->Submit();
    while (!g_started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    queued->Submit();  // the one worker is busy: this one waits in the queue
    // The release comes 20 ms later from its own thread, because the test thread is about to block
    // in DestroyScene.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_release.store(true);
    });
    // The registry cancels the queued record unrun and waits for the running one before the
    // scene's destructors start.
    World::Instance().DestroyScene(scene);
    EXPECT_TRUE(g_finished.load()) << "the scene was freed only after its running load ended";
    releaser.join();
    fx.host().loader->WaitIdle();
    EXPECT_EQ(fx.host().loader->Cancelled(), 1);
    EXPECT_EQ(fx.host().loader->Recycled(), 1);
}

TEST(AsyncRecordsThread, AsyncCreateModelOnTheWorkers) {
    WorldFixture fx(2);
    TestScene* scene = fx.NewScene();
    std::vector<world::IModel*> models;
    for (int i = 0; i < 8; ++i) {
        AsyncData* record = nullptr;
        // None of m0.mom to m7.mom exists in the file system, so every load fails. As in
        // FailedModelLoadLeavesTheLoadingList, the failed models stay counted in the scene.
        models.push_back(scene->CreateModel(("m" + std::to_string(i) + ".mom").c_str(), 0, 1, &record));
        ASSERT_NE(record, nullptr);
        record->Submit();
    }
    fx.host().loader->WaitIdle();
    EXPECT_EQ(scene->GetLoadingModelCount(), 0);
    EXPECT_EQ(scene->GetModelCount(), 8);
    for (world::IModel* m : models) EXPECT_EQ(m->IsLoading(), -1);
}

}  // namespace

namespace {

using namespace quor;
using namespace quor::test;

// Releases by object on one thread and by identifier on another take the object lock and the
// identifier map's lock in the same order, so they never wait on each other forever.
TEST(SceneReleaseThread, ReleasesByObjectAndByIdentifierTogether) {
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    constexpr int kCount = 400;
    std::vector<world::FxBase*> byObject, byId;
    std::vector<std::uint32_t> ids;
    // Each effect is added from the creating thread, so it goes straight into the list with its
    // identifier already set.
    for (int i = 0; i < kCount; ++i) {
        byObject.push_back(new world::FxBase());
        byId.push_back(new world::FxBase());
        scene->AddEffect(byObject.back());
        scene->AddEffect(byId.back());
        ids.push_back(byId.back()->GetId());
    }
    // The other thread releases the second effect of each pair by identifier while this thread
    // releases the first by object, so the two kinds of release interleave on one scene.
    std::thread other([&] {
        for (std::uint32_t id : ids) EXPECT_TRUE(scene->ReleaseObjectById(id, true));
    });
    for (world::FxBase* e : byObject) EXPECT_TRUE(scene->ReleaseObject(e, true));
    other.join();
    EXPECT_EQ(scene->GetFxCount(), 0);
}

// An object whose pre-draw takes a while, so that a frame is surely in progress.
class SlowDraw : public world::VisibleObject {
public:
    // The 30 ms sleep between the two flags holds the render thread inside the frame long enough
    // for the test thread to reach BeginDestroy.
    bool PreDraw() override {
        entered.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        done.store(true);
        return true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> done{false};
};

TEST(SceneDestroyThread, DestructionWaitsForTheFrameInProgress) {
    WorldFixture fx;
    TestScene* scene = fx.NewScene();
    SlowDraw* slow = new SlowDraw();
    scene->AttachObject(slow);
    std::thread render([scene] { scene->Render(); });
    while (!slow->entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read while PreDraw is still sleeping, so it is expected false; done being true afterwards
    // shows BeginDestroy blocked until the draw ended.
    const bool doneBefore = slow->done.load();
    // The identifier is dropped by hand here, and the test deletes the object itself after Clear
    // and before the scene is destroyed.
    world::SceneBase::UnregisterObjectId(slow->GetId());
    // The scene must not go while its frame runs; the object is unlinked when it does.
    scene->BeginDestroy();
    EXPECT_FALSE(doneBefore);
    EXPECT_TRUE(slow->done.load()) << "BeginDestroy returned while the frame was still drawing";
    render.join();
    scene->Clear();
    delete slow;
    World::Instance().DestroyScene(scene);
}

}  // namespace
