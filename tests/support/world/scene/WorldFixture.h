#pragma once
// A host bound with the world's services and the test scene kinds registered as the scene
// factories.
#include "tests/support/world/LogCapture.h"
#include "tests/support/world/scene/TestScene.h"
#include "world/scene/Module.h"
#include "world/core/ObjectIdMap.h"
#include "world/core/WorldSettings.h"
#include "world/scene/SceneRegistry.h"
#include "world/scene/World.h"

namespace quor::test {

// The reference host with the world's services, bound and initialised; the test kinds are the
// scene factories. Everything process-wide is put back on destruction. A host loader of the
// test's own, when given, is published in place of the reference loader.
class WorldFixture {
public:
    explicit WorldFixture(int loaderThreads = 0, bool initialize = true, common::IAsyncLoader* hostLoader = nullptr)
        : capture(nullptr) {
        ResetInterfaces();
        host().PublishWorldServices(loaderThreads);
        if (hostLoader) host().registry.Add<common::IAsyncLoader>("IAsyncLoader_1.2", hostLoader);
        // The services were published after BoundHost bound the module: bind again.
        ResetInterfaces();
        Module::Instance().Register(&host().registry);
        Module::Instance().Initialize(&host().registry);
        world::SceneRegistry& registry = world::SceneRegistry::Instance();
        registry.ResetFirstScene();
        registry.SetFactory(world::SceneRegistry::kScene2D, [this] { return new TestScene(0, &journal); });
        registry.SetFactory(world::SceneRegistry::kScene3D, [this] { return new TestScene(1, &journal); });
        if (initialize) World::Instance().Initialize(60);
    }
    ~WorldFixture() {
        if (host().loader) host().loader->WaitIdle();
        World::Instance().Shutdown();
        world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene2D, nullptr);
        world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D, nullptr);
        world::ObjectIdMap::Instance().Reset();
    }
    WorldFixture(const WorldFixture&) = delete;
    WorldFixture& operator=(const WorldFixture&) = delete;

    host::ReferenceHost& host() { return capture.bound.host; }
    // A new empty 3D test scene, registered.
    TestScene* NewScene() { return static_cast<TestScene*>(World::Instance().CreateScene(nullptr, 0, 0, 0)); }

    LogCapture capture;
    SceneJournal journal;
};

}  // namespace quor::test
