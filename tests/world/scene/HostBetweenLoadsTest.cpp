// A host that reads its scene while the reference loader's threads are changing it: frames
// while extra mesh files load into a shown model, picks between frames while models are
// placed, models positioned right after they are asked for and moved while their extra meshes
// load, a map loading while another scene goes. Each read sees a model whole, before or after
// the loader's change (the race check runs these).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "platform/host/AsyncLoader.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/MeshFileWriter.h"
#include "tests/support/world/DemoMeshes.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/scene/FrameTick.h"
#include "tests/support/world/scene/HostSequence.h"
#include "tests/support/world/scene/WorldFixture.h"
#include "world/core/Camera.h"
#include "world/core/IFxBase.h"
#include "world/core/IModel.h"
#include "world/core/ISpaceObject.h"
#include "world/core/math/Geometry.h"
#include "world/core/track/ITrack.h"
#include "world/core/track/TrackRegistry.h"
#include "platform/host/IDecal.h"
#include "world/mesh/ModelBase.h"
#include "world/scene/DecalMgr.h"
#include "world/scene/Scene3D.h"

namespace {

using namespace quor;
using namespace quor::test;

// A 3D scene of the module's own with a camera looking at the origin, active.
world::IScene* ShownScene(WorldFixture& fx) {
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    AddHostObjectFiles(*files);
    files->AddFile("box.mom", WriteMom(DemoDefaultBox()));
    UseModuleScenes();
    world::IScene* scene = World::Instance().CreateScene(nullptr, 0, 0, 0);
    world::Camera* camera = scene->CreateCamera(true);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->SetPosition(Vec3{0, 0, -20});
    EXPECT_TRUE(World::Instance().SetActiveScene(scene));
    return scene;
}

void Frame() {
    World::Instance().Update();
    World::Instance().Render();
}

// A square whose socket names a natural child, the box.
void AddNestedMesh(WorldFixture& fx) {
    MeshDesc nested = SquareMesh();
    nested.sockets[0].objectFile = "box.mom";
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("nested.mom", WriteMom(nested));
}

bool Near(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

struct Extent {
    Vec3 lo, hi;
};

Extent LocalExtent(world::IModel* m) {
    Vec3 centre, half;
    float radius = 0.0f;
    m->GetWorldBound(&centre, &radius, &half, 0);
    return {centre - half, centre + half};
}

// Placed at the origin, the model's bound covers each of the parts.
void ExpectBoundCovers(world::IModel* m, std::initializer_list<Extent> parts) {
    m->GetSpaceObject(0)->SetPosition(Vec3{0.0f, 0.0f, 0.0f});
    const Extent all = LocalExtent(m);
    for (const Extent& part : parts) {
        EXPECT_LE(all.lo.x, part.lo.x + 1e-5f);
        EXPECT_LE(all.lo.y, part.lo.y + 1e-5f);
        EXPECT_LE(all.lo.z, part.lo.z + 1e-5f);
        EXPECT_GE(all.hi.x, part.hi.x - 1e-5f);
        EXPECT_GE(all.hi.y, part.hi.y - 1e-5f);
        EXPECT_GE(all.hi.z, part.hi.z - 1e-5f);
    }
}

// Between frames, a pause apart, moves the models and reads their bounds until the loading ones
// have taken their extra meshes.
void MoveAndReadWhileLoading(const std::vector<world::IModel*>& moved, const std::vector<world::IModel*>& loading,
                             std::chrono::microseconds pause) {
    for (int n = 0; n < 400; ++n) {
        bool busy = false;
        for (world::IModel* m : loading) busy = busy || m->IsLoading() > 0;
        for (std::size_t i = 0; i < moved.size(); ++i) {
            world::IModel* m = moved[i];
            m->GetSpaceObject(0)->SetPosition(Vec3{float(i), float(n % 7), 0.0f});
            Vec3 centre, half;
            float radius = 0.0f;
            m->GetWorldBound(&centre, &radius, &half, 0);
            m->GetPartWorldBound(0, &centre, &radius, &half, 0);
        }
        if (!busy && n > 2) break;
        if (n % 16 == 0) Frame();
        std::this_thread::sleep_for(pause);
    }
}

// Extra files load into the live mesh of a model the frames draw: the model's bound changes
// only where the frame can see it whole, and ends covering every part.
TEST(HostBetweenLoadsThread, ExtraMeshLoadsChangeTheBoundOnlyBetweenReads) {
    WorldFixture fx(2);
    world::IScene* scene = ShownScene(fx);
    world::IModel* model = scene->CreateModel("hero.mom", 0, 0, nullptr);
    world::IModel* box = scene->CreateModel("box.mom", 0, 0, nullptr);
    ASSERT_TRUE(model && box);
    const Extent square = LocalExtent(model), cube = LocalExtent(box);
    // The model plays a track: each frame moves it and places its bound anew.
    world::ITrack* track = scene->CreateTrack(world::kTrackCircle, nullptr);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(model->GetSpaceObject(0)->BindTrack(track, 0.0f, true, 3, 0.0f));
    for (int round = 0; round < 16; ++round) {
        // A few at once: each load that ends has the next frame place the model's bound anew
        // while the others still load.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(model->AddMeshFile(i % 2 ? "box.mom" : "hero.mom", 1, nullptr));
        for (int f = 0; f < 400 && (f < 2 || model->IsLoading() > 0); ++f) Frame();
    }
    fx.host().loader->WaitIdle();
    model->GetSpaceObject(0)->UnbindTrack(0.0f);
    ExpectBoundCovers(model, {square, cube});
}

// Models made asynchronously are placed by the loader's threads while the host picks between
// frames, by a point and by a ray: a pick finds a model only once it stands in the tree, and a
// placed model is found in the end.
TEST(HostBetweenLoadsThread, PicksBetweenFramesSeeOnlyPlacedModels) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    std::vector<world::IModel*> made;
    std::vector<world::IModel*> found;
    auto keep = [](world::IModel* m, void* out) { static_cast<std::vector<world::IModel*>*>(out)->push_back(m); };
    // Inside the box every model is made of, and a ray through it.
    const Vec3 inside{0, 0.5f, 0};
    const Ray through{Vec3{0, 0.5f, -50}, Vec3{0, 0, 100}};
    auto pick = [&] {
        found.clear();
        scene->PickModelsByRay(&inside, keep, 0, nullptr, &found);
        float t = 1.0f;
        if (world::IModel* hit = scene->PickModelByRay(through, &t, 0, nullptr)) found.push_back(hit);
    };
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 6; ++i) made.push_back(scene->CreateModel("box.mom", 0, 1, nullptr));
        for (int n = 0; n < 200; ++n) {
            pick();
            for (world::IModel* m : found)
                EXPECT_NE(m->GetSpaceObject(0)->Parent(), nullptr) << "picked before it stood in the tree";
            std::this_thread::yield();
        }
        Frame();
    }
    fx.host().loader->WaitIdle();
    // A ray pick considers the models the host marked for it.
    for (world::IModel* m : made) m->SetVertexColorEnabled(true);
    pick();
    ASSERT_FALSE(found.empty());
    EXPECT_NE(std::find(made.begin(), made.end(), found.back()), made.end());
}

// The host gives models a shadow and aims decals at them right after asking for them, while the
// loader's threads place them: each model ends with one shadow decal, placed, and the host's
// decals are all kept.
TEST(HostBetweenLoadsThread, ShadowsMadeWhileTheLoaderPlacesTheirModels) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    world::IModel* placed = scene->CreateModel("box.mom", 0, 0, nullptr);
    ASSERT_NE(placed, nullptr);
    render::DecalDescription decal;
    decal.texture = "d.dds";
    decal.size = 1.0f;
    std::vector<void*> hostDecals;
    int made = 0;
    for (int round = 0; round < 24; ++round) {
        for (int i = 0; i < 3; ++i, ++made) {
            world::IModel* m = scene->CreateModel(i % 2 ? "box.mom" : "hero.mom", 0, 1, nullptr);
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->CreateShadow(0, nullptr));
            hostDecals.push_back(scene->AddDecal(&decal, placed));
        }
        Frame();
    }
    fx.host().loader->WaitIdle();
    Frame();
    int shadows = 0;
    for (host::RecordingSkinBuffer* b : fx.host().renderer.SkinBuffers()) {
        if (b->kind != render::kSkinBufferDecal || b->released) continue;
        ++shadows;
        EXPECT_GT(b->placements, 0);
    }
    EXPECT_EQ(shadows, made);
    const auto& records = static_cast<world::Scene3D*>(scene)->Decals()->Records();
    for (void* d : hostDecals)
        EXPECT_EQ(std::count_if(records.begin(), records.end(), [&](const auto& r) { return r.decal == d; }), 1);
}

// An object the host has just asked for, and where the host expects it to end.
struct Asked {
    world::SpaceObject* object;
    Vec3 at;
};

// Four rounds of twelve objects asked for by ask(round, i), each read back at once and a frame
// after each round, while the loader's threads take them up; once the loads are done, each
// object stands where ask() said it would. Returns the objects.
std::vector<world::SpaceObject*> AskWhileLoading(WorldFixture& fx, const std::function<Asked(int, int)>& ask) {
    std::vector<Asked> made;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 12; ++i) {
            const Asked a = ask(round, i);
            if (!a.object) {
                ADD_FAILURE() << "nothing made for " << round << " " << i;
                continue;
            }
            Vec3 seen;
            a.object->GetWorldPosition(seen);
            made.push_back(a);
            // The loader's threads take the object up meanwhile, with nothing else between.
            std::this_thread::sleep_for(std::chrono::microseconds(300 * (i % 4)));
        }
        Frame();
    }
    fx.host().loader->WaitIdle();
    Frame();
    std::vector<world::SpaceObject*> objects;
    for (const Asked& a : made) {
        Vec3 at;
        a.object->GetWorldPosition(at);
        EXPECT_TRUE(Near(at, a.at)) << at.x << " " << at.y << " " << at.z;
        objects.push_back(a.object);
    }
    return objects;
}

// The host positions, turns and scales each model right after asking for it, as nearly every
// host does, while four loader threads place the models (plain ones and ones whose socket
// brings a natural child): every model ends placed where the host put it.
TEST(HostBetweenLoadsThread, ModelsPositionedRightAfterTheyAreAskedFor) {
    for (const char* file : {"box.mom", "nested.mom"}) {
        SCOPED_TRACE(file);
        WorldFixture fx(4);
        world::IScene* scene = ShownScene(fx);
        AddNestedMesh(fx);
        const auto placed = AskWhileLoading(fx, [&](int round, int i) -> Asked {
            world::IModel* m = scene->CreateModel(file, 0, 1, nullptr);
            if (!m) return {nullptr, {}};
            world::SpaceObject* o = m->GetSpaceObject(0);
            const Vec3 at{float(i), float(round), 5.0f};
            o->SetPosition(at);
            o->RotateLocalY(0.5f);
            o->SetScale(Vec3{2.0f, 2.0f, 2.0f});
            Vec3 centre, half;
            float radius = 0.0f;
            m->GetWorldBound(&centre, &radius, &half, 0);
            return {o, at};
        });
        for (world::SpaceObject* o : placed) EXPECT_NE(o->Parent(), nullptr);
    }
}

// Effects asked for asynchronously and positioned at once, as models are, on four loader
// threads: each ends where the host put it. One the host leaves at the origin takes its file's
// offset, as an effect loaded at once does.
TEST(HostBetweenLoadsThread, EffectsPositionedRightAfterTheyAreAskedFor) {
    WorldFixture fx(4);
    world::IScene* scene = ShownScene(fx);
    EffectFileWriter file("Root");
    file.Set("Name", "offset").Set("FxLifeSpan", 10.0).Set("PosOffset", "1,2,3");
    file.AddNode("Dummy").Set("Name", "a").Set("FxLifeSpan", 10.0);
    static_cast<host::MemoryFileSystem*>(fx.host().files.get())->AddFile("fx/offset.emf", file.Bytes());
    AskWhileLoading(fx, [&](int round, int i) -> Asked {
        world::IFxBase* e = scene->CreateFx("fx/offset.emf", 0, true, nullptr, 1);
        if (!e) return {nullptr, {}};
        world::SpaceObject* o = e->GetSpaceObject(0);
        if (i % 3 == 0) return {o, Vec3{1.0f, 2.0f, 3.0f}};
        const Vec3 at{float(i), float(round), 5.0f};
        o->SetPosition(at);
        o->RotateLocalY(0.5f);
        return {o, at};
    });
}

// The host moves placed models and reads their bounds between frames while extra mesh files
// load into them on three loader threads: each ends where it was put, its bound covering
// every part.
TEST(HostBetweenLoadsThread, ModelsMovedWhileTheirExtraMeshesLoad) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    std::vector<world::IModel*> models;
    for (int i = 0; i < 4; ++i) models.push_back(scene->CreateModel(i % 2 ? "box.mom" : "hero.mom", 0, 0, nullptr));
    for (world::IModel* m : models) ASSERT_NE(m, nullptr);
    const Extent square = LocalExtent(models[0]), cube = LocalExtent(models[1]);
    for (int round = 0; round < 6; ++round) {
        for (std::size_t i = 0; i < models.size(); ++i)
            ASSERT_TRUE(models[i]->AddMeshFile((i + std::size_t(round)) % 2 ? "box.mom" : "hero.mom", 1, nullptr));
        // A host's pace: the loader's threads come to the lock between the moves.
        MoveAndReadWhileLoading(models, models, std::chrono::microseconds(200));
    }
    fx.host().loader->WaitIdle();
    Frame();
    for (world::IModel* m : models) ExpectBoundCovers(m, {square, cube});
}

// A copy shares its source's mesh: the host moves the copy and reads its bounds between frames
// while extra mesh files load into the source on three loader threads. The copy's bound ends
// covering every part the shared mesh took.
TEST(HostBetweenLoadsThread, CopyMovedWhileItsSourceTakesExtraMeshes) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    world::IModel* source = scene->CreateModel("hero.mom", 0, 0, nullptr);
    world::IModel* box = scene->CreateModel("box.mom", 0, 0, nullptr);
    ASSERT_TRUE(source && box);
    const Extent square = LocalExtent(source), cube = LocalExtent(box);
    scene->DestroyObject(box->GetSpaceObject(0));
    scene->CloneObject(source->GetSpaceObject(0));
    ASSERT_EQ(scene->GetModelCount(), 2);
    world::IModel* copy = scene->GetModel(0) == source ? scene->GetModel(1) : scene->GetModel(0);
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(source->AddMeshFile(i % 2 ? "hero.mom" : "box.mom", 1, nullptr));
        // Back to back: the copy's reads take no lock the source's loads wait for.
        MoveAndReadWhileLoading({copy}, {source}, std::chrono::microseconds(0));
    }
    fx.host().loader->WaitIdle();
    Frame();
    ExpectBoundCovers(copy, {square, cube});
}

// A model bound to another's socket takes extra mesh files on three loader threads while the
// host moves its carrier between frames: each move reaches the bound model the loader is
// working on, and the bound model ends at the carrier's socket.
TEST(HostBetweenLoadsThread, CarrierMovedWhileItsBoundModelTakesExtraMeshes) {
    WorldFixture fx(3);
    world::IScene* scene = ShownScene(fx);
    world::IModel* carrier = scene->CreateModel("post.mom", 0, 0, nullptr);
    world::IModel* bound = scene->CreateModel("hero.mom", 0, 0, nullptr);
    ASSERT_TRUE(carrier && bound);
    ASSERT_TRUE(carrier->BindChildToSocket(bound->GetSpaceObject(0), 0, 0, false, 0));
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(bound->AddMeshFile(i % 2 ? "hero.mom" : "box.mom", 1, nullptr));
        MoveAndReadWhileLoading({carrier}, {bound}, std::chrono::microseconds(200));
    }
    fx.host().loader->WaitIdle();
    const Vec3 at{3.0f, 1.0f, 0.0f};
    carrier->GetSpaceObject(0)->SetPosition(at);
    Frame();
    Vec3 seen;
    bound->GetSpaceObject(0)->GetWorldPosition(seen);
    EXPECT_TRUE(Near(seen, Vec3{at.x, at.y + 2.0f, at.z})) << seen.x << " " << seen.y << " " << seen.z;
}

// Two scenes take turns to be shown; from inside each one's frame the host moves models both
// ways between them while the loader's threads place more into both. Every model ends in the
// scene it was last moved to, and no two threads can wait for each other's scene (the race
// check fails any two locks a thread takes in both orders).
TEST(HostBetweenLoadsThread, ModelsMovedBothWaysFromInsideEachScenesFrame) {
    WorldFixture fx(3);
    world::IScene* scenes[2] = {ShownScene(fx), World::Instance().CreateScene(nullptr, 0, 0, 0)};
    scenes[1]->CreateCamera(true)->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    test::FrameTick ticks[2];
    for (int s = 0; s < 2; ++s) static_cast<world::Scene3D*>(scenes[s])->AddTickObject(&ticks[s]);
    std::vector<world::IModel*> in[2];
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 3; ++i) in[s].push_back(scenes[s]->CreateModel("box.mom", 0, 0, nullptr));
    auto move = [&](int from) {
        world::IModel* m = in[from].back();
        in[from].pop_back();
        scenes[from]->MoveObjectToScene(m->GetVisibleObject(), scenes[1 - from]);
        in[1 - from].push_back(m);
    };
    for (int round = 0; round < 8; ++round) {
        const int shown = round % 2;
        ASSERT_TRUE(World::Instance().SetActiveScene(scenes[shown]));
        // Loads on their way into both scenes while the frame moves placed models.
        for (int s = 0; s < 2; ++s) ASSERT_NE(scenes[s]->CreateModel("hero.mom", 0, 1, nullptr), nullptr);
        ticks[shown].onRender = [&] {
            move(shown);
            move(1 - shown);
        };
        Frame();
        ASSERT_EQ(ticks[shown].onRender, nullptr);
    }
    fx.host().loader->WaitIdle();
    Frame();
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(scenes[s]->GetModelCount(), int(in[s].size()) + 8);
        for (world::IModel* m : in[s]) EXPECT_EQ(m->GetSpaceObject(0)->GetScene(), scenes[s]);
    }
}

// A 2D map loads on the loader's threads, binding its lights, while the host destroys another
// scene, the active one: the map ends loaded and the frames go on.
TEST(HostBetweenLoadsThread, MapLoadsWhileAnotherSceneIsDestroyed) {
    WorldFixture fx(3);
    auto* files = static_cast<host::MemoryFileSystem*>(fx.host().files.get());
    AddHostObjectFiles(*files);
    UseModuleScenes();
    World& world = World::Instance();
    std::vector<world::IScene*> maps;
    for (int round = 0; round < 12; ++round) {
        world::IScene* other = world.CreateScene(round % 2 ? "town.scn2" : nullptr, 0, 0, 0);
        ASSERT_NE(other, nullptr);
        other->CreateLight(1);
        ASSERT_TRUE(world.SetActiveScene(other));
        world::IScene* map = world.CreateScene("town.scn2", 1, 0, 0);
        ASSERT_NE(map, nullptr);
        maps.push_back(map);
        // The map's load comes to its lights at some point of this wait.
        std::this_thread::sleep_for(std::chrono::microseconds(400 * round));
        world.DestroyScene(other);
        Frame();
    }
    fx.host().loader->WaitIdle();
    for (world::IScene* map : maps) {
        EXPECT_EQ(map->GetProgress(), 0u);
        ASSERT_TRUE(world.SetActiveScene(map));
        Frame();
    }
    for (world::IScene* map : maps) world.DestroyScene(map);
}

}  // namespace
