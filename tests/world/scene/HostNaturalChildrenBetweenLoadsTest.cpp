// Models whose sockets name natural children, asked for on the reference loader's threads, and
// models another scene registers right after asking for them: the children's files are read
// while no one holds the scene's lock, and another scene's registrations read a model once it
// is placed (the race check runs these).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/AsyncLoader.h"
#include "platform/host/IDecal.h"
#include "platform/host/IResFileSystem.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/IModel.h"
#include "world/core/IPicture.h"
#include "world/core/InterfaceTable.h"
#include "world/core/ObjectOwner.h"
#include "world/core/SpaceObject.h"
#include "world/fx/OrthoLabel.h"
#include "world/scene/DecalMgr.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;
using namespace quor::test;

// The host's file system, watching the opens of one file: whether the opening thread holds the
// scene's object lock meanwhile is counted.
class WatchedFiles final : public common::IResFileSystem {
public:
    WatchedFiles(common::IResFileSystem& files, std::string watched, world::ObjectLock& lock)
        : m_files(files), m_watched(std::move(watched)), m_lock(lock) {}
    common::IResFile* OpenFile(const char* path, int flags) override {
        if (path && std::string(path).find(m_watched) != std::string::npos) {
            ++(m_lock.IsHeldByThisThread() ? opensLocked : opensFree);
            // A held gate keeps the opening thread here until the test opens it.
            std::unique_lock<std::mutex> hold(m_gateMutex);
            m_reached = true;
            m_gateChanged.notify_all();
            m_gateChanged.wait(hold, [&] { return !m_gateHeld; });
        }
        return m_files.OpenFile(path, flags);
    }
    void HoldGate() {
        std::lock_guard<std::mutex> hold(m_gateMutex);
        m_gateHeld = true;
        m_reached = false;
    }
    void WaitUntilReached() {
        std::unique_lock<std::mutex> hold(m_gateMutex);
        m_gateChanged.wait(hold, [&] { return m_reached; });
    }
    void OpenGate() {
        std::lock_guard<std::mutex> hold(m_gateMutex);
        m_gateHeld = false;
        m_gateChanged.notify_all();
    }
    bool MakeFullPath(const char* name, char* buffer, std::uint32_t size) override {
        return m_files.MakeFullPath(name, buffer, size);
    }
    bool ResolvePath(char* buffer, std::uint32_t size, const char* name) override {
        return m_files.ResolvePath(buffer, size, name);
    }
    const char* GetResourceRoot() override { return m_files.GetResourceRoot(); }

    std::atomic<int> opensFree{0}, opensLocked{0};

private:
    common::IResFileSystem& m_files;
    std::string m_watched;
    world::ObjectLock& m_lock;
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_gateHeld = false;
    bool m_reached = false;
};

// A shown 3D scene of the module's own with a camera.
world::IScene* ShownScene(WorldFixture& fx) {
    AddHostObjectFiles(*static_cast<host::MemoryFileSystem*>(fx.host().files.get()));
    UseModuleScenes();
    world::IScene* scene = NewSceneWithCamera();
    EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    return scene;
}

// Twelve `carrier` models asked for on the loader threads while the host runs frames, with the
// opens of their natural child's file `child` watched: the file is read, and never by a thread
// that holds the scene's lock (a frame would wait for it).
std::vector<world::IModel*> AskForCarriersWatching(WorldFixture& fx, world::IScene* scene, const char* carrier,
                                                   const char* child) {
    WatchedFiles watched(*fx.host().files, child, dynamic_cast<world::ObjectOwner*>(scene)->GetObjectLock());
    Interfaces().resFileSystem = &watched;
    std::vector<world::IModel*> models;
    for (int i = 0; i < 12; ++i) {
        world::IModel* m = scene->CreateModel(carrier, 0, 1, nullptr);
        EXPECT_NE(m, nullptr);
        if (m) models.push_back(m);
        World::Instance().Update();
        World::Instance().Render();
    }
    fx.host().loader->WaitIdle();
    // The frame joins what the loads built, and reads no file for it.
    World::Instance().Update();
    World::Instance().Render();
    Interfaces().resFileSystem = fx.host().files.get();
    EXPECT_EQ(watched.opensLocked.load(), 0);
    EXPECT_GE(watched.opensFree.load(), 1);
    return models;
}

// Models whose socket names a natural child (whose own socket names another): each model ends
// with its natural child, which carries its own.
TEST(HostNaturalChildrenThread, ChildFilesAreReadOutsideTheScenesLock) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("leaf.mom", WriteMom(SquareMesh()));
    files->AddFile("middle.mom", WriteMom(SocketSquareMesh("leaf.mom")));
    files->AddFile("carrier.mom", WriteMom(SocketSquareMesh("middle.mom")));
    for (world::IModel* m : AskForCarriersWatching(fx, scene, "carrier.mom", "middle.mom")) {
        const auto& children = static_cast<world::SpaceObject*>(m->GetSpaceObject(0))->Attachments();
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0]->Attachments().size(), 1u);
    }
}

// The same with an effect as the natural child: its file is read and its tree built before
// the lock, and each model ends with it bound and in the scene.
TEST(HostNaturalChildrenThread, ChildEffectFilesAreReadOutsideTheScenesLock) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    for (world::IModel* m : AskForCarriersWatching(fx, scene, "crown2.mom", "pair.emf")) {
        const auto& children = static_cast<world::SpaceObject*>(m->GetSpaceObject(0))->Attachments();
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0]->GetObjectType(), 4);
        EXPECT_EQ(children[0]->GetScene(), scene);
    }
    World::Instance().Update();
    World::Instance().Render();
}

// A model whose natural child's model file is being read on the loader thread is let go of
// inside a frame, by each way out that waits for its load: the child's load gives up rather
// than wait for the lock the frame holds, so the frame ends (before, the two waited for each
// other for ever). (An effect child is read under the effect list's lock, which the frame's
// update waits for as it does for any effect file a loader reads.)
TEST(HostNaturalChildrenThread, ACarrierLetGoInAFrameWhileItsChildIsReadDoesNotWaitForEver) {
    WorldFixture fx(1);
    world::IScene* scene = ShownScene(fx);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    files->AddFile("middle.mom", WriteMom(SquareMesh()));
    files->AddFile("carrier.mom", WriteMom(SocketSquareMesh("middle.mom")));
    test::FrameTick tick;
    static_cast<world::Scene3D*>(scene)->AddTickObject(&tick);
    const std::vector<std::pair<const char*, std::function<void(world::IModel*)>>> ways = {
        {"ReleaseObject", [&](world::IModel* m) { scene->ReleaseObject(m->GetSpaceObject(0), true); }},
        {"DestroyObject", [&](world::IModel* m) { scene->DestroyObject(m->GetSpaceObject(0)); }},
        {"Clear", [&](world::IModel*) { scene->Clear(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const std::function<void(world::IModel*)>& letGo = way.second;
        WatchedFiles gated(*fx.host().files, "middle.mom", dynamic_cast<world::ObjectOwner*>(scene)->GetObjectLock());
        gated.HoldGate();
        Interfaces().resFileSystem = &gated;
        world::IModel* m = scene->CreateModel("carrier.mom", 0, 1, nullptr);
        ASSERT_NE(m, nullptr);
        gated.WaitUntilReached();
        std::thread opener;
        tick.onRender = [&] {
            // The gate opens once the frame is waiting for the load.
            opener = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                gated.OpenGate();
            });
            letGo(m);
        };
        World::Instance().Update();
        World::Instance().Render();
        opener.join();
        fx.host().loader->WaitIdle();
        Interfaces().resFileSystem = fx.host().files.get();
        EXPECT_EQ(scene->GetModelCount(), 0);
    }
}

// Models of a 3D scene asked for asynchronously are named, labelled and decal targets of a
// second 3D scene, and shown by a 2D map, right after they are asked for, while three loader
// threads place them and the host runs frames: every registration is accepted, and once the
// loads are done each reads its model.
TEST(HostNaturalChildrenThread, OtherScenesRegisterModelsRightAfterTheyAreAskedFor) {
    WorldFixture fx(3);
    world::IScene* owner = ShownScene(fx);
    world::IScene* holder = NewSceneWithCamera();
    world::IScene* map = World::Instance().CreateScene("town.scn2", 0, 0, 0);
    ASSERT_NE(map, nullptr);
    static const render::DecalDescription decal{"d.dds", {0.0f, 0.0f, 0.0f}, 1.0f};
    std::vector<world::IModel*> models;
    std::vector<world::IPicture*> pictures;
    for (int i = 0; i < 12; ++i) {
        world::IModel* m = owner->CreateModel(i % 2 ? "hero.mom" : "box.mom", 0, 1, nullptr);
        ASSERT_NE(m, nullptr);
        models.push_back(m);
        EXPECT_EQ(holder->AddNamedObject(m->GetVisibleObject(), "across"), i + 1);
        holder->AddLabel("tag", m, "");
        EXPECT_NE(holder->AddDecal(&decal, m), nullptr);
        pictures.push_back(map->CreatePicture3D(m->GetVisibleObject()));
        EXPECT_NE(pictures.back(), nullptr);
        World::Instance().Update();
        World::Instance().Render();
    }
    fx.host().loader->WaitIdle();
    World::Instance().Update();
    World::Instance().Render();
    EXPECT_EQ(holder->CountNamedObjects("across"), 12);
    auto& labels = static_cast<world::SceneBase*>(holder)->Labels().Labels();
    ASSERT_EQ(labels.size(), 12u);
    auto records = static_cast<world::Scene3D*>(holder)->Decals()->Records();
    ASSERT_EQ(records.size(), 12u);
    for (std::size_t i = 0; i < models.size(); ++i) {
        EXPECT_EQ(labels[i]->link.Get(), models[i]->GetSpaceObject(0));
        EXPECT_EQ(records[i].targetLink.Get(), models[i]->GetSpaceObject(0));
        if (pictures[i]) {
            EXPECT_EQ(pictures[i]->GetAttachedModel(), models[i]);
        }
    }
}

}  // namespace
