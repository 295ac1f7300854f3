// The worst frame of a shown scene while its models load on three loader threads: models whose
// socket names a large mesh as a natural child, against the same scene whose models ask for the
// same large meshes directly. Each iteration times one round of loads and reports its worst
// frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/AsyncLoader.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/BoundHost.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/MeshFileWriter.h"
#include "world/core/Camera.h"
#include "world/core/IModel.h"
#include "world/core/IScene.h"
#include "world/core/InterfaceTable.h"
#include "world/core/ObjectIdMap.h"
#include "world/scene/Module.h"
#include "world/scene/Scene3D.h"
#include "world/scene/SceneRegistry.h"
#include "world/scene/World.h"

namespace {

using namespace quor;

constexpr int kModels = 12;
constexpr std::uint32_t kBigVertices = 60000;
constexpr std::uint32_t kBigTriangles = 120000;

std::string BigName(int i) { return "big" + std::to_string(i) + ".mom"; }

struct Host {
    Host() : bound(std::make_unique<host::MemoryFileSystem>()) {
        ResetInterfaces();
        bound.host.PublishWorldServices(3);
        ResetInterfaces();
        Module::Instance().Register(&bound.host.registry);
        Module::Instance().Initialize(&bound.host.registry);
        world::SceneRegistry::Instance().ResetFirstScene();
        world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D, [] { return new world::Scene3D; });
        World::Instance().Initialize(60);
        bound.host.renderer.SetRecordLimit(0);
        auto& files = static_cast<host::MemoryFileSystem&>(*bound.host.files);
        test::MeshDesc big = test::SquareMesh();
        big.lods = {test::MakeLod({kBigVertices}, {kBigTriangles}, 1, false, 1, 3)};
        const std::vector<std::uint8_t> bytes = test::WriteMom(big);
        for (int i = 0; i < kModels; ++i) {
            files.AddFile(BigName(i), bytes);
            files.AddFile("carrier" + std::to_string(i) + ".mom", test::WriteMom(test::SocketSquareMesh(BigName(i))));
        }
        files.AddFile("plain.mom", test::WriteMom(test::SquareMesh()));
    }
    ~Host() {
        bound.host.loader->WaitIdle();
        World::Instance().Shutdown();
        world::SceneRegistry::Instance().SetFactory(world::SceneRegistry::kScene3D, nullptr);
        world::ObjectIdMap::Instance().Reset();
    }

    // One round: a new shown scene, the models asked for, frames until every load has landed.
    // The worst frame's seconds.
    double Round(bool naturalChildren) {
        world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
        world::Camera* camera = scene->CreateCamera(true);
        camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
        camera->SetPosition(Vec3{0, 0, -20});
        World::Instance().SetActiveScene(scene);
        for (int i = 0; i < kModels; ++i) {
            if (naturalChildren) {
                scene->CreateModel(("carrier" + std::to_string(i) + ".mom").c_str(), 0, 1, nullptr);
            } else {
                scene->CreateModel("plain.mom", 0, 1, nullptr);
                scene->CreateModel(BigName(i).c_str(), 0, 1, nullptr);
            }
        }
        double worst = 0.0;
        for (int frame = 0; frame < 100000; ++frame) {
            const bool loading = scene->GetLoadingModelCount() > 0;
            const auto start = std::chrono::steady_clock::now();
            World::Instance().Update();
            World::Instance().Render();
            worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (!loading && frame > 2) break;
        }
        bound.host.loader->WaitIdle();
        World::Instance().DestroyScene(scene);
        return worst;
    }

    test::BoundHost bound;
};

Host& TheHost() {
    static Host* host = new Host();  // lives to the end of the process
    return *host;
}

// The table compares CPU times: each iteration's timed part is the round's worst frame, spent
// again on this thread's clock once the round is over (the round itself is not timed).
void SpendThreadTime(double seconds) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double end = now() + seconds;
    while (now() < end) {
    }
}

void WorstFrame(benchmark::State& state, bool naturalChildren) {
    Host& host = TheHost();
    for (auto _ : state) {
        state.PauseTiming();
        const double worst = host.Round(naturalChildren);
        state.ResumeTiming();
        SpendThreadTime(worst);
    }
}

void WorstFrameRef(benchmark::State& state) { WorstFrame(state, false); }
void WorstFrameChildren(benchmark::State& state) { WorstFrame(state, true); }

}  // namespace

BENCHMARK(WorstFrameRef)->Name("NaturalChildFrame.ref")->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(WorstFrameChildren)->Name("NaturalChildFrame.children")->Iterations(8)->Unit(benchmark::kMillisecond);
